"""Runs MORLA's tapes through software nobody here wrote.

A tape is listed by fuse-emulator-utils (tzxlist for its blocks and
checksums, listbasic for the program as a Spectrum lists it), then loaded and
run in the Fuse emulator on the OpenSE BASIC ROM: LOAD "" is typed through
Fuse's debugger, the ROM's own loader reads the tape (tape traps are off), the
header's autostart line runs the program, and a breakpoint where the ROM
starts to show a report reads how the program ended and what the screen says.
"""

import dataclasses
import os
import re
import shutil
import subprocess
import tempfile

MORLA = os.environ.get("MORLA_BINARY", "morla")
ROM_CANDIDATES = ("/usr/share/spectrum-roms/opense.rom",)

# System variables of the 48K memory map.
LASTK, FLAGS, ERR_NR, CHARS, PPC, SUBPPC = 23560, 23611, 23610, 23606, 23621, 23623
# Where OpenSE BASIC's main loop starts to show a report: every end of a run,
# "0 OK", STOP and errors alike.
REPORT_ADDRESS = 0x1301
SCREEN, SCREEN_SIZE = 0x4000, 6144
KEY_LOAD, KEY_QUOTE, KEY_ENTER = 0xEF, 0x22, 0x0D
FIRST_KEY_FRAME = 150          # the ROM is ready for keys well before this
FRAMES_PER_SECOND = 50
ATTEMPTS = 3


def missing_tools():
    """Names of the outside programs this harness needs that are absent."""
    missing = [t for t in ("fuse-sdl", "tzxlist", "listbasic") if not shutil.which(t)]
    if not rom_path():
        missing.append("opense.rom (package opense-basic)")
    return missing


def rom_path():
    for path in ROM_CANDIDATES:
        if os.path.exists(path):
            return path
    try:
        listed = subprocess.run(["dpkg", "-L", "opense-basic"], capture_output=True,
                                text=True, check=False).stdout.split()
    except OSError:
        return None
    return next((p for p in listed if p.endswith("/opense.rom")), None)


class Workdir:
    """A scratch directory for sources and tapes, removed afterwards."""

    def __init__(self):
        self.path = tempfile.mkdtemp(prefix="morla-zx-")

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        shutil.rmtree(self.path, ignore_errors=True)


def convert(workdir, name, source, options=()):
    """Writes `source` (bytes or str) as NAME.bas and converts it with
    //noopen and `options` (switches among them); gives the tape path. Raises
    AssertionError when morla fails."""
    return convert_with_warnings(workdir, name, source, options)[0]


def convert_with_warnings(workdir, name, source, options=()):
    """As convert, and gives the tape path and the warnings morla wrote on
    standard error (as text)."""
    if isinstance(source, str):
        source = source.encode("latin-1")
    with open(os.path.join(workdir, name + ".bas"), "wb") as f:
        f.write(source)
    done = subprocess.run([MORLA, name, *options, "//noopen"], cwd=workdir,
                          capture_output=True, check=False)
    expected = b"MORLA 1.22\n\n" + name.encode() + b".bas\n"
    if done.returncode != 0 or done.stdout != expected:
        raise AssertionError(f"morla {name} failed ({done.returncode}): {done.stdout!r}")
    return (os.path.join(workdir, name + ".TAP"),
            done.stderr.decode("latin-1"))


def check_blocks(tape, autostart=0):
    """tzxlist's view: exactly a header and a data block, both checksums
    PASS, a BASIC program starting at line `autostart` (None: loaded without
    running). tzxlist exits 0 even on a FAIL, so its text is read. Gives that
    text."""
    text = subprocess.run(["tzxlist", tape], capture_output=True, text=True,
                          check=True).stdout
    checks = re.findall(r"Checksum: 0x[0-9a-f]+ \((\w+)\)", text)
    if checks != ["PASS", "PASS"]:
        raise AssertionError(f"checksums {checks}:\n{text}")
    line = "" if autostart is None else f" LINE {autostart}"
    if not re.search(rf'Program: ".{{10}}"{line}\n', text):
        raise AssertionError(f"no autostart{line or ' none'}:\n{text}")
    return text


def list_program(tape):
    """The program as listbasic lists it, one line per BASIC line."""
    return subprocess.run(["listbasic", tape], capture_output=True, text=True,
                          check=True).stdout


@dataclasses.dataclass
class Outcome:
    finished: bool      # a report was reached before the frame limit
    code: int           # ERR_NR + 1: 0 for OK, 9 for STOP, 1..26 for errors
    line: int           # PPC
    statement: int      # SUBPPC
    screen: list        # 24 strings, trailing spaces removed
    peeks: dict
    frames: int

    @property
    def output(self):
        """What the program printed: the screen below the loader's
        "Program:" line (all of it when that line is gone), one string a
        row, trailing blank rows dropped."""
        rows = list(self.screen)
        loader = [i for i, r in enumerate(rows) if re.match(r"(Program|Basic): ", r)]
        if loader:
            rows = rows[loader[0] + 1:]
        while rows and not rows[-1]:
            rows.pop()
        return rows


