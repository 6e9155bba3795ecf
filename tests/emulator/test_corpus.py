"""The real programs of the shared corpus (written by other people), each
converted by morla, checked by tzxlist and listbasic, loaded and run in Fuse.

Where the corpus index states a program's output exactly, the screen must
show it. Morla's check warns about no line of the programs that run to their
end, and about the line that stops 050, 053 and 055 (with the other lines of
theirs that a Spectrum refuses). Where a program cannot work under morla's rules, or fails on any
Spectrum, that outcome is expected here, with the reason. The corpus is used
where it lies and never copied; the test is skipped when it is absent.
Run as a script, this prints the results table of the README.
"""

import dataclasses
import os
import re
import sys
import unittest

import spectrum

CORPUS = os.environ.get("MORLA_CORPUS") or os.path.join(
    os.path.dirname(__file__), "..", "..", "..", "shared", "corpus")

OK, STOP, INVALID_ARGUMENT, OUT_OF_RANGE, NONSENSE, PARAMETER_ERROR = 0, 9, 10, 11, 12, 26
REPORTS = {OK: "0 OK", STOP: "9 STOP", INVALID_ARGUMENT: "A Invalid argument",
           OUT_OF_RANGE: "B Integer out of range", NONSENSE: "C Nonsense in BASIC",
           PARAMETER_ERROR: "Q Parameter error"}


@dataclasses.dataclass
class Ends:
    """The program ends by itself with `code` at `line`. `rows` are the
    printed lines as the index gives them (wrapped at 32 columns here; a
    compiled pattern matches a whole row); `contains` are lines that must
    appear in this order; with neither, the index gives no exact text."""
    code: int
    line: int
    rows: list = None
    contains: list = None
    note: str = ""
    departs: bool = False   # the outcome differs from the index's, as noted
    warns: tuple = ()       # the source lines (from 1) morla warns about


@dataclasses.dataclass
class Waits:
    """The program waits for the user: after `seconds` it has not ended and
    its screen holds each of `texts`."""
    texts: list
    seconds: int = 20
    note: str = ""
    warns: tuple = ()


def fizzbuzz(n):
    return "FizzBuzz" if n % 15 == 0 else "Fizz" if n % 3 == 0 else \
        "Buzz" if n % 5 == 0 else str(n)


def divisibility(n):
    two, three = n % 2 == 0, n % 3 == 0
    if two and three:
        return f"{n} is divisible by 2 and 3"
    if two or three:
        return f"{n} is divisible by {2 if two else 3}"
    return f"{n} is not divisible by 2 or 3"


def hamming(count):
    found, n = [], 1
    while len(found) < count:
        m = n
        for p in (2, 3, 5):
            while m % p == 0:
                m //= p
        if m == 1:
            found.append(n)
        n += 1
    return found


def floyd_rows():
    rows, k = [], 1
    for r in range(1, 11):
        cells = {1 + 3 * j: str(k + j) for j in range(r)}
        k += r
        line = ""
        for col, text in sorted(cells.items()):
            line = line.ljust(col) + text
        rows.append(line)
    return rows


KEYWORD_TEXT_IN_STRING = (
    "morla keeps strings as written, so the VAL string holds the letters F N, "
    "not the FN keyword: C Nonsense in BASIC before anything is printed")

