// Covers the syntax check: the ROM's line check (REMOVEFP, LINESCAN) on
// bodies encoded from readable text, and CheckProgram's own warnings and how
// they combine, with byte-exact offsets and texts.
#include "check/check.h"

#include <gtest/gtest.h>

#include "check/line_scan.h"
#include "test_util.h"
#include "tokeniser/compile.h"

namespace morla {
namespace {

using test::FromHex;
using test::Hex;

std::string Encode(std::string_view body) {
  RunContext run;
  std::optional<std::string> bytes = GETBLOCK(run, body, 1, false);
  return bytes.value_or("");
}

// "accepted", or "C 3: text" (report, marker in the ROM's view, text).
std::string Verdict(std::string_view body) {
  std::optional<RomFault> fault = LINESCAN(Encode(body));
  if (!fault) return "accepted";
  return std::string(1, fault->report) + " " +
         std::to_string(fault->rom_offset) + ": " + fault->text;
}

TEST(LINESCAN, FollowsTheRom) {
  static const struct {
    const char* body;
    const char* verdict;
  } kCases[] = {
      // Statements, separators and the end of a statement.
      {"PRINT", "accepted"},
      {"PRINT 1:", "accepted"},
      {"1", "C 1: a statement must begin with a keyword"},
      // A name where a statement must begin, after THEN too.
      {"a=5", "C 1: Spectrum BASIC needs LET to assign a value: LET a="},
      {"IF 1 THEN b$ (2 TO 3) = \"x\"",
       "C 4: Spectrum BASIC needs LET to assign a value: LET b$(...)="},
      {"IF a THEN PRINT 1: else PRINT 2",
       "C 7: Spectrum BASIC has no ELSE: give the other case an IF of its own"},
      {"ELSE x=1",
       "C 1: Spectrum BASIC has no ELSE: give the other case an IF of its own"},
      {"PRNT 5",
       "C 1: PRNT is not a keyword, and a statement must begin with one"},
      {"WhileTheLoopGoesOn",
       "C 1: WhileTheLoopGoes... is not a keyword, and a statement must begin "
       "with one"},
      {"CLS 5", "C 1: expected \":\" or the end of the line here"},
      {"LET a 5", "C 3: LET expects \"=\" here"},
      {"LET a$=1", "C 5: a string variable needs a string expression"},
      {"GO TO \"x\"", "C 4: expected a numeric expression after GO TO"},
      {"RUN", "accepted"},
      {"RUN a$", "C 3: expected a numeric expression after RUN"},
      {"IF a THEN 100", "C 4: THEN must be followed by a statement"},
      {"IF a THEN", "accepted"},
      {"IF a PRINT", "C 2: IF expects THEN here"},
      {"FOR ab=1 TO 2", "C 3: FOR needs a single-letter variable"},
      {"FOR a=1 TO \"x\"", "C 8: expected a numeric expression after TO"},
      {"FOR a=1 TO 2 STEP",
       "C 7: expected a number, a string, a variable or a function here"},
      {"NEXT a$", "C 3: NEXT needs a single-letter variable"},
      {"POKE 1", "C 2: expected \",\" and a second number here"},
      {"OPEN #4,\"k\"", "accepted"},
      {"PLOT INK 2;1,1", "accepted"},
      {"PLOT INK 2 a,1", "C 3: expected \";\" or \",\" after the colour item"},
      {"DRAW 1,2,3", "accepted"},
      {"CIRCLE 1,2", "C 4: CIRCLE needs \",\" and a radius here"},
      {"INK \"x\"", "C 4: expected a numeric expression after INK"},
      {"CAT", "accepted"},
      {"FORMAT 1", "C 2: expected a string expression after FORMAT"},
      {"COPY 1", "C 1: expected \":\" or the end of the line here"},
      {"REM PRINT )", "accepted"},
      // Print and input lists.
      {"PRINT AT 1,2;\"x\";TAB 3;INK 2;#2;a,b'", "accepted"},
      {"PRINT a b", "accepted"},  // the long name ab
      {"PRINT 1 a", "C 2: expected \":\" or the end of the line here"},
      {"INPUT \"n\";n;LINE a$''AT 1,2;(\"x\";y)", "accepted"},
      {"INPUT LINE a", "C 3: INPUT LINE needs a string variable"},
      {"INPUT a+1", "C 2: expected \":\" or the end of the line here"},
      {"LIST #3,10", "accepted"},
      {"LIST #3 a", "C 3: expected \":\" or the end of the line here"},
      // Tape statements.
      {"SAVE \"x\" DATA a()", "accepted"},
      {"SAVE \"x\" DATA a(1)",
       "C 7: expected \")\": DATA takes the whole array"},
      {"MERGE \"x\" CODE", "C 4: MERGE takes a program only, not CODE"},
      {"LOAD \"x\" CODE", "accepted"},
      {"SAVE \"x\" CODE",
       "C 5: SAVE ... CODE needs a start address and a length"},
      {"SAVE \"x\" CODE 1", "C 6: SAVE ... CODE needs \",\" and a length here"},
      {"LOAD \"x\" LINE 1", "C 4: only SAVE takes LINE"},
      // DEF FN, read back without the parameter room the ROM would add.
      {"DEF FN f(x,y$)=x", "accepted"},
      {"DEF FN f(xy)=1",
       "C 4: expected \",\" or \")\" after a DEF FN parameter"},
      {"DEF FN f$(x)=x", "C 8: DEF FN f$ needs a string expression"},
      {"DEF FN 1", "C 1: DEF FN needs a single letter as the function's name"},
      // Expressions: types, functions, FN, slices, brackets, priorities.
      {"PRINT 1+",
       "C 3: expected a number, a string, a variable or a function here"},
      {"PRINT (1+2", "C 5: expected \")\" here"},
      {"PRINT \"a\"*2", "C 4: \"*\" does not take a string"},
      {"PRINT \"a\"+2",
       "C 6: the right side of \"+\" must be a string expression"},
      {"PRINT \"a\" AND 2;\"a\"=\"b\"", "accepted"},
      {"PRINT SIN \"a\"", "C 5: SIN needs a numeric argument"},
      {"PRINT LEN 5", "C 3: LEN needs a string argument"},
      {"PRINT USR \"a\"+USR 0;VAL$ \"a$\";STR$ 1", "accepted"},
      {"PRINT CODE a$(2 TO)+LEN a$( TO 3)+LEN a$()(1)", "accepted"},
      {"PRINT a$(1,2 TO 3)", "accepted"},
      {"PRINT a$(1 TO 2,3)", "C 7: expected \")\" after the slice"},
      {"PRINT a(1 TO 2)", "C 4: expected \",\" or \")\" after the subscript"},
      {"PRINT FN f(1,\"a\")+FN g()", "accepted"},
      {"PRINT FN 1", "C 2: FN needs a single letter as the function's name"},
      {"PRINT SCREEN$ 1", "C 2: expected \"(\" after SCREEN$"},
      {"PRINT INKEY$#1;ATTR (1,2);POINT (1,2);PI;RND", "accepted"},
      {"PRINT AT",
       "C 2: expected a number, a string, a variable or a function here"},
      {"PRINT 1(2)", "C 2: expected \":\" or the end of the line here"},
      {"PRINT a(1)(2)",
       "C 7: a numeric array element or a long variable name cannot be "
       "followed by \"(\""},
      {"PRINT (ab(\"x\"))", "C 9: expected \":\" or the end of the line here"},
      {"PRINT (ab)(1)", "C 5: expected \":\" or the end of the line here"},
      // The number reader.
      {"PRINT BIN 1111111111111111", "accepted"},
      {"PRINT BIN 11111111111111111",
       "6 18: number too big: BIN takes at most 16 digits"},
      {"PRINT 1e", "C 3: expected the digits of the exponent here"},
      {"PRINT .", "C 2: expected a digit after \".\""},
      {"PRINT 1E-64",
       "6 6: number too big: the ROM computes 10^64 for an exponent of 64 or "
       "more"},
      {"PRINT 0E128", "6 6: number too big: the exponent is above 127"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.verdict, Verdict(c.body)) << "body: " << c.body;
  }
}

TEST(LINESCAN, CountsStatementsAndSkipsLikeTheRom) {
  std::string many = "PRINT";
  for (int i = 1; i < 127; ++i) many += ":";
  EXPECT_EQ("accepted", Verdict(many));
  EXPECT_EQ("C 128: more than 127 statements in one line", Verdict(many + ":"));
  // Spaces and colour controls with their parameters are passed over; the
  // bytes of a string are not.
  EXPECT_EQ("accepted",
            LINESCAN(FromHex("F5 20 10 33 22 10 22 3B 16 01 02 31 0D"))
                ? "refused"
                : "accepted");
  std::optional<RomFault> fault = LINESCAN(FromHex("F5 22 61 0D"));
  ASSERT_TRUE(fault);
  EXPECT_EQ(3u, fault->rom_offset);
  EXPECT_EQ("the string is not closed", fault->text);
}

// Every construct that waits for an expression inside it, nested deep; a
// line and its nesting share a 48K Spectrum's memory: 6,948 brackets fit
// beside their own 13,905 bytes, 6,949 do not.
TEST(LINESCAN, NestsAsDeepAsTheMemoryHolds) {
  auto nested = [](std::string_view open, std::string_view inner,
                   std::string_view close, int depth) {
    std::string body = "PRINT ";
    for (int i = 0; i < depth; ++i) body += open;
    body += inner;
    for (int i = 0; i < depth; ++i) body += close;
    return body;
  };
  static const struct {
    const char* open;
    const char* close;
  } kForms[] = {
      {"(", ")"},
      {"a(", ")"},
      {"CODE a$(", ")"},
      {"CODE a$(1 TO ", ")"},
      {"FN f(1,", ")"},
      {"ATTR (1,", ")"},
      {"CODE SCREEN$ (", ",1)"},
      {"-(", ")+1"},
      {"CODE \"x\"(", ")"},
  };
  for (const auto& f : kForms) {
    EXPECT_EQ("accepted", Verdict(nested(f.open, "1", f.close, 2000)))
        << f.open;
  }
  EXPECT_EQ("accepted", Verdict(nested("(", "1", ")", 6948)));
  EXPECT_EQ(
      "4 6949: nested too deeply for a Spectrum's memory: the ROM stops with "
      "\"4 Out of memory\"",
      Verdict(nested("(", "1", ")", 6949)));
  // Faults deep inside are found where they stand.
  EXPECT_EQ("C 2002: expected \",\" or \")\" after the subscript",
            Verdict(nested("a(", "1 TO 2", ")", 1000)));
}

TEST(REMOVEFP, RemovesHiddenNumbersAndMapsBack) {
  // PRINT 1+ with the hidden number of 1: the marker (the 0D) is byte 3
  // for the ROM and byte 9 of the stored body.
  EXPECT_EQ("F5 31 2B 0D",
            Hex(REMOVEFP(FromHex("F5 31 0E 00 00 01 00 00 2B 0D"))));
  std::optional<RomFault> fault =
      LINESCAN(FromHex("F5 31 0E 00 00 01 00 00 2B 0D"));
  ASSERT_TRUE(fault);
  EXPECT_EQ(3u, fault->rom_offset);
  EXPECT_EQ(9u, fault->body_offset);
  // The byte right after a removed number is taken without a look, as the
  // ROM's loop does; the scan ends at the first 0D, and one is added if the
  // body has none.
  EXPECT_EQ("0E 31 0D",
            Hex(REMOVEFP(FromHex("0E 01 02 03 04 05 0E 31 0D 32 0D"))));
  EXPECT_EQ("31 0D", Hex(REMOVEFP(FromHex("31"))));
  // Markers on an added 0D, and past a line's 0D (a colour control takes
  // it as its parameter), are counted in the ROM's bytes and stand at the
  // body's end.
  static const struct {
    const char* body;
    size_t rom_offset, body_offset;
  } kMarkers[] = {
      {"F5 31 0E 00 00 01 00 00 2B", 3, 9},
      {"F5 0E 00 00 01 00 00 2B 0E 00", 2, 10},
      {"F5 10 0D 32 0D", 3, 5},
      {"0E 01 02 03 04 05 0E 0E 01 02 03 04 05 10 0D", 4, 15},
  };
  for (const auto& m : kMarkers) {
    fault = LINESCAN(FromHex(m.body));
    ASSERT_TRUE(fault) << m.body;
    EXPECT_EQ(m.rom_offset, fault->rom_offset) << m.body;
    EXPECT_EQ(m.body_offset, fault->body_offset) << m.body;
  }
}

struct Checked {
  std::string program;
  std::vector<LineOrigin> origins;
};

Checked Compile(std::string_view text) {
  RunContext run;
  Checked c;
  c.program = COMPILE(run, text, false, &c.origins).value_or("");
  return c;
}

// One finding per line: "record offset: text".
std::string Findings(std::string_view text, bool with_origins = true) {
  Checked c = Compile(text);
  std::string out;
  std::span<const LineOrigin> origins;
  if (with_origins) origins = c.origins;
  for (const Finding& f : CheckProgram(c.program, WrittenNumbers(origins))) {
    out += std::to_string(f.record) + " " + std::to_string(f.body_offset) +
           ": " + f.text + "\n";
  }
  return out;
}

TEST(CheckProgram, MorlaWarningsAndHowTheyCombine) {
  static const struct {
    const char* source;
    const char* findings;
  } kCases[] = {
      {"10 PRINT 1\n20 PRINT 2\n", ""},
      // The ROM's marker in the stored body, hidden numbers included.
      {"10 PRINT 1+\n",
       "0 9: expected a number, a string, a variable or a function here\n"},
      {"0 PRINT\n10000 STOP\n",
       "0 0: line number 0 is outside 1 to 9999, the numbers the Spectrum's "
       "editor takes\n"
       "1 0: line number 10000 is outside 1 to 9999, the numbers the "
       "Spectrum's editor takes\n"},
      {"20 PRINT\n65546 STOP\n",
       "1 0: line number 65546 is outside 1 to 9999, the numbers the "
       "Spectrum's editor takes; "
       "it is stored as 10\n"
       "1 0: line number 10 is not above 20, the line before: the Spectrum "
       "keeps its lines in "
       "rising order\n"},
      {"20000 STOP\n",
       "0 0: line number 20000 is outside 1 to 9999, the numbers the "
       "Spectrum's editor takes, "
       "which the Spectrum takes as the end of the program\n"},
      {"10 STOP\n10 STOP\n",
       "1 0: line number 10 is not above 10, the line before: the Spectrum "
       "keeps its lines in "
       "rising order\n"},
      {"10 READ y$: DEF FN r(x)=x: IF 1 THEN DEF FN s()=1\n20 DATA \"y\"\n",
       "0 4: DEF FN is not the first statement of its line: its parameters get "
       "no room, and FN "
       "stops with \"Q Parameter error\"\n"
       "0 21: DEF FN is not the first statement of its line: its parameters "
       "get no room, and FN "
       "stops with \"Q Parameter error\"\n"},
      // An "@" reference replaces the ROM's finding at or after it, not one
      // before it; an "@" in a string or REM is text.
      {"10 GO TO @nowhere: PRINT \"@x\": REM @y\n",
       "0 1: no label @nowhere is defined: the reference stays as text\n"},
      {"10 PRINT (: GO TO @away\n",
       "0 2: expected a number, a string, a variable or a function here\n"
       "0 4: no label @away is defined: the reference stays as text\n"},
      {"10 PRINT \"\xC2\xA3 and \xE2\x82\xAC\": REM \xF0\x9F\x98\x80\n",
       "0 2: U+00A3 \"\xC2\xA3\" is stored as the UTF-8 bytes C2 A3, which the "
       "Spectrum shows as "
       "keywords or graphics; //utf8 stores it as the Spectrum's own "
       "character, byte 0x60; 2 more "
       "in this line\n"},
      {"10 REM \xE2\x82\xAC\n",
       "0 1: U+20AC \"\xE2\x82\xAC\" is stored as the UTF-8 bytes E2 82 AC, "
       "which the Spectrum "
       "shows as keywords or graphics; the Spectrum has no such character "
       "(//utf8 stops at it)\n"},
      // The text of a REM is kept as written, so keywords in it give no
      // bytes that read as UTF-8; a string's bytes are told apart from the
      // keyword after it.
      {"10 REM not in\n", ""},
      {"10 REM to \xC2\xA3 and TO\n",
       "0 4: U+00A3 \"\xC2\xA3\" is stored as the UTF-8 bytes C2 A3, which the "
       "Spectrum shows as keywords or graphics; //utf8 stores it as the "
       "Spectrum's own character, byte 0x60\n"},
      {"10 IF a$=\"x\" THEN PRINT \"\xC2\xA3\"\n20 REM to the shop AND\n"
       "30 INPUT a$\n",
       "0 10: U+00A3 \"\xC2\xA3\" is stored as the UTF-8 bytes C2 A3, which "
       "the "
       "Spectrum shows as keywords or graphics; //utf8 stores it as the "
       "Spectrum's own character, byte 0x60\n"},
      // Bytes above 0x7F that are no UTF-8 character are left alone.
      {"10 PRINT \"\x90\x91\xA3\": REM \xC2\n", ""},
      // In the order of their offsets, whatever order they are found in.
      {"0 PRINT \"\xC2\xA3\": DEF FN a(x)=x\n",
       "0 0: line number 0 is outside 1 to 9999, the numbers the Spectrum's "
       "editor takes\n"
       "0 2: U+00A3 \"\xC2\xA3\" is stored as the UTF-8 bytes C2 A3, which the "
       "Spectrum shows as keywords or graphics; //utf8 stores it as the "
       "Spectrum's own character, byte 0x60\n"
       "0 6: DEF FN is not the first statement of its line: its parameters "
       "get no room, and FN stops with \"Q Parameter error\"\n"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.findings, Findings(c.source)) << "source: " << c.source;
  }
}

// The findings of record `record`, without the record's number.
std::string RecordFindings(std::string_view source, size_t record) {
  Checked c = Compile(source);
  std::string out;
  for (const Finding& f : CheckProgram(c.program, WrittenNumbers(c.origins))) {
    if (f.record == record)
      out += std::to_string(f.body_offset) + ": " + f.text + "\n";
  }
  return out;
}

// A line is judged alike after lines the check accepted: lines that differ
// only where the check reads no difference are let through by their shape,
// and those that differ where it does are not.
TEST(CheckProgram, LinesAfterAcceptedOnesAreJudgedAlike) {
  static const struct {
    const char* before;  // accepted lines, before `line`
    const char* line;
  } kCases[] = {
      {"PRINT BIN 101", "PRINT BIN 11111111111111111"},
      {"PRINT BIN 101", "PRINT BIN 1111111111111111"},
      {"PRINT BIN 1 1", "PRINT BIN 1111111111111111 1"},
      {"PRINT BIN 101", "PRINT BIN 102"},
      {"PRINT 1 1", "PRINT 12"},
      {"PRINT 1E5", "PRINT 1E9"},
      {"PRINT 1E-5", "PRINT 1E-20"},
      {"PRINT 1E-5", "PRINT 1E-70"},
      {"PRINT 1E5", "PRINT 1E 70"},
      {"LET e=e-1", "LET e=e-100"},
      {"LET x=x-1", "LET x=x-100"},
      {"LET a$=a$(1 TO 2)", "LET a$=a$(10 TO 20)"},
      {"PRINT \"abc\"", "PRINT \"\xC2\xA3\""},
      {"PRINT \"a\"\"b\"", "PRINT \"\"\"\""},
      {"PRINT \"x\": REM abc", "PRINT \"x\": REM \xE2\x82\xAC"},
      {"REM abc def ghi jkl", "REM abc def ghi jkl \xC2\xA3 and more"},
      {"REM abc AND def", "REM \xC3 AND \xC2\xA3"},
      {"PRINT 1+", "PRINT 1+"},
      {"GO TO 10: DEF FN a(x)=x", "GO TO 10: DEF FN a(x)=x"},
      {"GO TO 10", "GO TO @away"},
      {"PRINT 1: PRINT 2", "PRINT 1: PRINT 2"},
      // Where a kept shape goes on but none ends, or none goes on.
      {"PRINT a+b", "PRINT a+"},
      {"PRINT 1: REM x", "PRINT 1"},
      {"PRINT 1: PRINT 2", "PRINT 1: REM \xC2\xA3"},
      {"PRINT \"a\"", "PRINT \"a\" \"b\""},
      {"PRINT BIN 1+1", "PRINT BIN 1 BIN 1"},
      {"PRINT 1E5+1", "PRINT 1E5 1E5"},
      // The state after a string or a run that BIN or an exponent reads,
      // where kept shapes go on from it.
      {"PRINT BIN 10;BIN 1", "PRINT BIN 111;BIN 11111111111111111"},
      {"PRINT BIN 10;BIN 1", "PRINT BIN 111;BIN 12"},
      {"PRINT 1E5;2E3", "PRINT 3E7;2E99"},
      {"PRINT 1E-5;2E-3", "PRINT 3E-7;2E-99"},
      {"PRINT \"a\";\"b\"", "PRINT \"xyz\";\"\xC2\xA3\""},
      {"PRINT \"a\";\"b\"", "PRINT \"xyz\";\"b\"+"},
  };
  for (const auto& c : kCases) {
    const std::string line = std::string("30 ") + c.line + "\n";
    const std::string before =
        std::string("10 ") + c.before + "\n20 " + c.before + "\n";
    EXPECT_EQ(RecordFindings(line, 0), RecordFindings(before + line, 2))
        << "line: " << c.line << ", after: " << c.before;
  }
}

// A line is found by its shape only where a kept line's shape ends. A line
// given up half way as it is kept (digits after a run and spaces, which no
// shape holds) leaves states behind that end no shape.
TEST(AcceptedShapes, FindsOnlyShapesKeptWhole) {
  const std::string two = std::string("2\x0E\0\0\x02\0\0", 7);
  const std::string print = "\xF5" + two + "+";  // PRINT 2+
  const struct {
    std::string kept, asked;
    bool known;
  } kCases[] = {
      {print + "1 1\r", print + "\r", false},
      {print + "1 1\r", print + "1 1\r", false},
      {print + "1 1\r", print + "1\r", false},
      {print + two + "\r", "\xF5" + two + "+" + two + "\r", true},
      {print + two + "\r", print + "\r", false},
  };
  for (const auto& c : kCases) {
    AcceptedShapes shapes;
    shapes.Add(reinterpret_cast<const std::uint8_t*>(c.kept.data()),
               c.kept.size() - 1);
    EXPECT_EQ(
        c.known,
        shapes.Known(reinterpret_cast<const std::uint8_t*>(c.asked.data()),
                     c.asked.size() - 1))
        << "kept: " << c.kept << ", asked: " << c.asked;
  }
}

TEST(CheckProgram, WithoutOriginsReadsTheStoredNumbers) {
  EXPECT_EQ("", Findings("65546 STOP\n", false));
  EXPECT_EQ("", Findings("", false));
}

}  // namespace
}  // namespace morla
