// Covers the faults found over the whole program (runtime.cc, literals.cc):
// for each kind, lines that stop a running Spectrum and the nearest lines
// that do not, each finding shown as "LINE:COLUMN CODE" (the source line
// and column of its marker, the report it names, "-" for none).
#include "check/runtime.h"

#include <gtest/gtest.h>

#include <string>

#include "check/check.h"
#include "check/literals.h"
#include "check/reports.h"
#include "tokeniser/compile.h"

namespace morla {
namespace {

struct Compiled {
  std::string text;  // the source lines, each ended by "\n"
  std::string program;
  std::vector<LineOrigin> origins;
};

Compiled Compile(std::string_view source) {
  Compiled c;
  c.text = source;
  RunContext run;
  c.program = COMPILE(run, c.text, false, &c.origins).value_or("");
  return c;
}

// The check as the driver runs it: the source known, the tape starting at
// `autostart`.
std::vector<Finding> Check(const Compiled& c, std::uint16_t autostart = 0) {
  const std::span<const LineOrigin> origins = c.origins;
  return CheckProgram(c.program, WrittenNumbers(origins),
                      Running{autostart, [origins](size_t record, size_t at) {
                                return SpacedBefore(origins[record], at);
                              }});
}

// The report a finding's text names, or '-'.
char Code(const Finding& f) {
  const size_t at = f.text.find("stops with \"");
  return at == std::string::npos ? '-' : f.text[at + 12];
}

// "LINE:COLUMN CODE" for each finding of every kind, one after another.
std::string Findings(std::string_view source, std::uint16_t autostart = 0) {
  const Compiled c = Compile(source);
  std::string out;
  for (const Finding& f : Check(c, autostart)) {
    const LineOrigin& origin = c.origins[f.record];
    size_t column = 0;
    for (const TokenOrigin& token : TokenOrigins(origin)) {
      if (token.body_offset <= f.body_offset) column = token.column;
    }
    if (!out.empty()) out += ' ';
    out += std::to_string(origin.line_index) + ":" +
           std::to_string(column + 1) + " " + Code(f);
  }
  return out;
}

struct Case {
  const char* source;
  const char* findings;
};

void ExpectFindings(const Case* cases, size_t count) {
  for (size_t k = 0; k < count; ++k) {
    EXPECT_EQ(cases[k].findings, Findings(cases[k].source))
        << "source: " << cases[k].source;
  }
}

TEST(RuntimeFindings, LiteralsWrittenApart) {
  static const Case kCases[] = {
      {"PRINT \"a\" \"b\"\n", "1:11 -"},
      {"PRINT \"a\"\t\"b\"\n", "1:11 -"},
      {"PRINT \"a\"\"b\"\n", ""},  // a quote inside one string
      {"PRINT \"say \"\"hi\"\"\"\n", ""},
      {"LET x=10 000\n", "1:10 C"},
      {"LET x=10000\n", ""},
      {"PRINT 1 .5\n", "1:9 C"},
      {"PRINT 1 e5\n", "1:9 C"},
      {"PRINT BIN 101 01\n", "1:15 C"},
      {"DATA 1 2, \"a\" \"b\"\n", "1:8 C 1:15 -"},
      {"PRINT 1;2\n", ""},
  };
  ExpectFindings(kCases, std::size(kCases));
}

TEST(RuntimeFindings, NumbersWrittenApartNamedAsWritten) {
  const Compiled c = Compile("LET x=10 000\n");
  const std::vector<Finding> findings = Check(c);
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].text,
            "the numbers 10 and 000 are written apart: the Spectrum reads 10 "
            "alone, and this stops with \"C Nonsense in BASIC\" at 000");
}

TEST(RuntimeFindings, NamesGivenAValueNowhere) {
  static const Case kCases[] = {
      {"PRINT x\n", "1:7 2"},
      {"LET x=1: PRINT x\n", ""},
      {"PRINT X: LET x=1\n", ""},  // letters in any case
      {"LET total=1: PRINT TOTAL\n", ""},
      {"PRINT tot: LET total=1\n", "1:7 2"},
      {"FOR i=1 TO 2: PRINT i: NEXT i\n", ""},
      {"INPUT a$: PRINT a$\n", ""},
      {"INPUT LINE a$: PRINT a$\n", ""},
      {"INPUT \"n\";n,AT 1,2;m: PRINT n+m\n", ""},
      {"INPUT (y);x: PRINT x\n", "1:8 2"},
      {"READ n: PRINT n: DATA 1\n", ""},
      {"DIM a(3): PRINT a(1)\n", ""},
      // The array is a name of its own; a string and its array share one.
      {"LET a=1: PRINT a(1)\n", "1:16 2"},
      {"DIM a$(3): PRINT a$\n", ""},
      {"LET a$(1)=\"x\"\n", "1:5 2"},
      {"LET a(1)=1\n", "1:5 2"},
      {"LOAD \"\" DATA a(): PRINT a(1)\n", ""},
      {"SAVE \"x\" DATA b()\n", "1:15 2"},
      // Used on several lines: said once, at the first.
      {"PRINT s\nPRINT s\nPRINT s\n", "1:7 2"},
      // A DEF FN's parameters are its own; other names count when it is
      // called.
      {"DEF FN f(x)=x*k: PRINT FN f(1)\n", "1:15 2"},
      {"DEF FN f(x)=x*k\n", ""},
      {"DEF FN f$(a$)=a$(1)+b$: PRINT FN f$(\"x\")\n", "1:21 2"},
      // A program that MERGEs may get its names from elsewhere.
      {"MERGE \"x\": PRINT x\n", ""},
      // A line the ROM refuses: its uses stop nothing, its LET still counts.
      {"LET y=1: PRINT (\nPRINT y+z\n", "1:16 - 2:9 2"},
  };
  ExpectFindings(kCases, std::size(kCases));
}