EXPECTED = {
    "001-hello-world-text": Ends(OK, 10, rows=["Hello world!"]),
    "002-arithmetic-integer": Ends(OK, 60, rows=[
        "5 + 3 = 8", "5 - 3 = 2", "5 * 3 = 15", "5 / 3 = 1", "5 mod 3 = 2",
        "5 to the power of 3 = 125"]),
    "003-arithmetic-complex": Ends(STOP, 200, rows=[
        "Result of addition is:", "4.1415927 + 2.2i", "Result of multiplication is:",
        "1.9415927 + 4.3415927i", "Result of negation is:", "-1 - 1i",
        "Result of inversion is:", "0.5 - 0.5i"]),
    "004-arithmetic-evaluation": Ends(STOP, 160, contains=[
        "Input = 1+2*(3+(4*5+6*7*8)-9)/10", "Result = 71"]),
    "005-arithmetic-geometric-mean": Ends(OK, 60, rows=[re.compile(r"0\.8472130[89]")]),
    "006-almost-prime": Ends(STOP, 120, rows=[
        "1: 2 3 5 7 11 13 17 19 23 29", "2: 4 6 9 10 14 15 21 22 25 26",
        "3: 8 12 18 20 27 28 30 42 44 45", "4: 16 24 36 40 54 56 60 81 84 88",
        "5: 32 48 72 80 108 112 120 162 168 176"]),
    "007-align-columns": Ends(STOP, 200),
    "008-balanced-brackets": Ends(STOP, 50, rows=[
        f"The sequence {s} is {v}!" for s, v in [
            ("[]", "Good"), ("][", "Bad"), ("][][", "Bad"), ("[][]", "Good"),
            ("[][][]", "Good"), ("[]][[]", "Bad"), ("[[[[[]]]]][][][]][][", "Bad")]]),
    "009-binary-digits": Ends(STOP, 999, rows=["101", "110010", "10001100100111"], departs=True, note=(
        "9000 shows as 10001100100111, not 10001100101000: the program compares "
        "with 2^l, which the ROM computes through logarithms, not exactly; every "
        "number in it is a small whole number, and with /o, where the ROM reads "
        "each number itself, the screen is the same")),
    "010-box-the-compass": Ends(STOP, 250, note=(
        "ends by itself here: OpenSE BASIC scrolls without the scroll? prompt. "
        "Most headings lack the +-5.62 shifts because FN m, a floating-point "
        "modulus, does not come out as exactly 1 or 2 in the ROM's arithmetic "
        "(the same with /o)")),
    "011-caesar-cipher-2": Ends(STOP, 90, contains=[
        "Wonderful ZX Spectrum.", "Wonderful ZX Spectrum."]),
    "012-catamorphism": Ends(STOP, 90, rows=["15", "-13", "120"]),
    "013-character-codes": Ends(OK, 20, rows=["a", "97"]),
    "014-cholesky-decomposition": Ends(STOP, 30, contains=["5 0 0", "3 3 0", "-1 1 3"]),
    "015-circles-of-given-radius": Ends(STOP, 60),
    "016-closest-pair": Ends(STOP, 130),
    "017-dinesmans-multiple-dwelling": Ends(STOP, 100, rows=[
        "Baker lives on floor 2", "Cooper lives on floor 1", "Fletcher lives on floor 3",
        "Miller lives on floor 4", "Smith lives on floor 0"]),
    "018-draw-a-cuboid": Ends(OK, 60),
    "019-entropy": Ends(OK, 120, rows=[
        "Char Count", "1 1", "2 2", "3 3", "4 4", "",
        'The Entropy of "1223334444" is 1.8464393']),
    "020-euler-method": Ends(OK, 30, contains=["0 100", "10 44", "20 27.2"]),
    "021-even-or-odd": Ends(STOP, 20, rows=[
        f"{n} is {'Even' if n % 2 == 0 else 'Odd'}" for n in range(-3, 5)]),
    "022-execute-brainf": Ends(STOP, 130, rows=["Hello World!", "eof"]),
    "023-extend-your-language": Ends(OK, 100, rows=[divisibility(n) for n in range(1, 21)]),
    "024-find-missing-permutation": Ends(OK, 140, rows=["DBAC is missing"]),
    "025-fizzbuzz": Ends(OK, 80, rows=[fizzbuzz(n) for n in range(79, 101)], note=(
        "ends by itself here: OpenSE BASIC scrolls without the scroll? prompt; "
        "the screen holds the last 22 lines")),
    "026-floyds-triangle": Ends(OK, 90, rows=floyd_rows()),
    "027-function-composition-2": Ends(NONSENSE, 40, rows=[], departs=True,
                                         note=KEYWORD_TEXT_IN_STRING),
    "028-greyscale-bars": Ends(OK, 80),
    "029-haversine": Ends(STOP, 100),
    "030-iban": Ends(STOP, 900),
    "031-substring-top-and-tail": Ends(STOP, 100, rows=["night", "sock", "room"]),
    "032-terminal-control-unicode": Ends(OK, 9510),
    "033-fractal-tree": Ends(OUT_OF_RANGE, 1030, departs=True, note=(
        "fails on any Spectrum: the second PLOT is at y = -45 (the listing "
        "subtracts SIN rotation*long from y but plots y unflipped)")),
    "034-dutch-national-flag": Ends(OK, 140),
    "035-hamming-numbers": Ends(STOP, 30, rows=[
        f"H({i})= {h}" for i, h in enumerate(hamming(20), 1)] + ["H(1691)= 2.125764E+9"]),
    "036-benfords-law": Ends(STOP, 150),
    "037-calculating-e": Ends(OK, 90, contains=["2.7182818"]),
    "038-convert-seconds": Ends(STOP, 210, rows=[
        "7259 = 2 hr, 59 sec", "86400 = 1 d", "6000000 = 9 wk, 6 d, 10 hr, 40 min",
        "0 =", "1 = 1 sec", "60 = 1 min", "3600 = 1 hr",
        "604799 = 6 d, 23 hr, 59 min, 59 sec", "604800 = 1 wk",
        "694861 = 1 wk, 1 d, 1 hr, 1 min, 1 sec"]),
    "039-compare-list-of-strings": Ends(STOP, 150, rows=[
        "AA BB CC", "0", "1", "AA AA AA", "1", "0", "AA CC BB", "0", "0",
        "AA ACB BB CC", "0", "1", "single_element", "1", "1"]),
    "040-write-name-3d-ascii": Ends(STOP, 999),
    "044-24-game": Waits(["24 game", "Allowed characters:", "Enter the formula"]),
    "045-bulls-and-cows": Waits([
        "Guess a 4-digit number (1 to 9) with no duplicate digits:"]),
    "046-draw-a-sphere": Waits(["rotate x-as:"]),
    "047-horizontal-sundial": Waits(["Enter latitude"]),
    "048-acey-ducey": Waits(["ACEY DUCEY CARD GAME", "Ready to continue?(y/n)"]),
    "049-bombs-away": Waits(["Bombs Away", "What side are you on?", "Choose (1-4)"]),
    "050-zx-stock-exchange": Ends(PARAMETER_ERROR, 2, departs=True, warns=(2,), note=(
        "DEF FN stands after READ y$: on line 2, and morla puts the parameter "
        "placeholders only into a line that begins with DEF FN, so FN r(26) "
        "finds no room for x")),
    "051-cassette-10": Waits(["CASSETTE 10", "1.Hangman", "0.Guess"]),
    "052-xmas-beeps": Ends(OK, 90, rows=[
        "QUE TENGAS FELICES FIESTAS"] * 3 + ["FELIZ NAVIDAD!", " ALFONSO"]),
    # Line 16 is the FOR angle that stops it, line 20 its NEXT angle.
    "053-unnumbered-graphics": Ends(NONSENSE, 130, departs=True, warns=(16, 20), note=(
        "fails on any Spectrum: FOR angle = ... uses a FOR variable of more "
        "than one letter")),
    # Line 11 is numbered 2, after the comment lines took 10 to 100.
    "055-xor05-zmakebas-comments": Ends(NONSENSE, 10, departs=True,
                                        warns=tuple(range(1, 12)), note=(
        "the ten # comment lines are another converter's syntax; morla has no "
        "comment lines, so they become program lines 10 to 100")),
}


