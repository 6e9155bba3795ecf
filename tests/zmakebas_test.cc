// Covers reading a source written for zmakebas: comments, blank lines and
// joined lines, label mode, the messages, and where each byte came from.
#include "tokeniser/zmakebas.h"

#include <gtest/gtest.h>

#include "test_util.h"

namespace morla {
namespace {

test::Outcome ReadText(std::string_view text) {
  std::optional<LineError> failure;
  const std::optional<ZmakebasSource> source = ReadZmakebas(text, failure);
  return test::OutcomeOf(source ? std::optional(source->text) : std::nullopt,
                         failure);
}

TEST(ReadZmakebas, KeepsOneLineForEverySourceLine) {
  static const struct {
    const char* text;
    const char* read;
  } kCases[] = {
      {"10 print 1", "10 print 1"},
      // Comments (also indented), blank lines and white space lines go.
      {"# title\n10 print 1\n\n  # note\n\t \n20 print 2\n",
       "\n10 print 1\n\n\n\n20 print 2\n"},
      // A backslash at the end joins the next line as it stands, whatever
      // it holds; the joined line leaves a blank line.
      {"10 print 1;\\\n  2\n20 print \"a\\\n  b\"\n",
       "10 print 1;  2\n\n20 print \"a  b\"\n\n"},
      {"10 print 1:\\\n# not a comment\n", "10 print 1:# not a comment\n\n"},
      {"# comment \\\n10 print 1", "\n10 print 1"},
      {"10 print \\\\\\\n1", "10 print \\\\1\n"},
      {"10 print 1\\", "10 print 1"},
      // Any line end: CR LF, LF or CR.
      {"10 print 1\r\n20 print 2 \\\r\n;3\r\n30 stop\r40 stop",
       "10 print 1\n20 print 2 ;3\n\n30 stop\n40 stop"},
      // "@" means nothing where lines have numbers.
      {"10 print \"@x\" \\@y", "10 print \"@x\" \\@y"},
  };
  for (const auto& c : kCases) {
    const test::Outcome read = ReadText(c.text);
    EXPECT_EQ(c.read, read.result) << "text: " << c.text;
    EXPECT_EQ("", read.failure) << "text: " << c.text;
  }
}

TEST(ReadZmakebas, NumbersLinesAndReplacesLabelsInLabelMode) {
  static const struct {
    const char* text;
    const char* read;
  } kCases[] = {
      // The example of zmakebas's manual.
      {"goto @foo\nprint \"not seen\"\n@foo: print \"hello world\"\n",
       "10 goto 14\n12 print \"not seen\"\n14 print \"hello world\"\n"},
      // A label alone on its line names the next program line; so do two
      // in a row, and one after the last line names the line after it.
      {"# c\n@a:\n\n  @b:\nprint 1\ngoto @a:goto @b\n@end:\ngoto @end",
       "\n\n\n\n10 print 1\n12 goto 10:goto 10\n\n14 goto 14"},
      {"goto @end\n@end:", "10 goto 12\n"},
      // In strings too, ended by white space, a colon or the line's end;
      // not in REM text, not after a backslash.
      {"@x: print \"@x \";\"\\@x\"\nprint \"a\":rem @x@x\ngoto\t@x",
       "10 print \"10 \";\"\\@x\"\n12 print \"a\":rem @x@x\n14 goto 10"},
      {"@x: print \\\\@x", "10 print \\\\10"},
      {"@go: print 1:go to @go\nREM @nowhere",
       "10 print 1:go to 10\n12 REM @nowhere"},
      // Names hold any bytes but white space and colons.
      {"@a.b$1: print 1\ngoto @a.b$1", "10 print 1\n12 goto 10"},
      // A definition joined from two lines.
      {"@a\\\n: print 1\ngoto @a", "10 print 1\n\n12 goto 10"},
  };
  for (const auto& c : kCases) {
    const test::Outcome read = ReadText(c.text);
    EXPECT_EQ(c.read, read.result) << "text: " << c.text;
    EXPECT_EQ("", read.failure) << "text: " << c.text;
  }
}

TEST(ReadZmakebas, NamesWhatItCannotReadAndTheLine) {
  static const struct {
    const char* text;
    const char* message;
    size_t column;
  } kCases[] = {
      {"10 print 1\n\n  print 2\n", "Missing line number at line 3", 2},
      {"10 print 1\n@a: print 2\n", "Missing line number at line 2", 0},
      {"print 1\n20 print 2\n", "Unexpected line number at line 2", 0},
      {"print 1\n@a: 20 print 2\n", "Unexpected line number at line 2", 4},
      {"print 1\ngoto @nowhere\n", "Undefined label @nowhere at line 2", 5},
      {"print \"a@b\"\n", "Undefined label @b\" at line 1", 8},
      {"print 1;\\\n@a\n", "Undefined label @a at line 2", 0},
      {"print \"@ \"\n", "Undefined label @ at line 1", 7},
      {"@a: print 1\n@a: print 2\n", "Label @a defined twice at line 2", 0},
      {"@a:\n @a: print 2\n", "Label @a defined twice at line 2", 1},
      {"@a print 1\n", "Bad label definition at line 1", 0},
      {"@: print 1\n", "Bad label definition at line 1", 0},
      {"@a b: print 1\n", "Bad label definition at line 1", 0},
  };
  for (const auto& c : kCases) {
    const test::Outcome read = ReadText(c.text);
    EXPECT_EQ("absent", read.result) << "text: " << c.text;
    EXPECT_EQ(c.message, read.failure) << "text: " << c.text;
    EXPECT_EQ(c.column, read.column) << "text: " << c.text;
  }
}

TEST(ReadZmakebas, TellsWhereEachByteCameFrom) {
  std::optional<LineError> failure;
  const std::optional<ZmakebasSource> read =
      ReadZmakebas("# c\n  @a: goto @a:\\\n  print @a\n@b:\n", failure);
  ASSERT_TRUE(read) << test::Shown(failure);
  ASSERT_EQ("\n10 goto 10:  print 10\n\n\n", read->text);
  EXPECT_EQ((std::vector<ZmakebasLabel>{{"a", 10}, {"b", 12}}), read->labels);
  EXPECT_EQ(12, read->LabelNumber("b"));
  EXPECT_EQ(std::nullopt, read->LabelNumber("c"));
  static const struct {
    size_t at;
    SourcePosition from;
  } kCases[] = {
      {1, {2, 6}},    // the line's number stands for its body
      {4, {2, 6}},    // goto
      {9, {2, 11}},   // the label's number stands for the label
      {11, {2, 13}},  // ":"
      {12, {3, 0}},   // the joined line
      {14, {3, 2}},  {20, {3, 8}},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(c.from, read->Where(c.at)) << "at " << c.at;
}

// The words that zmakebas reads otherwise than the line compiler, given as
// the line compiler reads them: outside strings and REM text, whole words
// only, and not in a label's name.
TEST(ReadZmakebas, GivesZmakebassOwnWordsAsTheCompilerReadsThem) {
  static const struct {
    const char* text;
    const char* read;
  } kCases[] = {
      {"10 randomise: RandomIse 1", "10 RANDOMIZE: RANDOMIZE 1"},
      {"10 print pi;Pi;\"pi\";api", "10 print PI;PI;\"pi\";api"},
      {"10 spectrum: play \"a\"", "10 \\{0xA3}: \\{0xA4} \"a\""},
      {"10 print bin 0x1F;BIN 0X1;bin 0x;bin 101",
       "10 print \\{196}\\{48}\\{120}\\{49}\\{70}\\{14}\\{0}\\{0}\\{31}"
       "\\{0}\\{0};\\{196}\\{48}\\{88}\\{49}\\{14}\\{0}\\{0}\\{1}\\{0}"
       "\\{0};\\{196}\\{48}\\{120}\\{14}\\{0}\\{0}\\{0}\\{0}\\{0};bin "
       "101"},
      {"10 open#4:print\t#4;\"\t\":Close#4",
       "10 open #4:print #4;\"\t\":Close #4"},
      // Not zmakebas's form: left to the line compiler.
      {"10 print bin 0xg", "10 print bin 0xg"},
      {"10 rem randomise pi spectrum", "10 rem randomise pi spectrum"},
      {"10 print spectrum1", "10 print spectrum1"},
      {"@pi: print 1\ngoto @pi", "10 print 1\n12 goto 10"},
  };
  for (const auto& c : kCases) {
    const test::Outcome read = ReadText(c.text);
    EXPECT_EQ(c.read, read.result) << "text: " << c.text;
    EXPECT_EQ("", read.failure) << "text: " << c.text;
  }
}

}  // namespace
}  // namespace morla
