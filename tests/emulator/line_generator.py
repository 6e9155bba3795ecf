"""Lines for the agreement test: valid statements for every statement keyword
and every function, in several forms each, and mutations of them (a token
dropped, doubled or replaced by another keyword, operator, number, string or
variable; a bracket dropped; a separator swapped). Deterministic: the same
seed gives the same lines.

A line is a list of tokens as morla reads them; they are joined with single
spaces, so that no two tokens run together and no string is ever cut."""

import random

NUMBERS = ["0", "1", "2", "10", "255", "3.5", ".5", "1E3", "2.5e-2", "65535", "BIN 101", "BIN"]
NUMERIC_VARS = ["x", "y", "n", "ab", "xy"]
STRING_VARS = ["a$", "b$", "z$"]
STRINGS = ['"abc"', '""', '"x"', '"he said ""hi"""', '"10"']

# Functions by operand: each one must appear with operands of both kinds in
# the mutations, and in valid forms here.
NUMERIC_OF_NUMBER = ["SIN", "COS", "TAN", "ASN", "ACS", "ATN", "LN", "EXP", "INT",
                     "SQR", "SGN", "ABS", "PEEK", "IN", "USR", "NOT"]
NUMERIC_OF_STRING = ["CODE", "VAL", "LEN", "USR"]
STRING_OF_NUMBER = ["STR$", "CHR$"]
STRING_OF_STRING = ["VAL$"]

KEYWORDS = ("RND INKEY$ PI FN POINT SCREEN$ ATTR AT TAB VAL$ CODE VAL LEN SIN COS TAN "
            "ASN ACS ATN LN EXP INT SQR SGN ABS PEEK IN USR STR$ CHR$ NOT BIN OR AND "
            "<= >= <> LINE THEN TO STEP DEF_FN CAT FORMAT MOVE ERASE OPEN_# CLOSE_# "
            "MERGE VERIFY BEEP CIRCLE INK PAPER FLASH BRIGHT INVERSE OVER OUT LPRINT "
            "LLIST STOP READ DATA RESTORE NEW BORDER CONTINUE DIM REM FOR GO_TO GO_SUB "
            "INPUT LOAD LIST LET PAUSE NEXT POKE PRINT PLOT RUN SAVE RANDOMIZE IF CLS "
            "DRAW CLEAR RETURN COPY").replace("_", " ").split()
OPERATORS = ["+", "-", "*", "/", "^", "=", "<", ">", "<=", ">=", "<>", "AND", "OR"]
SEPARATORS = [",", ";", ":", "'"]
# Bytes that are neither tokens nor operators but may be typed.
ODD = ["(", ")", "#", "$", "&", "?", "!", "."]


