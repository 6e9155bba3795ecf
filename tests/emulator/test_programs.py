"""Small BASIC programs written for these tests, converted by morla, listed
by listbasic, loaded by the Spectrum ROM's own loader and run in Fuse. Each
must end with the expected report and show the expected screen."""

import json
import os
import subprocess
import unittest

import spectrum

EXAMPLES = os.path.join(os.path.dirname(__file__), "..", "..", "examples")
# The ROM's own syntax check, beside the corpus (not asked where absent).
CORPUS = os.environ.get("MORLA_CORPUS") or os.path.join(
    os.path.dirname(__file__), "..", "..", "..", "shared", "corpus")
ORACLE = os.path.join(os.path.dirname(os.path.abspath(CORPUS)), "rom-syntax",
                      "rom-syntax")
OK, STOP = 0, 9

# name: (source, options runs, report code, report line, screen rows, peeks)
# Every program is also run with "/o" where its numbers allow it, and must
# then give the same result.
PROGRAMS = {
    "numbers": (
        'CLS\n'
        'PRINT 0;" ";1;" ";3;" ";255;" ";65535;" ";65536\n'
        'PRINT 0.1;" ";3.14159;" ";.5;" ";1.5;" ";65536-65535\n'
        'PRINT 1E-3;" ";1e3;" ";.5E3;" ";2.5E+2;" ";.5e-3\n'
        'PRINT 1E10;" ";1.1E2;" ";100000/1E5\n',
        OK, 50,
        ["0 1 3 255 65535 65536",
         "0.1 3.14159 0.5 1.5 1",
         ".001 1000 500 250 .0005",
         "1E+10 110 1"],
        {}),
    "bin": (
        'CLS\n'
        'PRINT BIN 1010;" ";BIN 11111111;" ";BIN 0\n'
        'POKE 30000,BIN 10101010\n'
        'IF 0 THEN PRINT BIN\n'
        'PRINT 101;" ";101\n',
        OK, 50,
        # The flag that the BIN of line 40 sets crosses lines: the 101 after
        # it is stored as base 2 (5); the next number is decimal again. The
        # listing still shows 101 101.
        ["10 255 0", "5 101"],
        {30000: 170}),
    "def-fn": (
        'CLS\n'
        'DEF FN m(a,b)=a*b+1\n'
        'DEF FN p()=7\n'
        'DEF FN s$(a$)=a$+a$\n'
        'PRINT FN m(6,7);" ";FN p();" ";FN s$("ab")\n',
        OK, 50,
        ["43 7 abab"],
        {}),
    "numbering": (
        '100 CLS\n'
        'PRINT "A"\n'
        '200 PRINT "B"\n'
        'GO TO 300\n'
        '250 PRINT "skipped"\n'
        '300 PRINT "C";\n'
        'PRINT "D"\n',
        OK, 310,
        ["A", "B", "CD"],
        {}),
    "memory-saving": (
        'CLS\n'
        'LET a=0: LET b=1: LET c=3: LET d=2.5: LET e=1E3\n'
        'PRINT a;" ";b;" ";c;" ";d;" ";e;" ";a+b+c+d+e\n'
        'FOR i=1 TO 3: PRINT i*10;" ";: NEXT i\n'
        'POKE 30000,200+55\n',
        OK, 50,
        ["0 1 3 2.5 1000 1006.5", "10 20 30"],
        {30000: 255}),
    "lower-case": (
        'cls\n'
        'for i=1 to 3: print i;: next i\n'
        'print "lower";\n'
        'Print CHR$ 65\n',
        OK, 40,
        ["123lowerA"],
        {}),
    "lower-case-compounds": (
        # Compound keywords in any letter case, with a run of spaces.
        '10 cls\n'
        '20 def fn d(x)=x*2\n'
        '30 let a$=chr$ 65\n'
        '40 go sub 100\n'
        '50 Go  To 80\n'
        '60 print "skipped"\n'
        '80 print inkey$;str$ 7;val$ "a$";screen$ (0,0);"end"\n'
        '85 open  #4,"s": print #4;"four": close  #4\n'
        '90 stop\n'
        '100 print a$;fn d(21);" ";: return\n',
        STOP, 90,
        ["A42 7AAend", "four"],
        {}),
    "streams-and-quotes": (
        'CLS\n'
        'OPEN #4,"s"\n'
        'PRINT #4;"via 4"\n'
        'CLOSE #4\n'
        'PRINT "A""B";"""";LEN "x""y"\n',
        OK, 50,
        ['via 4', 'A"B"3'],
        {}),
    "stop": (
        'CLS\n'
        'PRINT "before"\n'
        'STOP\n'
        'PRINT "after"\n',
        STOP, 30,
        ["before"],
        {}),
}


