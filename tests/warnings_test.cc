// Covers how a finding of the syntax check is shown: name, line and column,
// the source line as written and the caret under the marker's token, and
// where labels changed the line, a note with the line as compiled.
#include "driver/warnings.h"

#include <gtest/gtest.h>

#include "text/utf8.h"
#include "tokeniser/setlabels.h"

namespace morla {
namespace {

// The warning at `body_offset` of record `record` of `source`, taken
// through the reading stages as a run takes it (`map` false: rendered
// without the text as written).
std::string Render(std::string_view source, size_t record, size_t body_offset,
                   bool utf8, bool map = true,
                   Subject subject = Subject::kBody) {
  SourceMap written(source);
  std::string text(source);
  if (utf8) {
    std::optional<LineError> failure;
    text = SpectrumFromUtf8(source, failure).value_or("");
    written.AddStage(Utf8Stage);
  }
  if (std::optional<std::string> resolved = ResolveLabels(text)) {
    text = std::move(*resolved);
    written.AddLabels();
  }
  RunContext run;
  std::vector<LineOrigin> origins;
  std::optional<std::string> program = COMPILE(run, text, false, &origins);
  if (!program || record >= origins.size()) return "no such record";
  return RenderWarning("a.bas", *program, origins[record],
                       Finding{record, body_offset, "W", subject},
                       map ? &written : nullptr, utf8);
}

TEST(RenderWarning, ColumnOfTheMarkersTokenAndCaretUnderIt) {
  static const struct {
    const char* source;  // labels are resolved first
    size_t record;
    size_t body_offset;
    const char* shown;
  } kCases[] = {
      // PRINT at 0, 1 at 1 (its hidden number 2 to 7), "+" at 8, 0x0D at 9.
      {"10 PRINT 1+", 0, 8,
       "a.bas:1:11: warning: W\n10 PRINT 1+\n          ^\n"},
      // Inside a hidden number: the number's first digit.
      {"10 PRINT 12+", 0, 5,
       "a.bas:1:10: warning: W\n10 PRINT 12+\n         ^\n"},
      // Inside a string or the text of a REM, stored as written: the byte
      // itself.
      {"10 PRINT \"abc\"", 0, 3,
       "a.bas:1:12: warning: W\n10 PRINT \"abc\"\n           ^\n"},
      {"10 REM  a b", 0, 4,
       "a.bas:1:11: warning: W\n10 REM  a b\n          ^\n"},
      {"10 PRINT 1+", 0, 0, "a.bas:1:4: warning: W\n10 PRINT 1+\n   ^\n"},
      // On the final 0x0D: just past the body, trailing spaces left aside.
      {"10 PRINT 1+", 0, 9,
       "a.bas:1:12: warning: W\n10 PRINT 1+\n           ^\n"},
      {"  PRINT 1+   ", 0, 9,
       "a.bas:1:11: warning: W\n  PRINT 1+   \n          ^\n"},
      // Tabs of the line stay tabs in the caret line.
      // (The lexer keeps a tab as a byte of the body.)
      {"\t10 PRINT\ta;\t\"x\"", 0, 5,
       "a.bas:1:14: warning: W\n\t10 PRINT\ta;\t\"x\"\n\t        \t  \t^\n"},
      // The second record, counted by source lines (blank and label lines
      // included); the line and column are those of the line as written,
      // and a note shows it as compiled.
      {"10 STOP\n\n@here\nPRINT 1: GO TO @here: PRINT )", 1, 20,
       "a.bas:4:29: warning: W\nPRINT 1: GO TO @here: PRINT )\n"
       "                            ^\n"
       "a.bas:4:29: note: with labels replaced: PRINT 1: GO TO 20: PRINT )\n"},
      // At a number put in for a label: the reference.
      {"@a_long_label\r\nGO TO @a_long_label+", 0, 7,
       "a.bas:2:7: warning: W\nGO TO @a_long_label+\n      ^\n"
       "a.bas:2:7: note: with labels replaced: GO TO 10+\n"},
      // A line the labels leave alone gets no note.
      {"@x\r\nPRINT )\r\nGO TO @x", 0, 1,
       "a.bas:2:7: warning: W\nPRINT )\n      ^\n"},
      // One space for each UTF-8 character before the marker; the column
      // counts bytes.
      {"PRINT \"£5\"+", 0, 6,
       "a.bas:1:12: warning: W\nPRINT \"£5\"+\n          ^\n"},
      // DEF FN's parameter placeholder belongs to the token before it.
      {"DEF FN f(x)=x", 0, 5,
       "a.bas:1:10: warning: W\nDEF FN f(x)=x\n         ^\n"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.shown, Render(c.source, c.record, c.body_offset, false))
        << "source: " << c.source << ", offset " << c.body_offset;
  }
}

// With //utf8 the line is shown, and its column counted, as typed.
TEST(RenderWarning, Utf8SourceShownAsTyped) {
  static const struct {
    const char* source;  // as typed
    size_t body_offset;  // of the "+"
    const char* shown;
  } kCases[] = {
      {"PRINT \"£5▀\"↑2+", 14,
       "a.bas:1:19: warning: W\nPRINT \"£5▀\"↑2+\n             ^\n"},
      {"PRINT \"©█▝\"+", 6,
       "a.bas:1:17: warning: W\nPRINT \"©█▝\"+\n           ^\n"},
      // Labels after //utf8: the label's own characters are counted too.
      {"@£\nPRINT \"©\": GO TO @£+", 14,
       "a.bas:2:22: warning: W\nPRINT \"©\": GO TO @£+\n                   ^\n"
       "a.bas:2:22: note: with labels replaced: PRINT \"©\": GO TO 10+\n"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.shown, Render(c.source, 0, c.body_offset, true)) << c.source;
  }
}

// A line number points at itself where it was written (a line without one
// at its first token), and a reference that no label took is named as it
// was written: the body keeps none of its spaces.
TEST(RenderWarning, LineNumbersAndReferencesAsWritten) {
  static const struct {
    const char* source;
    size_t body_offset;
    Subject subject;
    const char* head;  // the warning's first line
  } kCases[] = {
      {"  10000 PRINT 1", 0, Subject::kLineNumber, "a.bas:1:3: warning: W\n"},
      {"\t7\tPRINT 1", 0, Subject::kLineNumber, "a.bas:1:2: warning: W\n"},
      {"  PRINT 1", 0, Subject::kLineNumber, "a.bas:1:3: warning: W\n"},
      {"PRINT @x @x", 1, Subject::kLabelReference,
       "a.bas:1:7: warning: no label @x is defined: the reference stays as "
       "text\n"},
      {"PRINT @x @x", 3, Subject::kLabelReference,
       "a.bas:1:10: warning: no label @x is defined: the reference stays as "
       "text\n"},
      {"PRINT \"a\";@a+@b:@c", 5, Subject::kLabelReference,
       "a.bas:1:11: warning: no label @a+@b is defined: the reference stays "
       "as text\n"},
  };
  for (const auto& c : kCases) {
    const std::string shown =
        Render(c.source, 0, c.body_offset, false, true, c.subject);
    EXPECT_EQ(c.head, shown.substr(0, shown.find('\n') + 1)) << c.source;
  }
}

// Without the text as written, the line as compiled stands in, with //utf8
// the Spectrum's own characters as typed, but for "↑", shown as "^".
TEST(RenderWarning, WithoutTheTextAsWrittenTheCompiledLine) {
  EXPECT_EQ("a.bas:1:17: warning: W\nPRINT \"£5▀\"^2+\n             ^\n",
            Render("PRINT \"£5▀\"↑2+", 0, 14, true, false));
  EXPECT_EQ("a.bas:2:17: warning: W\nGO TO 10: PRINT )\n                ^\n",
            Render("@x\nGO TO @x: PRINT )", 0, 11, false, false));
}

}  // namespace
}  // namespace morla
