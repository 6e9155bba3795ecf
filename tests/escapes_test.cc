// Covers the backslash escapes: every form, what an unknown one reports, and
// where each decoded byte came from in the text.
#include "tokeniser/escapes.h"

#include <gtest/gtest.h>

#include <set>

#include "test_util.h"

namespace morla {
namespace {

TEST(DecodeEscapes, GivesTheBytesOfEveryForm) {
  static const struct {
    const char* text;
    const char* hex;
  } kCases[] = {
      {"", ""},
      {"no escape", "6E 6F 20 65 73 63 61 70 65"},
      {"\\a\\b\\t\\u", "90 91 A3 A4"},
      {"\\A\\U", "90 A4"},
      {"\\*\\@\\\\", "7F 40 5C"},
      // The block graphics, 0x80 to 0x8F in order.
      {"\\  \\ '\\' \\''\\ .\\ :\\'.\\':\\. \\.'\\: \\:'\\..\\.:\\:.\\::",
       "80 81 82 83 84 85 86 87 88 89 8A 8B 8C 8D 8E 8F"},
      {"\\{16}\\{2}\\{0x11}\\{0X0a}\\{017}\\{0}\\{255}\\{0xFF}",
       "10 02 11 0A 0F 00 FF FF"},
      // Next to keywords, digits and quotes, and one after the other.
      {"PRINT\\a10", "50 52 49 4E 54 90 31 30"},
      {"\"\\{34}\"", "22 22 22"},
      {"\\\\a", "5C 61"},
      {"\\@label", "40 6C 61 62 65 6C"},
      {"\\{13}\\{10}", "0D 0A"},
      // A number's hidden form, after the number or alone.
      {".5\\{#7F7FFFFFFF}", "2E 35 0E 7F 7F FF FF FF"},
      {"\\{#0000515f00}", "0E 00 00 51 5F 00"},
  };
  for (const auto& c : kCases) {
    DecodedEscapes d = DecodeEscapes(c.text);
    EXPECT_EQ("", d.unknown) << "text: " << c.text;
    EXPECT_EQ(c.hex, test::Hex(d.bytes)) << "text: " << c.text;
  }
}

TEST(DecodeEscapes, TheFixedFormsAreOneTable) {
  // 21 UDG letters in either case, ©, @, the backslash and 16 drawings,
  // each text once and every byte from 0x80 to 0xA4 given.
  std::set<std::string_view> texts;
  std::set<int> bytes;
  for (const FixedEscape& e : FixedEscapes()) {
    EXPECT_TRUE(texts.insert(e.text).second) << e.text;
    bytes.insert(e.byte);
  }
  EXPECT_EQ(61u, texts.size());
  for (int b = 0x80; b <= 0xA4; ++b) EXPECT_EQ(1u, bytes.count(b)) << b;
}

TEST(DecodeEscapes, StopsAtTheFirstUnknownEscape) {
  static const struct {
    const char* text;
    const char* unknown;
  } kCases[] = {
      {"\\x", "\\x"},
      {"\\v", "\\v"},
      {"PRINT \"\\x\\y\"", "\\x"},
      {"\\a\\", "\\"},
      {"\\ x", "\\ x"},
      {"\\.", "\\."},
      {"\\:\xC3\xA9", "\\:\xC3\xA9"},
      {"\\\xC3\xA9!", "\\\xC3\xA9"},
      {"\\{256}", "\\{256}"},
      {"\\{-1}", "\\{-1}"},
      {"\\{}", "\\{}"},
      {"\\{ 12}", "\\{ 12}"},
      {"\\{1a}", "\\{1a}"},
      {"\\{0x}", "\\{0x}"},
      {"\\{08}", "\\{08}"},
      {"\\{12", "\\{12"},
      {"\\{#}", "\\{#}"},
      {"\\{#7F7FFFFFF}", "\\{#7F7FFFFFF}"},
      {"\\{#7F7FFFFFFFF}", "\\{#7F7FFFFFFFF}"},
      {"\\{#7F7FFFFFFG}", "\\{#7F7FFFFFFG}"},
      {"\\{#0x7FFFFFFF}", "\\{#0x7FFFFFFF}"},
      {"\\{12 PRINT", "\\{12 PRINT"},
  };
  for (const auto& c : kCases) {
    DecodedEscapes d = DecodeEscapes(c.text);
    EXPECT_EQ(c.unknown, d.unknown) << "text: " << c.text;
  }
}

TEST(DecodeEscapes, TellsWhereEachByteCameFrom) {
  const std::string_view text = "A\\aB\\{16}CD\\\\";
  DecodedEscapes d = DecodeEscapes(text);
  ASSERT_EQ("41 90 42 10 43 44 5C", test::Hex(d.bytes));
  EXPECT_EQ((std::vector<size_t>{1, 3, 6}), d.LiteralOffsets());
  const size_t kSource[] = {0, 1, 3, 4, 9, 10, 11, 13};
  for (size_t at = 0; at <= d.bytes.size(); ++at)
    EXPECT_EQ(kSource[at], d.SourceOffset(at)) << "at " << at;
}

TEST(EscapeLength, MeasuresKnownEscapesOnly) {
  EXPECT_EQ(2u, EscapeLength("\\a..."));
  EXPECT_EQ(3u, EscapeLength("\\'.x"));
  EXPECT_EQ(7u, EscapeLength("\\{0x10}7"));
  EXPECT_EQ(std::nullopt, EscapeLength("\\x"));
  EXPECT_EQ(std::nullopt, EscapeLength("\\"));
}

}  // namespace
}  // namespace morla