TEST(RuntimeFindings, NamesTellWhatIsMissingAndSuggestFn) {
  const Compiled c =
      Compile("DEF FN e(a,b)=a+b\nPRINT e(3,2)\nPRINT q\nPRINT q$\nPRINT q\n");
  std::vector<Finding> findings = Check(c);
  ASSERT_EQ(3u, findings.size());
  EXPECT_EQ(
      "the array e() is set up nowhere in the program (no DIM): this stops "
      "with \"2 Variable not found\"; DEF FN e defines a function: FN e(...) "
      "was meant?",
      findings[0].text);
  EXPECT_EQ(
      "q has a value nowhere in the program (no LET, INPUT, READ or FOR gives "
      "it one): this stops with \"2 Variable not found\" (used on 1 more line)",
      findings[1].text);
  EXPECT_EQ(
      "q$ has a value nowhere in the program (no LET, INPUT, READ or DIM "
      "gives it one): this stops with \"2 Variable not found\"",
      findings[2].text);
}

TEST(RuntimeFindings, FnCalls) {
  static const Case kCases[] = {
      {"PRINT FN f(1)\n", "1:7 P"},
      {"DEF FN f$(x)=STR$ x: PRINT FN f(1)\n", "1:28 P"},
      {"DEF FN f(x)=x: PRINT FN f(1)\n", ""},
      {"DEF FN f(x,y)=x: PRINT FN f(1)\n", "1:24 Q"},
      {"DEF FN f(x)=x: PRINT FN f(1,2)\n", "1:22 Q"},
      {"DEF FN f(x)=x: PRINT FN f()\n", "1:22 C"},
      {"DEF FN f()=1: PRINT FN f()\n", ""},
      {"DEF FN f()=1: PRINT FN f(1)\n", "1:21 Q"},
      {"DEF FN f(x)=x: PRINT FN f(\"a\")\n", "1:27 Q"},
      {"DEF FN f(a$,n)=n: PRINT FN f(\"a\"+\"b\",LEN \"c\")\n", ""},
      {"DEF FN f(a$)=LEN a$: PRINT FN f(STR$ 1)\n", ""},
      // The call inside a DEF FN body runs only with it.
      {"DEF FN g(x)=FN h(x)\n", ""},
  };
  ExpectFindings(kCases, std::size(kCases));
}

TEST(RuntimeFindings, Pairings) {
  static const Case kCases[] = {
      {"NEXT i\n", "1:6 2"},
      {"LET i=1: NEXT i\n", "1:15 1"},
      {"FOR i=1 TO 2: NEXT i\n", ""},
      {"NEXT i\nFOR i=1 TO 2\n", ""},
      {"RETURN\n", "1:1 7"},
      {"RETURN\nGO SUB 10\n", ""},
      {"READ a\n", "1:6 E"},
      {"READ a: DATA \"x\"\n", "1:6 C"},
      {"READ a$: DATA 1,-2\n", "1:6 C"},
      {"READ a$: DATA \"x\",1\n", ""},
      {"READ a: DATA x\n", ""},  // an item that is no literal may be a number
      {"READ a(1): DATA \"x\": DIM a(2)\n", "1:6 C"},
      {"MERGE \"x\": NEXT i: RETURN: READ a\n", ""},
  };
  ExpectFindings(kCases, std::size(kCases));
}