def collapse(row):
    return re.sub(r" {2,}", " ", row.rstrip())


def wrapped(line):
    """A printed line as it stands on the 32-column screen."""
    return [line[i:i + 32].rstrip() for i in range(0, max(len(line), 1), 32)]


def rows_match(expected, actual):
    want = []
    for row in expected:
        want += [row] if isinstance(row, re.Pattern) else wrapped(row)
    if len(want) != len(actual):
        return False
    return all(w.fullmatch(a) if isinstance(w, re.Pattern) else collapse(w) == collapse(a)
               for w, a in zip(want, actual))


def contains_in_order(expected, actual):
    rows = iter(collapse(a) for a in actual)
    return all(any(collapse(w) == a for a in rows) for w in expected)


def numbered_lines(source):
    """The line numbers a Spectrum lists for `source`: explicit numbers,
    else 10 more than the line before; blank and "@" lines take none."""
    numbers, current = [], 0
    for line in re.split(rb"\r\n|\n", source):
        text = line.rstrip(b" ").lstrip(b" \t\r\n")
        if not text.strip(b" \t\r\n") or text.startswith(b"@"):
            continue
        digits = re.match(rb"\d+", text)
        current = int(digits.group()) if digits else current + 10
        numbers.append(current & 0xFFFF)
    return numbers


WARNING = re.compile(r"^prog\.bas:(\d+):(\d+): warning: (.*)$", re.M)


def warnings_of(stderr):
    """(line, column, text) of each warning morla wrote."""
    return [(int(m[1]), int(m[2]), m[3]) for m in WARNING.finditer(stderr)]