class ProgramsTest(unittest.TestCase):

    def check(self, name, source, options, code, line, rows, peeks):
        with spectrum.Workdir() as w:
            tape = spectrum.convert(w.path, name, source, options)
            spectrum.check_blocks(tape)
            outcome = spectrum.run(tape, seconds=60, peeks=list(peeks))
        self.assertTrue(outcome.finished, outcome.screen)
        self.assertEqual((code, line), (outcome.code, outcome.line), outcome.screen)
        self.assertEqual(rows, outcome.output)
        self.assertEqual(peeks, outcome.peeks)

    def test_programs(self):
        for name, (source, code, line, rows, peeks) in PROGRAMS.items():
            # BIN digits inside VAL "..." read as decimal: "/o" does not
            # keep BIN programs working.
            runs = [()] if name == "bin" else [(), ("/o",)]
            for options in runs:
                with self.subTest(program=name, options=options):
                    self.check(name, source, options, code, line, rows, peeks)

    def test_utf8_characters(self):
        # With //utf8 the Spectrum's own characters come out as its bytes: the
        # screen is read through the ROM's font, so £ (0x60) reads as "`" and
        # © (0x7F) as "\x7f"; the block graphics are read as themselves.
        source = ('CLS\n'
                  'PRINT "Price: £5 © 1982"\n'
                  'PRINT "↑▝▘▀▗▐▚▜▖▞▌▛▄▟▙█"\n')
        rows = ["Price: `5 \x7f 1982", "^▝▘▀▗▐▚▜▖▞▌▛▄▟▙█"]
        self.check("utf8", source.encode("utf-8"), ("//utf8",), OK, 30, rows, {})

    def test_escapes_draw_udgs_and_colours(self):
        # UDG A takes the shape of "Z" from the ROM's font and UDG B is all
        # ink, so the screen reads them as "Z" and "█"; INK and PAPER codes
        # inside the strings colour the cells, as their attributes show
        # (PAPER 6, INK 2 is 50; PAPER 7, INK 0 is 56; PAPER 1, INK 7 is 15).
        source = ('10 CLS\n'
                  '20 FOR i=0 TO 7: POKE USR "a"+i,PEEK (15616+8*(CODE "Z"-32)+i)'
                  ': POKE USR "b"+i,255: NEXT i\n'
                  '30 PRINT "\\a\\b\\A";"\\::\\ .\\*"\n'
                  '40 PRINT "\\{16}\\{2}\\{17}\\{6}INK";"\\{16}\\{0}\\{17}\\{7} and ";'
                  '"\\{0x10}\\{7}\\{0x11}\\{1}PAPER"\n')
        attributes = {22560: 50, 22563: 56, 22568: 15}
        self.check("escapes", source, ("//esc",), OK, 40,
                   ["Z█Z█▗\x7f", "INK and PAPER"], attributes)

    def test_zmakebas_source(self):
        # A source written for zmakebas: comments, a joined line, labels,
        # UDG and colour escapes, keywords in lower case. The ROM's own
        # check accepts every line of the tape, and it runs.
        source = ('# Draws a UDG in colour, zmakebas style.\n'
                  '\n'
                  '  cls: go sub @udg\n'
                  '  # the UDG, then the colours\n'
                  '  print "\\a\\a";"\\{16}\\{1}\\{17}\\{6}";\\\n'
                  '     "blue on yellow"\n'
                  '  goto @end\n'
                  '@udg: for i=0 to 7: poke usr "a"+i,255: next i\n'
                  '  return\n'
                  '@end: print "done \\:."\n')
        with spectrum.Workdir() as w:
            tape = spectrum.convert(w.path, "zm", source, ("//zmakebas",))
            spectrum.check_blocks(tape)
            if os.path.exists(ORACLE):
                verdicts = subprocess.run([ORACLE, tape], capture_output=True,
                                          text=True, check=True).stdout
                lines = [json.loads(l) for l in verdicts.splitlines()]
                self.assertEqual([10, 12, 14, 16, 18, 20],
                                 [l["line"] for l in lines])
                self.assertTrue(all(l["accepted"] for l in lines), verdicts)
            outcome = spectrum.run(tape, seconds=30, peeks=[22530])
        self.assertEqual((OK, 20), (outcome.code, outcome.line), outcome.screen)
        self.assertEqual(["██blue on yellow", "done ▙"], outcome.output)
        self.assertEqual({22530: 49}, outcome.peeks)

    def test_labels_example(self):
        with open(os.path.join(EXAMPLES, "labels.bas"), "rb") as f:
            source = f.read()
        rows = [f"{n} squared is {n * n}, cubed {n ** 3}" for n in range(1, 11)]
        for options in [(), ("/o",)]:
            with self.subTest(options=options):
                self.check("labels", source, options, STOP, 70, rows + ["Done"], {})

    def test_numbers_example(self):
        with open(os.path.join(EXAMPLES, "numbers.bas"), "rb") as f:
            source = f.read()
        rows = ["Sum of the squares, plus 3 each:", " 415",
                "Pi to 3 places: 3.142", "1E3 is 1000, .5e-3 is .0005"]
        for options in [(), ("/o",)]:
            with self.subTest(options=options):
                self.check("numbers", source, options, OK, 120, rows, {})

    def test_hello_example_and_listing(self):
        with spectrum.Workdir() as w:
            with open(os.path.join(EXAMPLES, "hello.bas"), "rb") as f:
                tape = spectrum.convert(w.path, "hello", f.read())
            self.assertIn("   10 PRINT \"HI\"\n", spectrum.list_program(tape))
            outcome = spectrum.run(tape)
        self.assertEqual(["HI"], outcome.output)

    def test_autostart_switch(self):
        source = 'PRINT "TEN"\nPRINT "TWENTY"\nPRINT "THIRTY"\n'
        with spectrum.Workdir() as w:
            tape = spectrum.convert(w.path, "start", source, ("//autostart=20",))
            spectrum.check_blocks(tape, autostart=20)
            outcome = spectrum.run(tape, seconds=30)
            self.assertEqual((OK, 30), (outcome.code, outcome.line), outcome.screen)
            self.assertEqual(["TWENTY", "THIRTY"], outcome.output)
            # Loaded without running: LOAD "" itself ends with 0 OK as a
            # typed command (PPC -2, no program line), and nothing is printed
            # below the loader's line.
            tape = spectrum.convert(w.path, "start", source, ("//autostart=none",))
            spectrum.check_blocks(tape, autostart=None)
            outcome = spectrum.run(tape, seconds=30)
            self.assertTrue(outcome.finished, outcome.screen)
            self.assertEqual((OK, 0xFFFE), (outcome.code, outcome.line), outcome.screen)
            self.assertEqual([], outcome.output, outcome.screen)

    def test_rem_text_is_listed_as_written(self):
        # The Spectrum's own LIST shows the comment byte for byte; the
        # keyword is followed by its one space.
        source = ('10 REM  go to the shop at 5, say "hi\n'
                  '20 rem:no keywords in TO and AT\n'
                  '30 LIST 10\n')
        with spectrum.Workdir() as w:
            tape = spectrum.convert(w.path, "remarks", source)
            outcome = spectrum.run(tape, seconds=30)
        self.assertEqual((OK, 30), (outcome.code, outcome.line), outcome.screen)
        self.assertEqual(
            ['   10 REM  go to the shop at 5,', 'say "hi',
             '   20 REM :no keywords in TO and', ' AT', '   30 LIST 10'],
            outcome.output)

    def test_listings_show_the_numbers_as_written(self):
        with spectrum.Workdir() as w:
            tape = spectrum.convert(w.path, "numbering", PROGRAMS["numbering"][0])
            listing = spectrum.list_program(tape)
            self.assertEqual(
                ["100 CLS", '110 PRINT "A"', '200 PRINT "B"', "210 GO TO 300",
                 '250 PRINT "skipped"', '300 PRINT "C";', '310 PRINT "D"'],
                [l.strip() for l in listing.splitlines() if l.strip()])
            tape = spectrum.convert(w.path, "bin", PROGRAMS["bin"][0])
            self.assertIn('PRINT 101;" ";101', spectrum.list_program(tape))


if __name__ == "__main__":
    unittest.main()