def _dump(peeks):
    """Prints how the run ended, the peeks, the screen bytes and the font,
    four bytes to a printed 32-bit number. Fuse takes the whole script as one
    argument (at most 128 KiB), so the expressions are kept short."""
    def four(at):
        return "pr " + "+".join(f"[{at(i)}]*{1 << (8 * (3 - i))}" for i in range(4))

    lines = ["pr $timeout", f"pr [{ERR_NR}]", f"pr [{PPC}]+256*[{PPC + 1}]",
             f"pr [{SUBPPC}]", "pr spectrum:frames"]
    lines += [f"pr [{a}]" for a in peeks]
    lines += [four(lambda i, a=a: a + i) for a in range(SCREEN, SCREEN + SCREEN_SIZE, 4)]
    lines.append(f"set $font [{CHARS}]+256*[{CHARS + 1}]+256")
    lines += [four(lambda i, a=a: f"$font+{a + i}") for a in range(0, 96 * 8, 4)]
    return lines


def _script(frame_limit, peeks):
    lines = ["set $timeout 0"]
    keys = (KEY_LOAD, KEY_QUOTE, KEY_QUOTE, KEY_ENTER)
    number = 0
    for i, key in enumerate(keys):
        number += 1
        # One key a frame, as the ROM's keyboard interrupt would deliver it.
        lines += [f"break time 100 if spectrum:frames == {FIRST_KEY_FRAME + 2 * i}",
                  f"commands {number}", f"set {LASTK} {key}",
                  f"set {FLAGS} [{FLAGS}]|32", "continue", "end"]
    number += 1
    lines += [f"break {REPORT_ADDRESS}", f"commands {number}"]
    lines += _dump(peeks) + ["exit 0", "end"]
    # Out of time: go where the reports are read, marked as a timeout.
    number += 1
    lines += [f"break time 100 if spectrum:frames == {frame_limit}", f"commands {number}",
              "set $timeout 1", f"set z80:pc {REPORT_ADDRESS}", "continue", "end"]
    return "\n".join(lines)


# The Spectrum's block graphics, codes 128 to 143: bit 0 lights the top
# right quarter of the cell, bit 1 the top left, bit 2 the bottom right, bit 3
# the bottom left. Code 128 is blank and reads as a space.
BLOCKS = " ▝▘▀▗▐▚▜▖▞▌▛▄▟▙█"


def _block_glyph(code):
    rows = []
    for half in (0, 1):
        right, left = code >> (2 * half) & 1, code >> (2 * half + 1) & 1
        rows += [(0xF0 if left else 0) | (0x0F if right else 0)] * 4
    return bytes(rows)


def _screen_text(screen, font):
    """Matches every 8x8 cell with the font's characters 32 to 127 and the
    block graphics; what matches nothing (drawings, user graphics, the
    cursor) reads as "?"."""
    glyphs = {_block_glyph(code): BLOCKS[code] for code in range(15, 0, -1)}
    for code in range(32, 128):
        glyphs.setdefault(bytes(font[(code - 32) * 8:(code - 31) * 8]), chr(code))
    rows = []
    for row in range(24):
        text = []
        for col in range(32):
            base = ((row & 0x18) << 8) | ((row & 7) << 5) | col
            cell = bytes(screen[base + (k << 8)] for k in range(8))
            text.append(glyphs.get(cell, "?"))
        rows.append("".join(text).rstrip())
    return rows


def run(tape, seconds=120, peeks=()):
    """Loads `tape` with LOAD "" and runs it until a report or until
    `seconds` of Spectrum time have passed (then finished is False)."""
    frame_limit = FIRST_KEY_FRAME + seconds * FRAMES_PER_SECOND
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    cmd = ["fuse-sdl", "--machine", "48", "--rom-48", rom_path(), "--no-sound",
           "--no-traps", "--no-auto-load", "--speed", "100000", "--tape", tape,
           "--debugger-command", _script(frame_limit, list(peeks))]
    expected = 5 + len(peeks) + (SCREEN_SIZE + 96 * 8) // 4
    failures = []
    # Fuse 1.6 now and then dies of a segmentation fault on the way; a run is
    # deterministic, so running it again gives the same answer.
    for _ in range(ATTEMPTS):
        # Fuse ignores SIGTERM and can freeze in a dialog: KILL is the only stop.
        done = subprocess.run(["timeout", "-s", "KILL", str(30 + seconds // 10), *cmd],
                              capture_output=True, text=True, check=False,
                              stdin=subprocess.DEVNULL, env=env)
        values = [int(v, 16) for v in re.findall(r"^0x([0-9a-f]+)$", done.stdout, re.M)]
        if len(values) == expected:
            break
        failures.append(f"fuse gave {len(values)} of {expected} values "
                        f"(exit {done.returncode}): {done.stderr[-500:]}")
    else:
        raise AssertionError("\n".join(failures))
    timeout, err_nr, line, statement, frames = values[:5]
    peeked = dict(zip(peeks, values[5:5 + len(peeks)]))
    words = values[5 + len(peeks):]
    raw = b"".join(w.to_bytes(4, "big") for w in words)
    screen, font = raw[:SCREEN_SIZE], raw[SCREEN_SIZE:SCREEN_SIZE + 96 * 8]
    return Outcome(finished=not timeout, code=(err_nr + 1) & 0xFF,
                   line=line, statement=statement,
                   screen=_screen_text(screen, font), peeks=peeked, frames=frames)