class Lines:
    def __init__(self, seed):
        self.r = random.Random(seed)

    def pick(self, items):
        return self.r.choice(items)

    # Expressions, as token lists.
    def num_atom(self, depth):
        r = self.r.randrange(14 if depth > 0 else 6)
        if r == 0:
            return [self.pick(NUMBERS)]
        if r == 1:
            return [self.pick(NUMERIC_VARS)]
        if r == 2:
            return ["a", "(", *self.num(depth - 1), ")"]
        if r == 3:
            return [self.pick(["PI", "RND"])]
        if r == 4:
            return ["m", "(", *self.num(depth - 1), ",", *self.num(depth - 1), ")"]
        if r == 5:
            return [self.pick(NUMBERS)]
        if r == 6:
            return [self.pick(NUMERIC_OF_NUMBER), *self.num_atom(depth - 1)]
        if r == 7:
            return [self.pick(NUMERIC_OF_STRING), *self.str_atom(depth - 1)]
        if r == 8:
            return ["(", *self.num(depth - 1), ")"]
        if r == 9:
            return [self.pick(["POINT", "ATTR"]), "(", *self.num(depth - 1), ",",
                    *self.num(depth - 1), ")"]
        if r == 10:
            return ["FN", "f", "(", *self.num(depth - 1), ")"]
        if r == 11:
            return ["FN", "g", "(", ")"]
        if r == 12:
            return ["-", *self.num_atom(depth - 1)]
        return [*self.str_atom(depth - 1), self.pick(["=", "<", ">", "<=", ">=", "<>"]),
                *self.str_atom(depth - 1)]

    def num(self, depth=2):
        tokens = self.num_atom(depth)
        for _ in range(self.r.randrange(3) if depth > 0 else 0):
            tokens += [self.pick(OPERATORS), *self.num_atom(depth - 1)]
        return tokens

    def str_atom(self, depth):
        r = self.r.randrange(12 if depth > 0 else 3)
        if r == 0:
            return [self.pick(STRINGS)]
        if r == 1:
            return [self.pick(STRING_VARS)]
        if r == 2:
            return ["INKEY$"]
        if r == 3:
            return [self.pick(STRING_VARS), "(", *self.num(depth - 1), "TO", *self.num(depth - 1), ")"]
        if r == 4:
            return [self.pick(STRING_VARS), "(", "TO", *self.num(depth - 1), ")"]
        if r == 5:
            return [self.pick(STRINGS), "(", *self.num(depth - 1), ")"]
        if r == 6:
            return [self.pick(STRING_OF_NUMBER), *self.num_atom(depth - 1)]
        if r == 7:
            return [*self.pick([["VAL$"], ["VAL$"]]), *self.str_atom(depth - 1)]
        if r == 8:
            return ["SCREEN$", "(", *self.num(depth - 1), ",", *self.num(depth - 1), ")"]
        if r == 9:
            return ["FN", "s$", "(", *self.str_atom(depth - 1), ")"]
        if r == 10:
            return ["(", *self.str(depth - 1), ")"]
        return ["INKEY$", "#", *self.num_atom(depth - 1)]

    def str(self, depth=2):
        tokens = self.str_atom(depth)
        for _ in range(self.r.randrange(2) if depth > 0 else 0):
            if self.r.randrange(3):
                tokens += ["+", *self.str_atom(depth - 1)]
            else:
                tokens += ["AND", *self.num_atom(depth - 1)]
        return tokens

    def any(self):
        return self.num() if self.r.randrange(2) else self.str()

    def colour(self):
        return [self.pick(["INK", "PAPER", "FLASH", "BRIGHT", "INVERSE", "OVER"]), *self.num(1)]

    def print_list(self):
        tokens = []
        for _ in range(self.r.randrange(4)):
            r = self.r.randrange(7)
            item = (self.num() if r < 2 else self.str() if r < 4 else
                    ["AT", *self.num(1), ",", *self.num(1)] if r == 4 else
                    ["TAB", *self.num(1)] if r == 5 else
                    self.colour() if self.r.randrange(2) else ["#", *self.num(0)])
            tokens += item + [self.pick([";", ",", "'"])] * self.r.randrange(2)
            if self.r.randrange(3) == 0:
                tokens.append(self.pick([";", ",", "'"]))
        return tokens

    def input_list(self):
        tokens = []
        for _ in range(1 + self.r.randrange(3)):
            r = self.r.randrange(6)
            item = ([self.pick(NUMERIC_VARS)] if r == 0 else [self.pick(STRING_VARS)] if r == 1 else
                    ["LINE", self.pick(STRING_VARS)] if r == 2 else
                    ["(", *self.print_list(), ")"] if r == 3 else
                    [self.pick(STRINGS)] if r == 4 else ["AT", *self.num(0), ",", *self.num(0)])
            tokens += item + [self.pick([";", ",", "'"])]
        return tokens[:-1] if self.r.randrange(2) else tokens

    def variable(self):
        r = self.r.randrange(5)
        return ([self.pick(NUMERIC_VARS)] if r == 0 else [self.pick(STRING_VARS)] if r == 1 else
                ["a", "(", *self.num(1), ")"] if r == 2 else
                [self.pick(STRING_VARS), "(", *self.num(1), "TO", *self.num(1), ")"] if r == 3 else
                ["m", "(", *self.num(0), ",", *self.num(0), ")"])

    def tape(self):
        verb = self.pick(["SAVE", "LOAD", "VERIFY", "MERGE"])
        name = self.str(1)
        tail = self.pick([[], ["CODE"], ["CODE", *self.num(1)], ["CODE", *self.num(1), ",", *self.num(1)],
                          ["SCREEN$"], ["LINE", *self.num(1)], ["DATA", "a", "(", ")"],
                          ["DATA", self.pick(STRING_VARS), "(", ")"]])
        return [verb, *name, *tail]

    def statement(self, keyword=None):
        k = keyword or self.pick(STATEMENTS)
        n, s = self.num, self.str
        forms = {
            "LET": lambda: self.pick([["LET", self.pick(NUMERIC_VARS), "=", *n()],
                                      ["LET", self.pick(STRING_VARS), "=", *s()],
                                      ["LET", "a", "(", *n(1), ")", "=", *n()],
                                      ["LET", "b$", "(", *n(1), "TO", *n(1), ")", "=", *s()]]),
            "PRINT": lambda: ["PRINT", *self.print_list()],
            "LPRINT": lambda: ["LPRINT", *self.print_list()],
            "INPUT": lambda: ["INPUT", *self.input_list()],
            "IF": lambda: ["IF", *n(), "THEN", *self.statement(self.pick(SIMPLE))],
            "FOR": lambda: ["FOR", self.pick(["x", "y", "n"]), "=", *n(1), "TO", *n(1),
                            *self.pick([[], ["STEP", *n(1)]])],
            "NEXT": lambda: ["NEXT", self.pick(["x", "y", "n"])],
            "GO TO": lambda: ["GO TO", *n(1)],
            "GO SUB": lambda: ["GO SUB", *n(1)],
            "RETURN": lambda: ["RETURN"], "STOP": lambda: ["STOP"], "CLS": lambda: ["CLS"],
            "NEW": lambda: ["NEW"], "CONTINUE": lambda: ["CONTINUE"], "COPY": lambda: ["COPY"],
            "RUN": lambda: ["RUN", *self.pick([[], n(1)])],
            "RANDOMIZE": lambda: ["RANDOMIZE", *self.pick([[], n(1)])],
            "CLEAR": lambda: ["CLEAR", *self.pick([[], n(1)])],
            "RESTORE": lambda: ["RESTORE", *self.pick([[], n(1)])],
            "DIM": lambda: self.pick([["DIM", "a", "(", *n(0), ")"],
                                      ["DIM", "m", "(", *n(0), ",", *n(0), ")"],
                                      ["DIM", self.pick(STRING_VARS), "(", *n(0), ",", *n(0), ")"]]),
            "READ": lambda: ["READ", *self.variable(), *self.pick([[], [",", *self.variable()]])],
            "DATA": lambda: ["DATA", *self.any(), *self.pick([[], [",", *self.any()]])],
            "REM": lambda: ["REM", *self.pick([[], ["this", "is", "text"], ["PRINT", "x", ":", "GO TO"]])],
            "POKE": lambda: ["POKE", *n(1), ",", *n(1)],
            "BEEP": lambda: ["BEEP", *n(1), ",", *n(1)],
            "OUT": lambda: ["OUT", *n(1), ",", *n(1)],
            "PLOT": lambda: ["PLOT", *self.pick([[], [*self.colour(), ";"]]), *n(1), ",", *n(1)],
            "DRAW": lambda: ["DRAW", *self.pick([[], [*self.colour(), ","]]), *n(1), ",", *n(1),
                             *self.pick([[], [",", *n(1)]])],
            "CIRCLE": lambda: ["CIRCLE", *self.pick([[], [*self.colour(), ";"]]), *n(1), ",", *n(1),
                               ",", *n(1)],
            "INK": lambda: ["INK", *n(1)], "PAPER": lambda: ["PAPER", *n(1)],
            "FLASH": lambda: ["FLASH", *n(1)], "BRIGHT": lambda: ["BRIGHT", *n(1)],
            "INVERSE": lambda: ["INVERSE", *n(1)], "OVER": lambda: ["OVER", *n(1)],
            "BORDER": lambda: ["BORDER", *n(1)], "PAUSE": lambda: ["PAUSE", *n(1)],
            "SAVE": self.tape, "LOAD": self.tape, "VERIFY": self.tape, "MERGE": self.tape,
            "OPEN #": lambda: ["OPEN #", *n(1), ",", *s(1)],
            "CLOSE #": lambda: ["CLOSE #", *n(1)],
            "LIST": lambda: ["LIST", *self.pick([[], n(1), ["#", *n(0)], ["#", *n(0), ",", *n(0)]])],
            "LLIST": lambda: ["LLIST", *self.pick([[], n(1)])],
            "DEF FN": lambda: self.pick([["DEF FN", "f", "(", "x", ")", "=", *n()],
                                         ["DEF FN", "g", "(", ")", "=", *n()],
                                         ["DEF FN", "s$", "(", "a$", ",", "n", ")", "=", *s()],
                                         ["DEF FN", "h", "(", "x", ",", "y", ",", "z$", ")", "=", *n()]]),
        }
        return forms[k]()

    def line(self):
        tokens = self.statement()
        # DEF FN stays first: morla gives parameters room in such lines only.
        while self.r.randrange(4) == 0 and tokens[0] not in ("REM", "IF"):
            tokens += [":", *self.statement(self.pick(SIMPLE))]
        return tokens

    def mutate(self, tokens):
        tokens = list(tokens)
        i = self.r.randrange(len(tokens))
        kind = self.r.randrange(8)
        if kind == 0:
            del tokens[i]
        elif kind == 1:
            tokens.insert(i, tokens[i])
        elif kind == 2:
            tokens[i] = self.pick(KEYWORDS)
        elif kind == 3:
            tokens[i] = self.pick(OPERATORS)
        elif kind == 4:
            tokens[i] = self.pick(NUMBERS[:-1] + STRINGS + NUMERIC_VARS + STRING_VARS)
        elif kind == 5:
            brackets = [j for j, t in enumerate(tokens) if t in ("(", ")")]
            if brackets:
                del tokens[self.pick(brackets)]
            else:
                tokens.insert(i, self.pick(["(", ")"]))
        elif kind == 6:
            separators = [j for j, t in enumerate(tokens) if t in SEPARATORS]
            j = self.pick(separators) if separators else i
            tokens[j] = self.pick(SEPARATORS)
        else:
            tokens.insert(i, self.pick(ODD + SEPARATORS))
        return tokens if tokens else ["PRINT"]