def run_program(name):
    """Everything one corpus program goes through; gives a results row."""
    expected = EXPECTED[name]
    with open(os.path.join(CORPUS, name + ".bas"), "rb") as f:
        source = f.read()
    result = {"converted": False, "blocks": False, "listing": False, "loaded": False,
              "ended": None, "screen": None, "outcome": None, "warnings": None}
    with spectrum.Workdir() as w:
        tape, stderr = spectrum.convert_with_warnings(w.path, "prog", source)
        result["converted"] = True
        result["warnings"] = warnings_of(stderr)
        spectrum.check_blocks(tape)
        result["blocks"] = True
        listed = [int(m) for m in re.findall(r"^ *(\d+)", spectrum.list_program(tape), re.M)]
        result["listing"] = listed == numbered_lines(source)
        seconds = expected.seconds if isinstance(expected, Waits) else 600
        outcome = spectrum.run(tape, seconds=seconds)
    result["outcome"] = outcome
    result["loaded"] = outcome.line != 0xFFFE   # a loading error stops in LOAD itself
    if isinstance(expected, Waits):
        text = collapse(" ".join(r for r in outcome.screen if r))
        result["ended"] = outcome.finished
        result["screen"] = all(collapse(t) in text for t in expected.texts)
    else:
        result["ended"] = (outcome.finished, outcome.code, outcome.line) == (
            True, expected.code, expected.line)
        if expected.rows is not None:
            result["screen"] = rows_match(expected.rows, outcome.output)
        elif expected.contains is not None:
            result["screen"] = contains_in_order(expected.contains, outcome.output)
    return result


@unittest.skipUnless(os.path.isdir(CORPUS), "the shared corpus is not here")
class CorpusTest(unittest.TestCase):

    def test_every_program_is_expected(self):
        names = sorted(f[:-4] for f in os.listdir(CORPUS) if f.endswith(".bas"))
        self.assertEqual(names, sorted(EXPECTED))

    def test_programs(self):
        for name, expected in EXPECTED.items():
            with self.subTest(program=name):
                result = run_program(name)
                outcome = result["outcome"]
                self.assertTrue(result["listing"], "listbasic's line numbers differ")
                self.assertEqual(list(expected.warns),
                                 [line for line, _, _ in result["warnings"]],
                                 result["warnings"])
                self.assertTrue(result["loaded"])
                if isinstance(expected, Waits):
                    self.assertFalse(outcome.finished, outcome.screen)
                else:
                    self.assertTrue(outcome.finished, outcome.screen)
                    self.assertEqual((expected.code, expected.line),
                                     (outcome.code, outcome.line), outcome.screen)
                self.assertNotEqual(False, result["screen"], outcome.screen)


def results_table():
    """The README's table: one row per program."""
    def mark(value):
        return {True: "yes", False: "NO", None: "-"}[value]

    def warned(found):
        if not found:
            return "none"
        line, column, text = found[0]
        shown = f"line {line}, column {column}: {text}"
        if len(found) > 1:
            shown += f" (and {len(found) - 1} more, to line {found[-1][0]})"
        return shown

    lines = ["| Program | Converted | Warnings | Loaded | Ran to the end | Screen as expected "
             "| Notes |",
             "|---|---|---|---|---|---|---|"]
    for name, expected in EXPECTED.items():
        r = run_program(name)
        o = r["outcome"]
        if isinstance(expected, Waits):
            ran = "waits for input" if not o.finished else "NO"
        elif o.finished:
            ran = REPORTS.get(o.code, str(o.code)) + f", line {o.line}"
            ran = ("yes, " if o.code in (OK, STOP) else "stops with ") + ran
            if not r["ended"]:
                ran += " (UNEXPECTED)"
        else:
            ran = "NO (still running)"
        exact = expected.rows is not None or expected.contains is not None \
            if isinstance(expected, Ends) else True
        screen = mark(r["screen"]) if exact else "not given exactly"
        if isinstance(expected, Ends) and expected.departs:
            screen = "differs from the index, as the notes explain"
        lines.append(f"| {name} | {mark(r['converted'] and r['blocks'])} | "
                     f"{warned(r['warnings'])} | {mark(r['loaded'])} | {ran} | {screen} | "
                     f"{expected.note} |")
    return "\n".join(lines)


if __name__ == "__main__":
    sys.exit(print(results_table()))
