// Covers finding a compiled line in the source as written: the reading
// stages done again on one line give the line the run compiled, and each
// byte of it points back to where it was written.
#include "driver/source_map.h"

#include <gtest/gtest.h>

#include <random>

#include "text/bytes.h"
#include "text/utf8.h"

namespace morla {
namespace {

// For each byte of `compiled` line `line_index` of `written`, the column it
// came from, as "0 1 2 ...", after the run's stages; "none" when not found.
std::string Columns(std::string_view written, bool utf8,
                    std::int64_t line_index) {
  SourceMap map(written);
  std::string text(written);
  if (utf8) {
    std::optional<LineError> failure;
    text = SpectrumFromUtf8(written, failure).value_or("");
    map.AddStage(Utf8Stage);
  }
  if (std::optional<std::string> resolved = ResolveLabels(text)) {
    text = std::move(*resolved);
    map.AddLabels();
  }
  const std::vector<std::string_view> lines = SplitLines(text);
  const size_t k = static_cast<size_t>(line_index - 1);
  const std::optional<WrittenLine> found =
      map.Find(line_index, k < lines.size() ? lines[k] : "");
  if (!found) return "none";
  std::string columns;
  for (size_t column : found->column) {
    columns += (columns.empty() ? "" : " ") + std::to_string(column);
  }
  return columns;
}

TEST(SourceMap, EachCompiledByteFromItsWrittenColumn) {
  static const struct {
    const char* written;
    bool utf8;
    std::int64_t line;
    const char* columns;  // for each compiled byte and the end
  } kCases[] = {
      {"PRINT 1", false, 1, "0 1 2 3 4 5 6 7"},
      // A number put in for a label: its space from the space, its digits
      // from the "@".
      {"@ab\nGO @ab+1", false, 2, "0 1 2 3 3 6 7 8"},
      {"@ab\r\n\r\nGO @ab @ab", false, 3, "0 1 2 3 3 6 7 7 10"},
      // A label inside a longer word is still replaced; an undefined one
      // stays.
      {"@a\rGO @ab @z", false, 2, "0 1 2 3 3 5 6 7 8 9"},
      // //utf8: a character of several bytes is one byte.
      {"P \"£\"+", true, 1, "0 1 2 3 5 6 7"},
      {"PRINT \"ab£cd\"", true, 1, "0 1 2 3 4 5 6 7 8 9 11 12 13 14"},
      {"@£\nGO @£+", true, 2, "0 1 2 3 3 6 7"},
      // A line the stages do not give is not found.
      {"PRINT 1", false, 2, "none"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.columns, Columns(c.written, c.utf8, c.line))
        << "written: " << c.written;
  }
}

// On random sources every line of the resolved text is found in the written
// one, at the same place among the lines, with columns that never go back:
// the labels that stand in a line give it as the resolver did.
TEST(SourceMap, AgreesWithTheResolverOnRandomSources) {
  static const char* const kPieces[] = {
      "@a", "@ab", "@b", "@",  "@a @b", "@x 2", "@z @y", "@z 10",
      " ",  " ",   "  ", "1",  "x",     "\r\n", "\n",    "\r",
      "\t", "GO ", "@z", "@y", " @z",   " 10"};
  std::mt19937 random(20261216);
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    const int pieces = 1 + static_cast<int>(random() % 40);
    for (int i = 0; i < pieces; ++i) {
      text += kPieces[random() % std::size(kPieces)];
    }
    // Every other text with many more labels than references, of which
    // only those that a reference can name are kept.
    for (int i = 0; round % 2 == 1 && i < 300; ++i)
      text += std::string("\n@") + "azyx"[random() % 4] +
              (random() % 2 == 0 ? " 1" : "1") + std::to_string(random() % 50);
    const std::string resolved = SETLABELS(text);
    SourceMap map(text);
    map.AddLabels();
    const std::vector<std::string_view> written = SplitLines(text);
    const std::vector<std::string_view> lines = SplitLines(resolved);
    ASSERT_EQ(written.size(), lines.size()) << "text: " << text;
    // Backwards too: the map goes back to the first line when asked.
    for (size_t k : {lines.size() - 1, size_t{0}, lines.size() / 2}) {
      const std::int64_t index = static_cast<std::int64_t>(k + 1);
      const std::optional<WrittenLine> found = map.Find(index, lines[k]);
      ASSERT_TRUE(found) << "text: " << text << ", line " << index;
      EXPECT_EQ(written[k], found->text);
      ASSERT_EQ(lines[k].size() + 1, found->column.size());
      EXPECT_TRUE(std::is_sorted(found->column.begin(), found->column.end()));
      EXPECT_EQ(written[k].size(), found->column.back());
      EXPECT_EQ(lines[k] != written[k], found->relabelled);
    }
  }
}

// A line compiled from the written text itself is found at once, as a view
// into it: the same as the line read again and compared, for every line cut
// at LF, CR, CRLF, blank or last; a view cut before its line ends (the
// text's end split off) is found by neither.
TEST(SourceMap, AViewIntoTheWrittenTextIsThatLine) {
  static const char* const kTexts[] = {"PRINT 1", "10 PRINT 1\n20 STOP\n",
                                       "a\r\n\r\nb\rc\n\nd", "\n\n  x\r",
                                       "\r\n"};
  auto shown = [](const std::optional<WrittenLine>& found,
                  std::string_view line) {
    if (!found) return std::string("none");
    std::string out(found->text);
    for (size_t k = 0; k <= line.size(); ++k)
      out += " " + std::to_string(found->Column(k));
    return out + (found->relabelled ? " relabelled" : "") +
           (found->line.empty() ? "" : " joined");
  };
  for (std::string_view text : kTexts) {
    const std::vector<std::string_view> lines = SplitLines(text);
    for (size_t k = 0; k < lines.size(); ++k) {
      const auto index = static_cast<std::int64_t>(k + 1);
      SourceMap by_view(text);
      SourceMap by_copy(text);
      const std::string copy(lines[k]);
      const std::optional<WrittenLine> found = by_view.Find(index, lines[k]);
      ASSERT_TRUE(found) << text;
      EXPECT_EQ(lines[k].data(), found->text.data());
      EXPECT_EQ(shown(by_copy.Find(index, copy), copy), shown(found, lines[k]))
          << text << " line " << index;
      if (!lines[k].empty()) {
        const std::string_view cut = lines[k].substr(0, lines[k].size() - 1);
        EXPECT_EQ("none", shown(by_view.Find(index, cut), cut)) << text;
      }
    }
  }
}

}  // namespace
}  // namespace morla