STATEMENTS = ["LET", "PRINT", "LPRINT", "INPUT", "IF", "FOR", "NEXT", "GO TO", "GO SUB",
              "RETURN", "STOP", "CLS", "NEW", "CONTINUE", "COPY", "RUN", "RANDOMIZE", "CLEAR",
              "RESTORE", "DIM", "READ", "DATA", "REM", "POKE", "BEEP", "OUT", "PLOT", "DRAW",
              "CIRCLE", "INK", "PAPER", "FLASH", "BRIGHT", "INVERSE", "OVER", "BORDER", "PAUSE",
              "SAVE", "LOAD", "VERIFY", "MERGE", "OPEN #", "CLOSE #", "LIST", "LLIST", "DEF FN"]
SIMPLE = [k for k in STATEMENTS if k not in ("IF", "DEF FN", "REM")]

# The 48K ROM and OpenSE BASIC disagree on these by design; a few lines show
# each named difference.
DIFFERENCES = [
    ["PRINT", "&FF"], ["LET", "x", "=", "&10", "+", "1"], ["COPY", "30000"], ["COPY", "1", "+", "2"],
    ["CAT"], ["CAT", "1"], ["FORMAT", '"a"'], ["FORMAT", "1"], ["ERASE", '"a"'], ["ERASE"],
    ["MOVE", '"a"', ",", '"b"'], ["MOVE", "1", ",", "2", ",", "3"],
]


