// Covers the label resolver: the resolved texts of typical and odd sources,
// and agreement with plain one-label-after-another replacement on random ones.
#include "tokeniser/setlabels.h"

#include <gtest/gtest.h>

#include <random>

namespace morla {
namespace {

// Replaces label after label over the whole text, the slow obvious way.
std::string ResolveOneByOne(std::string_view text) {
  std::string current(text);
  for (const Label& label : SortedLabels(text)) {
    std::string pattern = " " + std::string(label.text);
    std::string replacement = " " + std::to_string(label.number);
    std::string next;
    size_t from = 0;
    for (size_t at = current.find(pattern); at != std::string::npos;
         at = current.find(pattern, from)) {
      next += current.substr(from, at - from) + replacement;
      from = at + pattern.size();
    }
    current = next + current.substr(from);
  }
  return current;
}

TEST(SETLABELS, ResolvedTexts) {
  static const struct {
    const char* text;
    const char* resolved;
  } kCases[] = {
      {"10 PRINT \"HI\"\r\n", "10 PRINT \"HI\"\r\n"},
      {"@start\r\nPRINT \"A\"\r\n@loop\r\nGOTO @loop\r\nGOTO @start",
       "@start\r\nPRINT \"A\"\r\n@loop\r\nGOTO 20\r\nGOTO 10"},
      // Consecutive definitions share a number; one after the last line
      // takes the next step.
      {"PRINT\r\n@a\r\n@b\r\nGOTO @a\r\nGOTO @b\r\n@end\r\nGOTO @end",
       "PRINT\r\n@a\r\n@b\r\nGOTO 20\r\nGOTO 20\r\n@end\r\nGOTO 40"},
      // Blank lines do not count; LF line ends count like CR LF.
      {"PRINT\n\n  \n@a\nGOTO @a", "PRINT\n\n  \n@a\nGOTO 20"},
      // So do lone CRs: the label text ends before one.
      {"PRINT\r\r@a\rGOTO @a\r", "PRINT\r\r@a\rGOTO 20\r"},
      {"100 PRINT 1\r\n@x\r\nGOTO @x", "100 PRINT 1\r\n@x\r\nGOTO 20"},
      // Only a space right before the "@" makes a reference.
      {"@l\r\nGOTO\t@l\r\nPRINT (@l)\r\nGOTO @l",
       "@l\r\nGOTO\t@l\r\nPRINT (@l)\r\nGOTO 10"},
      {"PRINT\r\n@loop\r\nGOTO @loop2", "PRINT\r\n@loop\r\nGOTO 202"},
      {"PRINT\r\n@loop\r\nPRINT \" @loop\": REM to @loop",
       "PRINT\r\n@loop\r\nPRINT \" 20\": REM to 20"},
      {"@Loop\r\nPRINT\r\n@loop\r\nGOTO @Loop: GOTO @loop",
       "@Loop\r\nPRINT\r\n@loop\r\nGOTO 10: GOTO 20"},
      // A label that is a prefix of another one does not spoil it.
      {"@a\r\nPRINT\r\n@ab\r\nGOTO @ab: GOTO @a",
       "@a\r\nPRINT\r\n@ab\r\nGOTO 20: GOTO 10"},
      {"@a\r\nPRINT\r\n@a\r\nGOTO @a", "@a\r\nPRINT\r\n@a\r\nGOTO 10"},
      {"GOTO @nowhere", "GOTO @nowhere"},
      // Indented by spaces, a definition is itself a reference; by a tab, not.
      {"PRINT\r\n  @loop\r\nGOTO @loop", "PRINT\r\n  20\r\nGOTO 20"},
      {"PRINT\r\n\t@loop\r\nGOTO @loop", "PRINT\r\n\t@loop\r\nGOTO 20"},
      // A trailing tab belongs to the label text.
      {"@loop\t\r\nGOTO @loop\r\nGOTO @loop\t",
       "@loop\t\r\nGOTO @loop\r\nGOTO 10"},
      // A lone "@" comes last and takes every remaining space and "@".
      {"@x\r\nPRINT\r\n@\r\nGOTO @x\r\nGOTO @nowhere",
       "@x\r\nPRINT\r\n@\r\nGOTO 10\r\nGOTO 20nowhere"},
      // A label with a comment is matched only by the whole of it.
      {"@loop ; main\r\nGOTO @loop ; main\r\nGOTO @loop",
       "@loop ; main\r\nGOTO 10\r\nGOTO @loop"},
      // An earlier label of the same length writes " 20", which completes a
      // reference to the later label "@x 20".
      {"PRINT\r\n@loop\r\nPRINT\r\n@x 20\r\nGOTO @x @loop",
       "PRINT\r\n@loop\r\nPRINT\r\n@x 20\r\nGOTO 30"},
      // A spaced label reaches across two " @" and goes first, being longer;
      // a shorter label then rewrites what is left, definitions included.
      {"PRINT\r\n@a @b\r\nGOTO @a @b @a @bc", "PRINT\r\n@a @b\r\nGOTO 20 20c"},
      {"PRINT\r\n@b\r\n@a @b 2\r\nGOTO @a @b @b0",
       "PRINT\r\n@b\r\n@a 20 2\r\nGOTO @a 20 200"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.resolved, SETLABELS(c.text)) << "text: " << c.text;
    EXPECT_EQ(c.resolved, ResolveOneByOne(c.text)) << "text: " << c.text;
  }
}

TEST(SETLABELS, AgreesWithOneByOneReplacementOnRandomSources) {
  static const char* const kPieces[] = {
      "@a", "@ab", "@b", "@", "@a @b", "@x 2", "@a 1", " ",  " ",     " ",
      "  ", "0",   "1",  "2", "x",     "\r\n", "\n",   "\t", "GOTO ", "PRINT"};
  std::mt19937 random(20261215);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    int pieces = 1 + static_cast<int>(random() % 40);
    for (int i = 0; i < pieces; ++i)
      text += kPieces[random() % std::size(kPieces)];
    ASSERT_EQ(ResolveOneByOne(text), SETLABELS(text)) << "text: " << text;
    // Every label that reaches past a word searched over the whole text.
    ASSERT_EQ(ResolveOneByOne(text), SETLABELS(text, 0)) << "text: " << text;
  }
}

// Labels that reach past a word: into the next reference, and into numbers
// that earlier labels wrote, one run of identical definitions after another.
TEST(SETLABELS, AgreesWithOneByOneReplacementWhereLabelsReachPastAWord) {
  EXPECT_EQ("@z @y\n@z 10\n@z 10\n@z 10\nPRINT 10 x",
            SETLABELS("@z @y\n@z 10\n@z 10\n@z 10\nPRINT @z @z @z @y x"));
  static const char* const kPieces[] = {
      "@z 10", "@z @y", "@z", "@y", " @z", " @y", " 10", "@z 1", "@ ",
      "@a ",   "1 @b",  "@b", " ",  " ",   "\n",  "\n",  "x",    "@z 10 @b"};
  std::mt19937 random(8);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    int pieces = 1 + static_cast<int>(random() % 50);
    for (int i = 0; i < pieces; ++i)
      text += kPieces[random() % std::size(kPieces)];
    ASSERT_EQ(ResolveOneByOne(text), SETLABELS(text)) << "text: " << text;
    ASSERT_EQ(ResolveOneByOne(text), SETLABELS(text, 0)) << "text: " << text;
  }
}

