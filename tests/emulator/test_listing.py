"""Tape to text against outside tools. Every corpus program is converted by
morla and by zmakebas (where zmakebas reads it); `morla //list` lists each
tape, and the listing converts back with //esc to identical program bytes;
listbasic's listing of the tape agrees with ours line for line, apart from
the escapes that it does not print. The corpus is used where it lies and
never copied; the test is skipped when it or zmakebas is absent.
Run as a script, this prints the share of listed lines that need an escape.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

CORPUS = os.environ.get("MORLA_CORPUS") or os.path.join(
    os.path.dirname(__file__), "..", "..", "..", "shared", "corpus")
MORLA = os.environ.get("MORLA_BINARY", "morla")

# The keywords by code, as listbasic prints a keyword code in a string.
KEYWORDS = (
    "RND INKEY$ PI FN POINT SCREEN$ ATTR AT TAB VAL$ CODE VAL LEN SIN COS TAN "
    "ASN ACS ATN LN EXP INT SQR SGN ABS PEEK IN USR STR$ CHR$ NOT BIN OR AND "
    "<= >= <> LINE THEN TO STEP DEF_FN CAT FORMAT MOVE ERASE OPEN_# CLOSE_# "
    "MERGE VERIFY BEEP CIRCLE INK PAPER FLASH BRIGHT INVERSE OVER OUT LPRINT "
    "LLIST STOP READ DATA RESTORE NEW BORDER CONTINUE DIM REM FOR GO_TO GO_SUB "
    "INPUT LOAD LIST LET PAUSE NEXT POKE PRINT PLOT RUN SAVE RANDOMIZE IF CLS "
    "DRAW CLEAR RETURN COPY").replace("_", " ").split(" ")
# Control codes and how many bytes after them are their operands: listbasic
# prints neither.
OPERANDS = {16: 1, 17: 1, 18: 1, 19: 1, 20: 1, 21: 1, 22: 2, 23: 2}


def morla(*args, cwd):
    return subprocess.run([MORLA, *args, "//noopen"], cwd=cwd,
                          capture_output=True)


def program_part(tape):
    """The program bytes of a tape of one header and one data block."""
    with open(tape, "rb") as f:
        data = f.read()
    program_length = data[18] | data[19] << 8
    return data[24:24 + program_length]


def as_listbasic_prints(line):
    """Our line as listbasic prints it: hidden forms and control codes with
    their operands dropped, other escaped bytes as their characters or
    keywords, spaces not counted (LIST's spaces around a keyword in a string
    and ours around a keyword that runs into a name differ)."""
    out, skip = [], 0
    for piece in re.findall(r"\\\{#[0-9A-F]*\}|\\\{\d+\}|\\\\|.", line):
        if piece.startswith("\\{#"):
            continue
        if piece.startswith("\\{"):
            code = int(piece[2:-1])
            if skip:
                skip -= 1
            elif code < 32:
                skip = OPERANDS.get(code, 0)
            elif code >= 0xA5:
                out.append(KEYWORDS[code - 0xA5])
            else:
                out.append(chr(code))
            continue
        if skip:
            skip -= 1
            continue
        out.append(piece)
    return "".join(out).replace(" ", "")


class Listing(unittest.TestCase):
    # By converter: [lines listed, lines that need an escape].
    figures = {"morla": [0, 0], "zmakebas": [0, 0]}

    def setUp(self):
        if not os.path.isdir(CORPUS):
            self.skipTest("no corpus at " + CORPUS)
        self.work = tempfile.mkdtemp(prefix="morla-listing-")

    def tearDown(self):
        shutil.rmtree(self.work, ignore_errors=True)

    def tapes(self):
        """(program name, converter, tape path) for every corpus program,
        converted by morla and by zmakebas."""
        for name in sorted(os.listdir(CORPUS)):
            if not name.endswith(".bas"):
                continue
            source = os.path.join(CORPUS, name)
            stem = name[:-4]
            mine = os.path.join(self.work, "m-" + stem + ".tap")
            made = morla(source, "//nocheck", "//out=" + mine, cwd=self.work)
            if made.returncode == 0:
                yield stem, "morla", mine
            if shutil.which("zmakebas"):
                theirs = os.path.join(self.work, "z-" + stem + ".tap")
                if subprocess.run(["zmakebas", "-o", theirs, source],
                                  capture_output=True).returncode == 0:
                    yield stem, "zmakebas", theirs

    def test_listings(self):
        for stem, converter, tape in self.tapes():
            with self.subTest(stem + " (" + converter + ")"):
                listed = morla("//list", tape, "//out=-", cwd=self.work)
                self.assertEqual(0, listed.returncode, listed.stderr)
                text = listed.stdout.decode("latin-1")
                lines = text.splitlines()
                if converter == "morla":
                    # From a plain source, an escape only for a byte that
                    # only an escape can say.
                    for line in lines:
                        self.assertIsNone(
                            re.search(r"\\\{#|\\\{(3[2-9]|[4-9]\d|1[01]\d|12[0-6])\}",
                                      line), line)
                counts = Listing.figures[converter]
                counts[0] += len(lines)
                counts[1] += sum("\\" in l for l in lines)
                theirs = subprocess.run(["listbasic", tape],
                                        capture_output=True).stdout
                theirs = [l.strip() for l in
                          theirs.decode("latin-1").splitlines() if l.strip()]
                self.assertEqual([l.replace(" ", "") for l in theirs],
                                 [as_listbasic_prints(l) for l in lines])
                self.assertNotIn(b"not checked", listed.stderr)
                back_source = os.path.join(self.work, "back.bas")
                with open(back_source, "wb") as f:
                    f.write(listed.stdout)
                back = os.path.join(self.work, "back.tap")
                made = morla(back_source, "//esc", "//nocheck",
                             "//out=" + back, cwd=self.work)
                self.assertEqual(0, made.returncode, made.stdout + made.stderr)
                self.assertEqual(program_part(tape), program_part(back))
                os.remove(back_source)


if __name__ == "__main__":
    result = unittest.TextTestRunner(verbosity=1).run(
        unittest.defaultTestLoader.loadTestsFromTestCase(Listing))
    for converter, (listed, escaped) in Listing.figures.items():
        if listed:
            print("tapes by %s: %d lines listed, %d need an escape (%.1f%%)" %
                  (converter, listed, escaped, 100.0 * escaped / listed))
    sys.exit(0 if result.wasSuccessful() else 1)
