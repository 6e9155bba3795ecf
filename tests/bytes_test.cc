// Covers the shared byte-string helpers at their defined corners.
#include "text/bytes.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <limits>

#include "text/byte_buffer.h"
#include "text/byte_sink.h"

namespace morla {
namespace {

std::string Pieces(std::string_view text) {
  std::string shown;
  for (std::string_view piece : SplitLines(text)) {
    shown += "[" + std::string(piece) + "]";
  }
  return shown;
}

TEST(SplitLines, CutsAtCrLfLoneLfAndLoneCr) {
  static const struct {
    const char* text;
    const char* pieces;
  } kCases[] = {
      {"", "[]"},
      {"abc", "[abc]"},
      {"a\r\nb", "[a][b]"},
      {"a\r\n", "[a][]"},
      {"a\r\n\r\nb", "[a][][b]"},
      {"a\nb\n", "[a][b][]"},  // LF-only line ends
      {"a\rb", "[a][b]"},      // CR-only line ends
      {"a\r\r\nb", "[a][][b]"},
      {"a\n\r\nb", "[a][][b]"},
      {"a\n\rb", "[a][][b]"},  // LF then CR is two line ends
      {"\n", "[][]"},
      {"\r", "[][]"},
      {"x\"\r\n\"y", "[x\"][\"y]"},  // quotes have no effect
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.pieces, Pieces(c.text)) << "text: " << c.text;
  }
}

TEST(Trim, DropsTrailingSpacesOnlyThenLeadingWhiteSpace) {
  static const struct {
    const char* text;
    const char* trimmed;
  } kCases[] = {
      {"", ""},           {"   ", ""},        {" \t\r\n x  ", "x"},
      {"x\t", "x\t"},     {"x \t  ", "x \t"}, {"\t x\r", "x\r"},
      {" \t x\t", "x\t"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.trimmed, Trim(c.text)) << "text: [" << c.text << "]";
  }
}

TEST(Classes, BlankAndLedClassesLookAtBytesAsDefined) {
  EXPECT_TRUE(IsBlank(""));
  EXPECT_TRUE(IsBlank(" \t\r\n"));
  EXPECT_FALSE(IsBlank("\f"));
  EXPECT_FALSE(IsBlank(std::string_view("\0", 1)));
  EXPECT_TRUE(IsDigitLed("1x"));
  EXPECT_FALSE(IsDigitLed(""));
  EXPECT_TRUE(IsLetterLed("z9"));
  EXPECT_FALSE(IsLetterLed("_a"));
  EXPECT_FALSE(IsAlnumLed("\xC1"));
  EXPECT_TRUE(PrefixEqual("abc", ""));
  EXPECT_TRUE(PrefixEqual("", ""));
  EXPECT_FALSE(PrefixEqual("", "a"));
  EXPECT_FALSE(PrefixEqual("Abc", "a"));
  EXPECT_FALSE(Contains("abc", ""));
  EXPECT_TRUE(Contains("abc", "bc"));
  EXPECT_EQ("A1_Z\xE9{", UpperCase("a1_z\xE9{"));
  EXPECT_EQ("-120", IntegerText(-120));
  EXPECT_EQ("7", IntegerText(7));
}

TEST(ByteFromNumber, CutsTowardZeroAndKeepsLowBits) {
  static const struct {
    double x;
    int byte;
  } kCases[] = {
      {10, 0x0A},
      {10.7, 0x0A},
      {256, 0x00},
      {300, 0x2C},
      {-1, 0xFF},
      {-1.5, 0xFF},
      {-256, 0x00},
      {0x1p80 + 0x1p70, 0x00},
      {1e300, 0x00},
      {4294967551.0, 0xFF},
      {std::numeric_limits<double>::infinity(), 0},
      {std::numeric_limits<double>::quiet_NaN(), 0},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.byte, ByteFromNumber(c.x)) << "x: " << c.x;
  }
  EXPECT_EQ(0xFF, ByteFromNumber(std::int64_t{-1}));
  EXPECT_EQ(0x2C, ByteFromNumber(std::int64_t{300}));
}

// Past `keep` bytes a buffer goes on taking bytes but keeps only the first
// ones, more than `keep`; below it every byte stays where it was written.
TEST(ByteBuffer, KeepsAllOrMoreThanKeep) {
  ByteBuffer all;
  for (int i = 0; i < 1000; ++i) {
    all.Reserve(3);
    all.Put("ab");
    all.Put('c');
  }
  EXPECT_TRUE(all.keeping());
  EXPECT_EQ(3000u, all.size());
  const std::string bytes = std::move(all).Take();
  EXPECT_EQ(3000u, bytes.size());
  EXPECT_EQ("abcabc", bytes.substr(2994));

  ByteBuffer some(10);
  some.Reserve(8);
  some.Put("01234567");
  some[0] = 'z';
  EXPECT_TRUE(some.keeping());
  some.Reserve(5);
  some.Put("89abc");
  EXPECT_FALSE(some.keeping());  // 13 bytes written
  EXPECT_TRUE(some.whole());
  for (int i = 0; i < 10000; ++i) {
    some.Reserve(17);
    some.Put("0123456789abcdefg");
  }
  EXPECT_FALSE(some.whole());
  const std::string kept = std::move(some).Take();
  EXPECT_GT(kept.size(), 10u);
  EXPECT_EQ("z123456789abc", kept.substr(0, 13));
}

// Standard output waits for the console's flushes, so that a note on
// standard error written after one shows after it; standard error goes out
// at once; what a sink holds when it ends is not lost.
TEST(FileSink, BufferedWaitsForFlushUnbufferedDoesNot) {
  int fds[2];
  ASSERT_EQ(0, pipe2(fds, O_NONBLOCK));
  auto drain = [&] {
    std::string got;
    char piece[64];
    for (ssize_t n; (n = read(fds[0], piece, sizeof piece)) > 0;)
      got.append(piece, static_cast<size_t>(n));
    return got;
  };
  {
    FileSink out(fds[1], true);
    out.Write("ab");
    EXPECT_EQ("", drain());
    out.Flush();
    EXPECT_EQ("ab", drain());
    out.Write("c");
  }
  EXPECT_EQ("c", drain());
  FileSink err(fds[1], false);
  err.Write("d");
  EXPECT_EQ("d", drain());
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
}  // namespace morla