def function_forms(g):
    """Three forms of every function keyword."""
    lines = []
    for f in NUMERIC_OF_NUMBER + STRING_OF_NUMBER:
        lines += [["PRINT", f, *g.num_atom(1)], ["LET", "x", "=", f, "(", *g.num(), ")"],
                  ["IF", f, *g.num_atom(0), "+", "1", "THEN", "STOP"]]
    for f in NUMERIC_OF_STRING + STRING_OF_STRING:
        lines += [["PRINT", f, *g.str_atom(1)], ["LET", "x", "=", "LEN", f, "(", *g.str(), ")"],
                  ["PRINT", f, "a$", "(", "2", "TO", ")", ";", f, '"1"']]
    lines += [["PRINT", "RND", "*", "10"], ["LET", "x", "=", "PI", "/", "2"], ["PRINT", "INT", "(", "RND", "*", "PI", ")"],
              ["LET", "a$", "=", "INKEY$"], ["PRINT", "INKEY$", "#", "1"], ["IF", "INKEY$", "=", '""', "THEN", "GO TO", "5"],
              ["PRINT", "POINT", "(", "1", ",", "2", ")"], ["PRINT", "ATTR", "(", "x", ",", "y", "+", "1", ")"],
              ["LET", "a$", "=", "SCREEN$", "(", "0", ",", "0", ")", "+", '"x"'],
              ["PRINT", "FN", "f", "(", "1", ")"], ["PRINT", "FN", "s$", "(", '"a"', ",", "2", ")", "(", "1", ")"],
              ["LET", "x", "=", "FN", "g", "(", ")", "*", "2"],
              ["PRINT", "BIN", "1111111111111111"], ["PRINT", "BIN", "11111111111111111"], ["LET", "x", "=", "BIN", "+", "1"],
              ["PRINT", "USR", '"a"', "+", "USR", "0"], ["PRINT", "NOT", "x", "=", "1", "AND", "y", "OR", "NOT", "y"],
              ["PRINT", "1E127", "*", "0"], ["PRINT", "0E128"], ["PRINT", "1e-127"], ["PRINT", "1", ".", "5"],
              ["PRINT", "1.", "e", "2"], ["PRINT", "a$", "(", ")", "(", "1", ")"], ["PRINT", "a$", "(", "1", ",", "2", "TO", ")"],
              ["PRINT", "a", "(", "1", ")", "(", "2", ")"], ["PRINT", "ab", "(", "2", ")"], ["PRINT", "(", "ab", "(", '"x"', ")", ")", "+", "1"],
              ["PRINT", "(", "ab", ")", "(", "1", ")"], ["PRINT", "FN", "f", "(", "ab", ")", "(", "1", ")"],
              ["PRINT", "SIN", "ab", "(", '"x"', ")"], ["PRINT", "a", "(", "ab", "(", "1", ")", ")"]]
    return lines


def generate(seed, valid_per_keyword, mutants):
    """Token lists: valid forms of every statement keyword and function,
    then mutants."""
    g = Lines(seed)
    lines = function_forms(g)
    for keyword in STATEMENTS:
        for _ in range(valid_per_keyword):
            lines.append(g.statement(keyword))
    while len(lines) < valid_per_keyword * len(STATEMENTS) * 3:
        lines.append(g.line())
    valid = list(lines)
    while len(lines) < len(valid) + mutants:
        mutant = g.mutate(g.pick(valid))
        # The oracle writes the line number's digits before the body: a
        # body that begins with a digit or "." would lengthen the number.
        if mutant[0][0] not in "0123456789.":
            lines.append(mutant)
    return lines + DIFFERENCES
