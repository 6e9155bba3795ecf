"""Agreement of morla's syntax check with the Spectrum ROM's own.

Every line of the shared corpus and of examples/, and a generated set of
valid lines and their mutations (line_generator.py, fixed seed), is
converted by morla; the rom-syntax oracle (OpenSE BASIC in Fuse, LINE-SCAN in
syntax mode) and check_dump (morla's check, in the oracle's convention) give
their verdicts: accepted or refused, the report, and the marker (offset in the
body with the hidden numbers removed). They must agree on every line except
the named differences between OpenSE BASIC and the 48K ROM, which morla's
check follows. Prints the figures (with SHOW_NAMED set, each line of a
named difference too). Exit status 77 when ../shared, Fuse or the ROM is
missing.
"""

import glob
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

import line_generator

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
MORLA = os.environ.get("MORLA_BINARY", "morla")
CHECK_DUMP = os.environ.get("MORLA_CHECK_DUMP", "check_dump")
CORPUS = os.environ.get("MORLA_CORPUS") or os.path.join(SOURCE, "..", "shared", "corpus")
ORACLE = os.path.join(os.path.dirname(os.path.abspath(CORPUS)), "rom-syntax", "rom-syntax")
ROM = "/usr/share/spectrum-roms/opense.rom"

SEED, VALID_PER_KEYWORD, MUTANTS, LINES_PER_FILE = 11, 40, 12000, 1500
ATTEMPTS = 3

TOKEN_COPY, TOKEN_REM = 0xFF, 0xEA
CAT_TO_ERASE = {0xCF: "CAT", 0xD0: "FORMAT", 0xD1: "MOVE", 0xD2: "ERASE"}

# Why OpenSE BASIC and the 48K ROM part on some lines. The check follows the
# 48K ROM, as its commented disassembly gives it.
REASONS = {
    "hex": "OpenSE BASIC reads &FF as a hexadecimal number; the 48K ROM has no "
           "such numbers and refuses the \"&\"",
    "line above 9999": "OpenSE BASIC takes line numbers up to 16383; the 48K "
                       "editor refuses a number above 9999 (E-LINE-NO)",
    "COPY with an argument": "OpenSE BASIC's token 0xFF is CALL, which takes an "
                             "address; the 48K COPY takes nothing",
    "CAT, FORMAT, MOVE, ERASE": "the 48K ROM checks these Interface 1 statements "
                                "by its table (CAT alone; FORMAT and ERASE a "
                                "string; MOVE two strings with \",\"); OpenSE "
                                "BASIC has its own forms",
}


def missing():
    absent = []
    if not os.path.isdir(CORPUS) or not os.path.exists(ORACLE):
        absent.append("../shared (corpus and rom-syntax)")
    if not shutil.which("fuse-sdl"):
        absent.append("fuse-sdl")
    if not os.path.exists(ROM):
        absent.append("opense.rom")
    return absent


def program_of_tape(data):
    """The program part of the first BASIC program on a tape."""
    at = 0
    while at + 2 <= len(data):
        length = data[at] | data[at + 1] << 8
        block = data[at + 2:at + 2 + length]
        at += 2 + length
        if length == 19 and block[0] == 0 and block[1] == 0:
            program_length = block[16] | block[17] << 8
            data_length = data[at] | data[at + 1] << 8
            return data[at + 3:at + 3 + data_length - 2][:program_length]
    return b""


def bodies(program):
    at, out = 0, []
    while at + 4 <= len(program):
        line = program[at] << 8 | program[at + 1]
        length = program[at + 2] | program[at + 3] << 8
        out.append((line, program[at + 4:at + 4 + length]))
        at += 4 + length
    return out


def rom_view(body):
    """The body as the ROM checks it: hidden numbers removed (REMOVE-FP)."""
    out, i = bytearray(), 0
    while True:
        if i < len(body) and body[i] == 0x0E:
            i += 6
        if i >= len(body):
            return bytes(out)
        out.append(body[i])
        i += 1
        if out[-1] == 0x0D:
            return bytes(out)


def difference(line, view, upto):
    """The named difference that explains a disagreement, if one stands in
    the line at or before offset `upto` of the ROM's view (outside strings
    and REM text)."""
    if line > 9999:
        return "line above 9999"
    in_string, previous = False, 0x3A
    for i, c in enumerate(view[:upto + 1]):
        if c == 0x22:
            in_string = not in_string
        elif in_string:
            continue
        elif c == TOKEN_REM:
            return None
        elif c == ord("&"):
            return "hex"
        elif c in CAT_TO_ERASE:
            return "CAT, FORMAT, MOVE, ERASE"
        elif c == TOKEN_COPY and previous in (0x3A, 0xCB):
            rest = view[i + 1:].lstrip(b" ")
            if rest[:1] not in (b":", b"\r"):
                return "COPY with an argument"
        if c != 0x20:
            previous = c
    return None


