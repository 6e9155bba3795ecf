// Covers how a finding of the syntax check is shown: name, line and column,
// the source line as compiled and the caret under the marker's token.
#include "driver/warnings.h"

#include <gtest/gtest.h>

#include "tokeniser/setlabels.h"

namespace morla {
namespace {

std::string Render(std::string_view source, size_t record, size_t body_offset,
                   bool utf8) {
  const std::string resolved = SETLABELS(std::string(source));
  RunContext run;
  std::vector<LineOrigin> origins;
  std::optional<std::string> program = COMPILE(run, resolved, false, &origins);
  if (!program || record >= origins.size()) return "no such record";
  return RenderWarning("a.bas", *program, origins[record],
                       Finding{record, body_offset, "W"}, utf8);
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
      // included); the line and column are those of the line as resolved.
      {"10 STOP\n\n@here\nPRINT 1: GO TO @here: PRINT )", 1, 20,
       "a.bas:4:26: warning: W\nPRINT 1: GO TO 20: PRINT )\n"
       "                         ^\n"},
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

// With //utf8 the line holds the Spectrum's bytes (£ is 0x60, ▀ 0x83); it is
// shown, and its column counted, as typed, but for "↑", shown as "^".
TEST(RenderWarning, Utf8SourceShownAsTyped) {
  static const struct {
    const char* source;  // the bytes //utf8 made of the typed line
    size_t body_offset;  // of the "+"
    const char* shown;
  } kCases[] = {
      {"PRINT \"`5\x83\"^2+", 14,
       "a.bas:1:17: warning: W\nPRINT \"£5▀\"^2+\n             ^\n"},
      {"PRINT \"\x7F\x8F\x81\"+", 6,
       "a.bas:1:17: warning: W\nPRINT \"©█▝\"+\n           ^\n"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.shown, Render(c.source, 0, c.body_offset, true)) << c.source;
  }
}

}  // namespace
}  // namespace morla