// A reference at every other byte under labels of spaces and "@": the whole
// line, which defines a label itself, and shorter runs of " @" that fit it
// again and again, or fall one short.
TEST(SETLABELS, AgreesWithOneByOneReplacementOnRunsOfReferences) {
  auto ats = [](int n) {
    std::string run;
    for (int i = 0; i < n; ++i) run += " @";
    return run;
  };
  const std::string cases[] = {
      "@q\n" + ats(6000),
      "@q\n@ @ @\n" + ats(6001) + " @q",
      "@ @ @ @ x\n@" + ats(2) + "\nPRINT" + ats(6000) + " x\n" + ats(5),
      "@q\n" + ats(5000) + "\n" + ats(5000) + "@\n" + ats(5000),
      "@z @y\n@z 10\n@ @z\nPRINT" + ats(5000) + " @z @z @y",
      // More heavy labels than are searched for over the whole text.
      [&] {
        std::string text;
        for (int i = 0; i < 40; ++i)
          text.append("@")
              .append(ats(i % 7))
              .append(" x" + std::to_string(i % 20) + "\n");
        for (int i = 0; i < 40; ++i)
          text += ats(3 * i % 11) + " x" + std::to_string(i % 23);
        return text + "\n" + ats(6000);
      }(),
  };
  for (const std::string& text : cases) {
    const std::string want = ResolveOneByOne(text);
    EXPECT_EQ(want, SETLABELS(text)) << "text: " << text.substr(0, 40);
    EXPECT_EQ(want, SETLABELS(text, 0)) << "text: " << text.substr(0, 40);
  }
}

