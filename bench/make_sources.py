#!/usr/bin/env python3
"""Writes the benchmark sources into a folder.

prog.bas (about 30 KB) and big.bas (about 1 MB) are typical numbered programs:
PRINT with strings and AT/INK, LET with decimals and exponents, IF ... THEN
GO TO, FOR/NEXT with STEP, POKE, BEEP, DIM, DATA lists, REM, DEF FN with BIN,
INPUT. dense.bas and dense-big.bas are number-dense programs of the same
sizes (every line holds numbers: DATA lists, decimals with exponents, BIN,
PRINT AT with INK and PAPER, string slices) with no warning; deffn.bas and
deffn-big.bas are the same with one line in 13 putting its DEF FN after
another statement, so that each of those lines gets a warning (46 in the
30 KB program). The large inputs are those of the process tests, and the
hostile ones are label sources built to make a label resolver slow or
greedy (unused: many labels, few of them referenced; short, indented and
prefixes: many labels on few bytes each; spaced, reaching and pairs: labels
that reach past a word), each at 1 MB, 4 MB and 16 MB;
apart.bas has a warning about its one line of 16 MB.

usage: make_sources.py FOLDER
"""
import os
import random
import sys

STATEMENTS = [
    'PRINT AT {r},{c}; INK {i};"SCORE: ";s;" LIVES ";l',
    'LET x={f}*y+{e}: LET y=y-{g}',
    'IF x>{n} THEN GO TO {t}',
    'FOR i={a} TO {b} STEP {s}: POKE {p}+i,{v}: NEXT i',
    'BEEP {d},{n2}: BEEP .{a},-{a}',
    'DIM a({a},{b}): DIM b$({n})',
    'DATA {n},{n2},{v},"{w}",{f},{e}',
    'REM {w} the {w} and a {w} here',
    'DEF FN m(x,y)=x*BIN 1010+y*BIN {bits}',
    'INPUT "{w}? ";a$: PRINT INK {i};a$',
    'GO SUB {t}: RETURN',
]
WORDS = ["alien", "laser", "score", "bonus", "level", "enemy", "ship", "fuel"]


def typical_program(size, seed=1982):
    rnd = random.Random(seed)
    lines = []
    total = 0
    number = 0
    while total < size:
        number += 5
        template = STATEMENTS[rnd.randrange(len(STATEMENTS))]
        text = template.format(
            r=rnd.randrange(22), c=rnd.randrange(32), i=rnd.randrange(8),
            f=f"{rnd.randrange(100)}.{rnd.randrange(100)}",
            e=f"{rnd.randrange(1, 9)}E{rnd.choice(['', '-', '+'])}{rnd.randrange(1, 20)}",
            g=f".{rnd.randrange(1, 999)}", n=rnd.randrange(1000),
            n2=rnd.randrange(-20, 60), t=rnd.randrange(1, 999) * 5,
            a=rnd.randrange(1, 10), b=rnd.randrange(10, 100),
            s=rnd.choice(["2", "-1", "0.5"]), p=rnd.randrange(16384, 65535),
            v=rnd.randrange(256), d=f"0.{rnd.randrange(1, 9)}",
            w=rnd.choice(WORDS), bits=format(rnd.randrange(256), "b"))
        line = f"{number % 10000} {text}\n"
        lines.append(line)
        total += len(line)
    return "".join(lines)


DENSE = [
    'DATA {x},{y},BIN {bits},{e},-{g},{n},{e2},{x}',
    'LET a={x}*b+{e}: LET b=b-{g}+BIN {bits}',
    'PRINT AT {r},{c}; INK {i}; PAPER {p};a$({a} TO {b2});{x}',
    'LET c=BIN {bits}+{e}*{n}/{x}: LET a$=b$({a} TO {b2})',
    'POKE {addr}+{a},BIN {bits}: POKE {addr},{v}',
    'FOR i={a} TO {b} STEP {s}: LET d=d+{e}*i: NEXT i',
    'READ p,q,r: LET d=p*{x}+q*{e}-r/{n}',
    'PRINT AT {r},{c}; INK {i};b$({a});a$({a} TO );{e}',
    'IF a>{e} THEN LET b=b*{g}+{x}',
    'BEEP {d},{n2}: LET b$=a$( TO {a})+"{w}"',
    'PLOT {px},{py}: DRAW {dx},{dy}: CIRCLE {cx},{cy},{cr}',
]
# Every variable that the lines use is given a value first.
DENSE_HEAD = [
    'LET a=1.5: LET b=2.5E3: LET c=BIN 101: LET d=0',
    'LET a$="ABCDEFGHIJKLMNOPQRSTUVWXYZ": LET b$="0123456789ABCDEF"',
    'LET p=1: LET q=2: LET r=3: LET x=0.5',
    'DIM z(10): LET i=0',
]