TEST(RuntimeFindings, LiteralRanges) {
  static const Case kCases[] = {
      // Colours, each rounded as the ROM rounds.
      {"INK 9: INK 9.4: PAPER 0: BORDER 7\n", ""},
      {"INK 10\n", "1:5 K"},
      {"INK 9.5\n", "1:5 K"},
      {"INK 256\n", "1:5 B"},
      {"INK -1\n", "1:5 B"},
      {"INK -0.4\n", ""},
      {"FLASH 8: BRIGHT 1: INVERSE 0: OVER 1\n", ""},
      {"FLASH 2\n", "1:7 K"},
      {"OVER 8\n", "1:6 K"},
      {"BORDER 8\n", "1:8 K"},
      {"PRINT INK 10;\"x\"\n", "1:11 K"},
      {"LET x=1: PRINT INK x;\"x\"\n", ""},
      {"PRINT INK 1+9;\"x\"\n", ""},
      {"PLOT INK 9;0,0\n", ""},
      // Coordinates.
      {"PLOT 255,175\n", ""},
      {"PLOT 256,0\n", "1:6 B"},
      {"PLOT 0,176\n", "1:8 B"},
      {"PLOT -1,0\n", "1:6 B"},
      {"PLOT -0.5,0\n", ""},
      {"PLOT INK 2;256,0\n", "1:12 B"},
      {"DRAW 255,-175\n", ""},
      {"DRAW 256,0\n", "1:6 B"},
      {"DRAW 0,-176,1\n", "1:8 B"},
      {"CIRCLE 128,88,87\n", ""},
      {"CIRCLE 128,88,88\n", "1:15 B"},
      {"CIRCLE 245,88,10: CIRCLE 9,88,10: CIRCLE 128,10,10\n", ""},
      {"CIRCLE 246,88,10\n", "1:15 B"},
      {"CIRCLE 8,88,10\n", "1:13 B"},
      {"CIRCLE 128,9,10\n", "1:14 B"},
      {"CIRCLE 128,88,-5\n", ""},
      {"CIRCLE 256,88,0\n", "1:8 B"},
      // PRINT AT: the lower screen's rows only while nothing may resize it.
      {"PRINT AT 21,31;\"x\"\n", ""},
      {"PRINT AT 22,0;\"x\"\n", "1:10 5"},
      {"PRINT AT 23,0;\"x\"\n", "1:10 B"},
      {"PRINT AT 0,32;\"x\"\n", "1:12 B"},
      {"PRINT AT 21.5,0;\n", "1:10 5"},
      {"POKE 23659,0: PRINT AT 22,0;\n", ""},
      {"READ a: POKE a,0: PRINT AT 22,0;: DATA 1\n", ""},
      {"POKE 23659,0: PRINT AT 23,0;\n", "1:24 B"},
      {"PRINT #1;AT 22,0;\"x\"\n", ""},
      {"LPRINT AT 30,0;\"x\": INPUT AT 22,0;x\n", ""},
      // Character codes, addresses, durations.
      {"PRINT CHR$ 255;CHR$ (65)\n", ""},
      {"PRINT CHR$ 256\n", "1:12 B"},
      {"PRINT CHR$ (300)\n", "1:12 B"},
      {"PRINT CHR$ -1+\"a\"\n", "1:12 B"},
      {"POKE 65535,255: POKE 1,-255\n", ""},
      {"POKE 65536,0\n", "1:6 B"},
      {"POKE 65535.5,0\n", "1:6 B"},
      {"POKE 1,256\n", "1:8 B"},
      {"POKE 1,-256\n", "1:8 B"},
      {"BEEP 10,0: BEEP 0,-60: BEEP 0,70: BEEP 10,55: BEEP 4,69\n", ""},
      {"BEEP 10.5,0\n", "1:6 B"},
      {"BEEP -0.4,0\n", "1:6 B"},
      {"BEEP 0,-61\n", "1:8 B"},
      {"BEEP 0,71\n", "1:8 B"},
      {"BEEP 10,56\n", "1:6 B"},
      {"PAUSE 65535: PAUSE -0.4\n", ""},
      {"PAUSE 65536\n", "1:7 B"},
      // Subscripts and slices.
      {"DIM a(5): INPUT i: PRINT a(5);a(i);a(1+5)\n", ""},
      {"DIM a(5): PRINT a(0)\n", "1:19 3"},
      {"DIM a(5): PRINT a(6)\n", "1:19 3"},
      {"DIM a(5): PRINT a(1,1)\n", "1:17 3"},
      {"DIM a(5,5): PRINT a(1)\n", "1:19 3"},
      {"INPUT n: DIM a(n): PRINT a(6)\n", ""},
      {"DIM a(5): DIM a(9): PRINT a(6)\n", ""},
      {"DIM a$(5,3): PRINT a$(1);a$(5,3);a$(2,2 TO 3)\n", ""},
      {"DIM a$(5,3): PRINT a$(1,4)\n", "1:25 3"},
      {"DIM a$(5,3): PRINT a$(6)\n", "1:23 3"},
      {"DIM a$(5): LET a$=\"abcdefg\": PRINT a$(7)\n", ""},
      {"LET a$=\"abc\": PRINT a$(0)\n", "1:24 3"},
      {"PRINT \"abc\"(3);\"abc\"(4 TO 3);\"abc\"(4 TO )\n", ""},
      {"PRINT \"abc\"(4)\n", "1:12 3"},
      {"PRINT \"abc\"(2 TO 4)\n", "1:12 3"},
      {"PRINT \"abc\"( TO 4)\n", "1:12 3"},
      {"PRINT \"abc\"(0)\n", "1:12 3"},
      {"PRINT \"ab\"\"c\"(4)\n", ""},
      // Division by 0, SQR of a negative number, VAL of no expression.
      {"PRINT 1/0\n", "1:9 6"},
      {"PRINT x/0*2: LET x=1\n", "1:9 6"},
      {"PRINT 1/0^0\n", ""},
      {"PRINT 1/0.5\n", ""},
      {"PRINT SQR -4;SQR (-4)\n", "1:11 A 1:18 A"},
      {"PRINT SQR 4;SQR -0\n", ""},
      {"PRINT VAL \"2*3\";VAL$ \"\"\"a\"\"\"\n", ""},
      {"PRINT VAL \"1+\"\n", "1:11 C"},
      {"PRINT VAL \"\"\n", "1:11 C"},
      {"PRINT VAL$ \"1\"\n", "1:12 C"},
      {"PRINT VAL \"1E99\"\n", "1:11 6"},
      {"PRINT VAL \"12\"(2)\n", ""},
      // Inside DATA and DEF FN nothing runs until READ or FN.
      {"DATA CHR$ 300, 1/0\n", ""},
      {"DEF FN f(x)=x/0\n", ""},
      // A line the ROM refuses gets the ROM's warning alone.
      {"INK 10: PRINT (\n", "1:15 -"},
  };
  ExpectFindings(kCases, std::size(kCases));
}

