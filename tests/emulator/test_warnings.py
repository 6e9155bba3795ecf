"""Each kind of warning about a running program, shown true on the Spectrum:
a small program that reaches the line morla warns about stops there with
the report the warning names, and the same program with the fault mended
runs to its end without a warning. Loaded and run in Fuse on the OpenSE
BASIC ROM, as test_programs.py runs its programs."""

import os
import re
import unittest

import spectrum

OK = "0 OK"
CODES = "0123456789ABCDEFGHIJKLMNOPQR"
LOADING = 0xFFFE   # the line of a typed command: LOAD "" itself

# (kind, faulty source, the line warned about and the report it names,
#  mended source, the line the mended program ends at)
CASES = [
    # Literals written apart.
    ("numbers apart", "LET x=10 000\nPRINT x\n", (10, "C Nonsense in BASIC"),
     "LET x=10000\nPRINT x\n", 20),
    # Names given a value nowhere; FN was meant.
    ("name", "DEF FN e(a,b)=a*b\nPRINT e(3,2)\n", (20, "2 Variable not found"),
     "DEF FN e(a,b)=a*b\nPRINT FN e(3,2)\n", 20),
    # FN calls.
    ("FN without DEF", "PRINT FN g(1)\n", (10, "P FN without DEF"),
     "DEF FN g(x)=x\nPRINT FN g(1)\n", 20),
    ("FN arguments", "DEF FN f(x,y)=x+y\nPRINT FN f(1)\n", (20, "Q Parameter error"),
     "DEF FN f(x,y)=x+y\nPRINT FN f(1,2)\n", 20),
    ("FN argument type", "DEF FN f(x)=x\nPRINT FN f(\"1\")\n",
     (20, "Q Parameter error"), "DEF FN f(x)=x\nPRINT FN f(1)\n", 20),
    ("FN empty", "DEF FN f(x)=x\nPRINT FN f()\n", (20, "C Nonsense in BASIC"),
     "DEF FN f()=1\nPRINT FN f()\n", 20),
    # Pairings.
    ("NEXT without FOR", "LET i=1\nNEXT i\n", (20, "1 NEXT without FOR"),
     "FOR i=1 TO 1\nNEXT i\n", 20),
    ("NEXT of nothing", "NEXT i\n", (10, "2 Variable not found"),
     "FOR i=1 TO 1\nNEXT i\n", 20),
    ("RETURN without GO SUB", "PRINT 1\nRETURN\n", (20, "7 RETURN without GO SUB"),
     "GO SUB 30\nGO TO 40\nRETURN\nPRINT 1\n", 40),
    ("READ without DATA", "READ a\n", (10, "E Out of DATA"),
     "READ a\nDATA 1\n", 20),
    ("READ of the other type", "READ a\nDATA \"x\"\n", (10, "C Nonsense in BASIC"),
     "READ a$\nDATA \"x\"\n", 20),
    # Literal arguments out of range.
    ("INK", "INK 10\n", (10, "K Invalid colour"), "INK 9\n", 10),
    ("FLASH", "PRINT FLASH 2;\"x\"\n", (10, "K Invalid colour"),
     "PRINT FLASH 8;\"x\"\n", 10),
    ("BORDER", "BORDER 8\n", (10, "K Invalid colour"), "BORDER 7\n", 10),
    ("PAPER", "PAPER -1\n", (10, "B Integer out of range"), "PAPER 0\n", 10),
    ("PLOT", "PLOT 0,176\n", (10, "B Integer out of range"), "PLOT 0,175\n", 10),
    ("DRAW", "DRAW 256,0\n", (10, "B Integer out of range"), "DRAW 255,0\n", 10),
    ("CIRCLE", "CIRCLE 246,88,10\n", (10, "B Integer out of range"),
     "CIRCLE 245,88,10\n", 10),
    ("PRINT AT row 22", "PRINT AT 22,0;\"x\"\n", (10, "5 Out of screen"),
     "POKE 23659,0\nPRINT AT 22,0;\"x\"\nPOKE 23659,2\n", 30),
    ("PRINT AT row 23", "PRINT AT 23,0;\"x\"\n", (10, "B Integer out of range"),
     "PRINT AT 21,0;\"x\"\n", 10),
    ("PRINT AT column", "PRINT AT 0,32;\"x\"\n", (10, "B Integer out of range"),
     "PRINT AT 0,31;\"x\"\n", 10),
    ("CHR$", "PRINT CHR$ 256\n", (10, "B Integer out of range"),
     "PRINT CHR$ 65\n", 10),
    ("POKE", "POKE 65536,0\n", (10, "B Integer out of range"),
     "POKE 65535,0\n", 10),
    ("POKE value", "POKE 30000,256\n", (10, "B Integer out of range"),
     "POKE 30000,-255\n", 10),
    ("BEEP pitch", "BEEP 0,71\n", (10, "B Integer out of range"),
     "BEEP 0,69\n", 10),
    ("BEEP length", "BEEP 10,56\n", (10, "B Integer out of range"),
     "BEEP 10,55\n", 10),
    ("PAUSE", "PAUSE 65536\n", (10, "B Integer out of range"), "PAUSE 1\n", 10),
    ("subscript 0", "DIM a(5)\nPRINT a(0)\n", (20, "3 Subscript wrong"),
     "DIM a(5)\nPRINT a(1)\n", 20),
    ("subscript past DIM", "DIM a$(5,3)\nPRINT a$(1,4)\n", (20, "3 Subscript wrong"),
     "DIM a$(5,3)\nPRINT a$(1,3)\n", 20),
    ("slice", "PRINT \"abc\"(2 TO 4)\n", (10, "3 Subscript wrong"),
     "PRINT \"abc\"(2 TO 3)\n", 10),
    ("division by 0", "PRINT 1/0\n", (10, "6 Number too big"),
     "PRINT 1/2\n", 10),
    ("SQR", "PRINT SQR -4\n", (10, "A Invalid argument"), "PRINT SQR 4\n", 10),
    ("VAL", "PRINT VAL \"1+\"\n", (10, "C Nonsense in BASIC"),
     "PRINT VAL \"1+2\"\n", 10),
    ("VAL$", "PRINT VAL$ \"1\"\n", (10, "C Nonsense in BASIC"),
     "PRINT VAL$ \"\"\"1\"\"\"\n", 10),
]