// Families of labels that reach past a word, as hostile sources build them:
// many labels sharing a first word, referenced by lines that begin them and
// go on otherwise; a label that only a number written before it completes.
TEST(SETLABELS, AgreesWithOneByOneReplacementOnFamiliesOfSpacedLabels) {
  auto family = [](int n, auto define, auto refer) {
    std::string text;
    for (int i = 0; i < n; ++i) text += define(std::to_string(i)) + "\n";
    for (int i = 0; i < n; ++i) text += refer(std::to_string(i)) + "\n";
    return text;
  };
  using S = const std::string&;
  const std::string cases[] = {
      family(
          300, [](S i) { return "@s @s" + i; },
          [](S) { return std::string("GO TO @s @s"); }),
      family(
          300, [](S i) { return "@s @s" + i + " @s"; },
          [](S i) { return "GO TO @s @s @s" + i; }),
      family(
          300, [](S i) { return "@s @t @u" + i; },
          [](S i) { return "GO TO @s @t @u" + i; }),
      "@yyyyyyyyy\n" +
          family(
              300, [](S i) { return "@z 1" + i; },
              [](S) { return std::string("GO TO @z @yyyyyyyyy"); }),
      // Some of them do match, and what they write completes others.
      family(
          200, [](S i) { return "@s @s" + i + " @s"; },
          [](S i) { return "GO TO @s @s" + i + " @s @s @s1 @s"; }),
  };
  for (const std::string& text : cases) {
    const std::string want = ResolveOneByOne(text);
    EXPECT_EQ(want, SETLABELS(text)) << "text: " << text.substr(0, 40);
    EXPECT_EQ(want, ResolveLabels(text).value_or(text))
        << "text: " << text.substr(0, 40);
    std::string in_place = text;
    ResolveLabelsInPlace(in_place);
    EXPECT_EQ(want, in_place) << "text: " << text.substr(0, 40);
  }
}

// Many labels and few references: only the labels that a reference can
// name are kept, those that begin its word or that its word and a space
// begin. Spare labels share their first bytes and words with the references.
TEST(SETLABELS, AgreesWithOneByOneReplacementWhereLabelsOutnumberReferences) {
  static const char* const kPieces[] = {
      "@z 10", "@z @y", "@z", "@y", " @z", " @y", " 10", "@z 1",    " @a 1",
      "@a ",   "1 @b",  "@b", " ",  "\n",  "\n",  "x",   "@z 10 @b"};
  static const char* const kSpare[] = {"@a 1", "@z 1", "@b", "@y 1", "@z 10 x"};
  // The longest label is two bytes longer than a word, and a number written
  // before completes it.
  std::string spares;
  for (int i = 10; i < 50; ++i) spares += "@c" + std::to_string(i) + "\n";
  EXPECT_EQ("PRINT\n@bbb\n@z 2\n" + spares + "GO TO 200\n",
            SETLABELS("PRINT\n@bbb\n@z 2\n" + spares + "GO TO @z @bbb\n"));
  std::mt19937 random(2312);
  for (int round = 0; round < 600; ++round) {
    auto spare = [&](int n) {
      std::string text;
      for (int i = 0; i < n; ++i)
        text += kSpare[random() % std::size(kSpare)] +
                std::to_string(random() % 300) + "\n";
      return text;
    };
    std::string text = spare(300);
    const int pieces = 1 + static_cast<int>(random() % 12);
    for (int i = 0; i < pieces; ++i)
      text += kPieces[random() % std::size(kPieces)];
    text += "\n" + spare(300);
    const std::string want = ResolveOneByOne(text);
    ASSERT_EQ(want, SETLABELS(text)) << "text: " << text;
    ASSERT_EQ(want, SETLABELS(text, 0)) << "text: " << text;
  }
}