// `lines` REM lines and a last one made as long as it takes for the
// program to be `size` bytes.
Compiled ProgramOfSize(size_t size) {
  std::string source = "10 STOP\n";
  for (int line = 20; line < 220; line += 10) {
    source += std::to_string(line) + " REM " + std::string(2000, 'x') + "\n";
  }
  auto with_last = [&](size_t n) {
    return Compile(source + "9000 REM " + std::string(n, 'x') + "\n");
  };
  const size_t short_size = with_last(1).program.size();
  return with_last(1 + size - short_size);
}

TEST(RuntimeFindings, TheTape) {
  // The largest program a 48K loads with LOAD "", and one byte more.
  Compiled c = ProgramOfSize(kMostLoadableBytes);
  ASSERT_EQ(kMostLoadableBytes, c.program.size());
  EXPECT_TRUE(Check(c).empty());
  c = ProgramOfSize(kMostLoadableBytes + 1);
  const std::vector<Finding> findings = Check(c);
  ASSERT_EQ(1u, findings.size());
  EXPECT_EQ(c.origins.size() - 1, findings[0].record);
  EXPECT_EQ(
      "the program reaches 41477 bytes here, more than the 41476 a 48K "
      "Spectrum can LOAD: LOAD \"\" stops with \"4 Out of memory\"",
      findings[0].text);

  // The start line: past the last line nothing runs.
  const std::string lines = "PRINT 1\nPRINT 2\n";
  EXPECT_EQ("", Findings(lines, 20));
  EXPECT_EQ("", Findings(lines, 32768));
  EXPECT_EQ("2:1 0", Findings(lines, 21));
}

TEST(ReportText, CodesAndTexts) {
  EXPECT_EQ("0 OK", ReportText('0'));
  EXPECT_EQ("9 STOP statement", ReportText('9'));
  EXPECT_EQ("A Invalid argument", ReportText('A'));
  EXPECT_EQ("R Tape loading error", ReportText('R'));
  EXPECT_EQ("", ReportText('S'));
  EXPECT_EQ("stops with \"K Invalid colour\"", StopsWith('K'));
}

TEST(HiddenNumberValue, BothForms) {
  const unsigned char small[] = {0x00, 0x00, 0x0A, 0x00, 0x00};
  const unsigned char negative[] = {0x00, 0xFF, 0xFF, 0xFF, 0x00};
  const unsigned char half[] = {0x80, 0x00, 0x00, 0x00, 0x00};
  const unsigned char big[] = {0x91, 0x43, 0x50, 0x00, 0x00};  // 100000
  EXPECT_EQ(10.0, HiddenNumberValue(small));
  EXPECT_EQ(-1.0, HiddenNumberValue(negative));
  EXPECT_EQ(0.5, HiddenNumberValue(half));
  EXPECT_EQ(100000.0, HiddenNumberValue(big));
}

}  // namespace
}  // namespace morla