WARNING = re.compile(r"^prog\.bas:(\d+):\d+: warning: (.*)$", re.M)


def warnings_of(stderr):
    return [(int(m[1]), m[2]) for m in WARNING.finditer(stderr)]


def outcome_of(tape, seconds=60):
    o = spectrum.run(tape, seconds=seconds)
    return o, (CODES[o.code] if o.code < len(CODES) else str(o.code))


class WarningsTest(unittest.TestCase):

    def run_case(self, faulty, warned, mended, mended_end):
        with spectrum.Workdir() as w:
            tape, stderr = spectrum.convert_with_warnings(w.path, "prog", faulty)
            line, report = warned
            found = warnings_of(stderr)
            self.assertEqual(1, len(found), stderr)
            # The program is numbered 10, 20, ...: line 10 is source line 1.
            self.assertEqual(line // 10, found[0][0], stderr)
            self.assertIn(f'stops with "{report}"', found[0][1])
            o, code = outcome_of(tape)
            self.assertTrue(o.finished, o.screen)
            self.assertEqual((report[0], line), (code, o.line), o.screen)

            tape, stderr = spectrum.convert_with_warnings(w.path, "prog", mended)
            self.assertEqual([], warnings_of(stderr), stderr)
            o, code = outcome_of(tape)
            self.assertTrue(o.finished, o.screen)
            self.assertEqual(("0", mended_end), (code, o.line), o.screen)
            return o

    def test_each_kind_stops_where_warned(self):
        for kind, faulty, warned, mended, end in CASES:
            if warned is None:
                continue
            with self.subTest(kind=kind):
                self.run_case(faulty, warned, mended, end)

    def test_strings_apart_read_as_one(self):
        # No stop: the Spectrum prints one string with a quote inside.
        with spectrum.Workdir() as w:
            tape, stderr = spectrum.convert_with_warnings(
                w.path, "prog", 'PRINT "a" "b"\n')
            self.assertEqual(1, len(warnings_of(stderr)), stderr)
            self.assertIn('the one string "a""b"', stderr)
            self.assertEqual(['a"b'], spectrum.run(tape, seconds=30).output)
            tape, stderr = spectrum.convert_with_warnings(
                w.path, "prog", 'PRINT "a"+"b"\n')
            self.assertEqual([], warnings_of(stderr), stderr)
            self.assertEqual(["ab"], spectrum.run(tape, seconds=30).output)

    def test_a_tape_too_large_to_load(self):
        # One byte over the bound LOAD "" stops with 4 Out of memory after
        # the header; at the bound the whole program loads and runs.
        def program(size):
            lines = ["10 STOP"]
            total, number = 6, 20
            while total < size:
                body = min(size - total - 4, 2000)
                lines.append(f"{number} REM " + "x" * (body - 2))
                total += 4 + body
                number += 10
            return "\n".join(lines) + "\n"

        with spectrum.Workdir() as w:
            tape, stderr = spectrum.convert_with_warnings(w.path, "prog", program(41477))
            self.assertEqual(1, len(warnings_of(stderr)), stderr)
            self.assertIn('"4 Out of memory"', stderr)
            o, code = outcome_of(tape, seconds=30)
            self.assertEqual(("4", LOADING), (code, o.line), o.screen)
            tape, stderr = spectrum.convert_with_warnings(w.path, "prog", program(41476))
            self.assertEqual([], warnings_of(stderr), stderr)
            o, code = outcome_of(tape, seconds=400)
            self.assertEqual(("9", 10), (code, o.line), o.screen)

    def test_a_start_past_the_last_line(self):
        source = 'PRINT "a"\nPRINT "b"\n'
        with spectrum.Workdir() as w:
            tape, stderr = spectrum.convert_with_warnings(
                w.path, "prog", source, ("//autostart=21",))
            self.assertEqual([2], [line for line, _ in warnings_of(stderr)], stderr)
            self.assertIn('"0 OK"', stderr)
            o, code = outcome_of(tape, seconds=30)
            self.assertEqual(("0", LOADING, []), (code, o.line, o.output), o.screen)
            tape, stderr = spectrum.convert_with_warnings(
                w.path, "prog", source, ("//autostart=20",))
            self.assertEqual([], warnings_of(stderr), stderr)
            o, code = outcome_of(tape, seconds=30)
            self.assertEqual(("0", 20, ["b"]), (code, o.line, o.output), o.screen)


if __name__ == "__main__":
    unittest.main()