// Line numbers of one to seven digits, each label referenced again and
// again, with labels of both kinds: sorted by counting lengths (many short
// ones) and by comparing them (one long one).
TEST(SETLABELS, AgreesWithOneByOneReplacementOverLongSources) {
  for (const bool long_label : {false, true}) {
    std::string text;
    std::mt19937 random(1234);
    std::vector<std::string> labels;
    for (int i = 0; i < 300; ++i) {
      labels.push_back("@k" + std::to_string(i) +
                       (long_label && i == 7 ? std::string(400, 'x') : ""));
      text += labels.back() + "\n";
      const int lines = i < 100 ? 1 : 1 + static_cast<int>(random() % 1400);
      for (int j = 0; j < lines; ++j) text += "P\n";
    }
    for (int i = 0; i < 3000; ++i)
      text += "GO TO " + labels[random() % labels.size()] + "\n";
    EXPECT_EQ(ResolveOneByOne(text), SETLABELS(text)) << long_label;
  }
}

// The table keeps a length for each run of labels of one length: labels of
// many lengths, several runs in each block of entries, some lengths defined
// once and some many times.
TEST(SETLABELS, AgreesWithOneByOneReplacementOverLabelsOfManyLengths) {
  std::mt19937 random(55);
  std::vector<std::string> labels;
  std::string text;
  for (int i = 0; i < 200; ++i) {
    const size_t size = 1 + random() % (i % 2 == 0 ? 60 : 4);
    labels.push_back("@" +
                     std::string(size, static_cast<char>('a' + random() % 3)));
    text += labels.back() + "\nP\n";
  }
  for (int i = 0; i < 2000; ++i)
    text += "GO TO " + labels[random() % labels.size()] +
            (random() % 4 == 0 ? "b" : "") + "\n";
  EXPECT_EQ(ResolveOneByOne(text), SETLABELS(text));
}

// A label's number comes from where it is defined: while the numbers change
// seldom, from the places where they change; where they change at nearly
// every definition, as here after the first thousand, from each label's own.
// Texts defined again, next to each other and apart.
TEST(SETLABELS, AgreesWithOneByOneReplacementWhereNumbersChangeOften) {
  std::mt19937 random(77);
  std::string text;
  for (int i = 0; i < 6000; ++i) {
    const std::string label = "@k" + std::to_string(i % 4500);
    text += label + "\n";
    if (i % 7 == 0) text += label + "\n";
    if (i >= 1000) text += "P\n";
  }
  for (int i = 0; i < 3000; ++i)
    text += "GO TO @k" + std::to_string(random() % 4600) + "\n";
  EXPECT_EQ(ResolveOneByOne(text), SETLABELS(text));
  EXPECT_EQ(ResolveOneByOne(text), ResolveLabels(text).value_or(""));
}

// So many labels that the set of their texts is filled to three quarters:
// each reference still finds its own.
TEST(SETLABELS, ResolvesHalfAMillionDistinctLabels) {
  const int n = 530000;
  std::string text, want;
  for (int i = 0; i < n; ++i) text += "@a " + std::to_string(i) + "\n";
  want = text;
  for (int i = 0; i < n; ++i) {
    text += "GO TO @a " + std::to_string(n - 1 - i) + "\n";
    want += "GO TO 10\n";
  }
  text += "@b\nGO TO @b @a 7\n";
  // Defined after every GO TO line.
  want += "@b\nGO TO " + std::to_string(10 + 10 * n) + " 10\n";
  EXPECT_TRUE(want == SETLABELS(text));
}

}  // namespace
}  // namespace morla