def convert(workdir, name, lines, options=()):
    """Writes the lines as NAME.bas and converts it; lines morla itself
    refuses (a number too big...) are left out. Gives the tape's path."""
    lines = list(lines)
    for _ in range(100):
        with open(os.path.join(workdir, name + ".bas"), "w", encoding="latin-1") as f:
            f.write("\n".join(lines) + "\n")
        done = subprocess.run([MORLA, name, *options, "//noopen", "//nocheck"], cwd=workdir,
                              capture_output=True, text=True, encoding="latin-1")
        if done.returncode == 0:
            return os.path.join(workdir, name + ".TAP")
        failed = re.search(r"at line (\d+)", done.stdout)
        if not failed:
            raise AssertionError(f"morla failed on {name}: {done.stdout}")
        del lines[int(failed.group(1)) - 1]
    raise AssertionError(f"morla keeps failing on {name}")


def sources(workdir):
    """(name, tape, source-lines) of every program to compare."""
    out = []
    for path in sorted(glob.glob(os.path.join(CORPUS, "*.bas")) +
                       glob.glob(os.path.join(SOURCE, "examples", "*.bas"))):
        name = os.path.splitext(os.path.basename(path))[0]
        with open(path, encoding="latin-1") as f:
            text = f.read().replace("\r\n", "\n").rstrip("\n").split("\n")
        out.append((name, convert(workdir, name, text)))
    generated = [" ".join(tokens) for tokens in line_generator.generate(SEED, VALID_PER_KEYWORD, MUTANTS)]
    for k in range(0, len(generated), LINES_PER_FILE):
        chunk = generated[k:k + LINES_PER_FILE]
        name = f"generated{k // LINES_PER_FILE + 1}"
        numbered = [f"{n + 1} {text}" for n, text in enumerate(chunk)]
        out.append((name, convert(workdir, name, numbered)))
        if k == 0:
            # The memory-saving forms: NOT PI, SGN PI, INT PI, VAL "...".
            out.append((name + "o", convert(workdir, name + "o", numbered, ["/o"])))
    # Line numbers above 9999, numbered the same way.
    out.append(("high", convert(workdir, "high", ["10000 PRINT 1", "16383 STOP"])))
    return out


def main():
    absent = missing()
    if absent:
        print("skipped, not available: " + ", ".join(absent))
        return 77
    with tempfile.TemporaryDirectory() as workdir:
        programs = sources(workdir)
        tapes = [tape for _, tape in programs]
        for _ in range(ATTEMPTS):
            oracle = subprocess.run([sys.executable, ORACLE, *tapes], capture_output=True, text=True)
            if oracle.returncode != 3:  # 3: the emulator failed, worth another try
                break
        if oracle.returncode != 0:
            print("rom-syntax failed:", oracle.stderr)
            return 1
        rom = {}
        for row in map(json.loads, oracle.stdout.splitlines()):
            rom[(row["file"], row["index"])] = row
        compared = agreeing = 0
        groups = {}  # "corpus and examples" or "generated": [compared, agreeing]
        named = {reason: 0 for reason in REASONS}
        unexplained = []
        for name, tape in programs:
            mine = subprocess.run([CHECK_DUMP, tape], capture_output=True, text=True, check=True)
            with open(tape, "rb") as f:
                records = bodies(program_of_tape(f.read()))
            for row in map(json.loads, mine.stdout.splitlines()):
                theirs = rom[(tape, row["index"])]
                if theirs["error"]:
                    continue
                compared += 1
                group = groups.setdefault("generated" if name.startswith(("generated", "high"))
                                          else "corpus and examples", [0, 0])
                group[0] += 1
                same = (row["accepted"] == theirs["accepted"] and row["marker"] == theirs["marker"]
                        and row["report"] == theirs["report"])
                if same:
                    agreeing += 1
                    group[1] += 1
                    continue
                line, body = records[row["index"]]
                view = rom_view(body)
                markers = [m for m in (row["marker"], theirs["marker"]) if m is not None]
                reason = difference(line, view, min(markers) if markers else len(view))
                if reason:
                    named[reason] += 1
                    if os.environ.get("SHOW_NAMED"):
                        print(f"  [{reason}] {name} line {line}: {view!r} ROM {theirs['accepted']} "
                              f"{theirs['marker']}, check {row['accepted']} {row['marker']}")
                else:
                    unexplained.append((name, line, view, theirs, row))
        print(f"lines compared: {compared}")
        print(f"agreeing: {agreeing}")
        for group, (lines, same) in sorted(groups.items()):
            print(f"  {group}: {lines} lines, {same} agreeing")
        for reason, count in named.items():
            print(f"named difference, {reason}: {count} ({REASONS[reason]})")
        print(f"unexplained: {len(unexplained)}")
        for name, line, view, theirs, row in unexplained[:40]:
            print(f"  {name} line {line}: {view!r}\n    ROM: accepted={theirs['accepted']} "
                  f"report={theirs['report']} marker={theirs['marker']}; check: "
                  f"accepted={row['accepted']} report={row['report']} marker={row['marker']} "
                  f"{row.get('text', '')}")
        return 0 if not unexplained and compared >= 5000 else 1


if __name__ == "__main__":
    sys.exit(main())