def dense_program(size, late_deffn, seed=2026):
    """A number-dense program; one line in 13 has a LET and a DEF FN, the
    DEF FN second (a warning) with `late_deffn`, else first."""
    rnd = random.Random(seed)
    lines = [f"{10 * (k + 1)} {text}\n" for k, text in enumerate(DENSE_HEAD)]
    total = sum(map(len, lines))
    count = 0
    while total < size:
        count += 1
        v = dict(
            r=rnd.randrange(22), c=rnd.randrange(32), i=rnd.randrange(8),
            p=rnd.randrange(8),
            x=f"{rnd.randrange(100)}.{rnd.randrange(1, 1000)}",
            y=f"{rnd.randrange(1000)}.{rnd.randrange(10)}",
            e=f"{rnd.randrange(1, 9)}.{rnd.randrange(10)}"
              f"E{rnd.choice(['', '-', '+'])}{rnd.randrange(1, 20)}",
            e2=f"{rnd.randrange(1, 99)}E-{rnd.randrange(1, 9)}",
            g=f".{rnd.randrange(1, 999)}", n=rnd.randrange(1, 1000),
            n2=rnd.randrange(-20, 60), a=rnd.randrange(1, 10),
            b=rnd.randrange(10, 100), b2=rnd.randrange(10, 26),
            s=rnd.choice(["2", "1", "0.5"]), addr=rnd.randrange(23296, 65000),
            v=rnd.randrange(256), d=f"0.{rnd.randrange(1, 9)}",
            w=rnd.choice(WORDS), bits=format(rnd.randrange(1, 256), "b"),
            px=rnd.randrange(100, 150), py=rnd.randrange(60, 100),
            dx=rnd.randrange(-50, 50), dy=rnd.randrange(-50, 50),
            cx=rnd.randrange(80, 170), cy=rnd.randrange(60, 110),
            cr=rnd.randrange(5, 50), fn=chr(ord('f') + rnd.randrange(6)))
        if count % 13 == 5:
            let, deffn = 'LET d={x}', 'DEF FN {fn}(x)=x*{e}+BIN {bits}'
            text = f"{let}: {deffn}" if late_deffn else f"{deffn}: {let}"
        else:
            text = DENSE[rnd.randrange(len(DENSE))]
        line = f"{(10 * (len(lines) + 1)) % 10000} {text.format(**v)}\n"
        lines.append(line)
        total += len(line)
    return "".join(lines)


def hostile(size):
    """The label sources of the issue, scaled to about `size` bytes."""
    n = size // 10
    same = "@a b\n" * n + "PRINT" + " @a b" * n + "\n"
    k = size // 26
    distinct = "".join(f"@a {i}\n" for i in range(k)) + "".join(
        f"GO TO @a {i}\n" for i in range(k))
    z = size // 256
    cascade = ("@z @y\n" + "@z 10\n" * z + "PRINT" + " @z" * z + " @y " +
               "x" * (size - 10 * z) + "\n")
    at = "@q\n" + " @" * (size // 2)
    # Many labels, a hundred of them referenced.
    u = size // 10
    unused = "".join(f"@a {i}\n" for i in range(u)) + "".join(
        f"GO TO @a {i}\n" for i in range(100))
    # Short labels, each referenced once; labels indented, and so each a
    # reference to itself; labels that are prefixes of others.
    k = size // 16
    short = "".join(f"@{i}\n" for i in range(k)) + "PRINT" + "".join(
        f" @{i}" for i in range(k)) + "\n"
    k = size // 12
    indented = "".join(f"  @a {i}\n" for i in range(k)) + "GO TO @a 5\n"
    k = size // 30
    prefixes = "".join(f"@a{i}\n@a{i}0\n" for i in range(k)) + "PRINT" + \
        "".join(f" @a{i}" for i in range(k)) + "\n"
    # Labels that reach past the word of their references: "@s @s0", ...
    # and "GO TO @s @s" again and again; "@s @s0 @s", ... and
    # "GO TO @s @s @s0", ...; "@s @t0", ... each with its "GO TO @s @t0".
    k = size // 30
    spaced = "".join(f"@s @s{i}\n" for i in range(k)) + "GO TO @s @s\n" * k
    k = size // 40
    reaching = "".join(f"@s @s{i} @s\n" for i in range(k)) + "".join(
        f"GO TO @s @s @s{i}\n" for i in range(k))
    k = size // 30
    pairs = "".join(f"@s @t{i}\n" for i in range(k)) + "".join(
        f"GO TO @s @t{i}\n" for i in range(k))
    return {"same": same, "distinct": distinct, "cascade": cascade, "at": at,
            "unused": unused, "short": short, "indented": indented,
            "prefixes": prefixes, "spaced": spaced, "reaching": reaching,
            "pairs": pairs}


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)

    def write(name, text):
        with open(os.path.join(folder, name), "w", newline="") as f:
            f.write(text)

    write("prog.bas", typical_program(30 * 1024))
    write("big.bas", typical_program(1024 * 1024))
    write("dense.bas", dense_program(30 * 1024, False))
    write("dense-big.bas", dense_program(1024 * 1024, False))
    write("deffn.bas", dense_program(30 * 1024, True))
    write("deffn-big.bas", dense_program(1024 * 1024, True))
    write("wide.bas", "REM " + "x" * ((16 << 20) - 4))
    write("long.bas", "PRINT 1\n" * 1000000)
    write("sparse.bas", "\n" * 999997 + "@end\n  \t\nGO TO @end\n")
    write("ones.bas", "PRINT" + " 1" * 8000000 + "\n")
    # A warning about a line of 16 MB that makes a short program.
    write("apart.bas", '10 PRINT "a"' + " " * (16 << 20) + '"b"\n')
    for mb in (1, 4, 16):
        for name, text in hostile(mb << 20).items():
            write(f"{name}-{mb}m.bas", text)


if __name__ == "__main__":
    main()
