// Covers reading a source as UTF-8: the Spectrum's own characters, ASCII
// kept, and the two failures with the line and column that they name.
#include "text/utf8.h"

#include <gtest/gtest.h>

#include "test_util.h"

namespace morla {
namespace {

test::Outcome Map(std::string_view text) {
  std::optional<LineError> failure;
  const std::optional<std::string> bytes = SpectrumFromUtf8(text, failure);
  return test::OutcomeOf(
      bytes ? std::optional(test::Hex(*bytes)) : std::nullopt, failure);
}

TEST(SpectrumFromUtf8, WritesTheSpectrumsOwnCharactersAndKeepsAscii) {
  static const struct {
    const char* text;
    const char* hex;
  } kCases[] = {
      {"", ""},
      {"£©↑", "60 7F 5E"},
      {"ⒶⒷⓉⓊ", "90 91 A3 A4"},
      {"▝▘▀▗▐▚▜▖▞▌▛▄▟▙█", "81 82 83 84 85 86 87 88 89 8A 8B 8C 8D 8E 8F"},
      {"PRINT \"£5\"\r\nREM ©",
       "50 52 49 4E 54 20 22 60 35 22 0D 0A 52 45 4D 20 7F"},
      {"^`\x7F\t\x01", "5E 60 7F 09 01"},
      // ASCII runs shorter and longer than eight bytes, around characters.
      {"0123456789abcdef£0123456©01234567↑",
       "30 31 32 33 34 35 36 37 38 39 61 62 63 64 65 66 60 "
       "30 31 32 33 34 35 36 7F 30 31 32 33 34 35 36 37 5E"},
  };
  for (const auto& c : kCases) {
    const test::Outcome mapped = Map(c.text);
    EXPECT_EQ(c.hex, mapped.result) << "text: " << c.text;
    EXPECT_EQ("", mapped.failure) << "text: " << c.text;
  }
  EXPECT_EQ("00 41", Map(std::string_view("\0A", 2)).result);
}

TEST(Utf8FromSpectrumByte, GivesBackWhatSpectrumFromUtf8Wrote) {
  const std::string typed = "£©↑▝▘▀▗▐▚▜▖▞▌▛▄▟▙█ⒶⒷⒸⒹⒺⒻⒼⒽⒾⒿⓀⓁⓂⓃⓄⓅⓆⓇⓈⓉⓊ";
  std::string back;
  for (char byte : test::FromHex(Map(typed).result)) {
    back += Utf8FromSpectrumByte(static_cast<std::uint8_t>(byte)).value_or("?");
  }
  EXPECT_EQ(typed, back);
  for (int byte : {0x00, 0x41, 0x5F, 0x80, 0xA5, 0xFF})
    EXPECT_FALSE(Utf8FromSpectrumByte(static_cast<std::uint8_t>(byte))) << byte;
}

TEST(SpectrumFromUtf8, NamesTheFirstCharacterItCannotWriteAndItsLine) {
  static const struct {
    const char* text;
    const char* message;
    size_t column;  // in bytes of the line as written
  } kCases[] = {
      {"PRINT \"é\"", "Character U+00E9 has no Spectrum form at line 1", 7},
      {"\xC2\xA0", "Character U+00A0 has no Spectrum form at line 1", 0},
      {"REM 😀", "Character U+1F600 has no Spectrum form at line 1", 4},
      {"Ⓥ", "Character U+24CB has no Spectrum form at line 1", 0},
      {"ⓐ", "Character U+24D0 has no Spectrum form at line 1", 0},
      {"a\xEF\xBB\xBF", "Character U+FEFF has no Spectrum form at line 1", 1},
      // Lines are counted as the line split cuts them.
      {"a\r\nb\rc\n\r\n£é\xFF",
       "Character U+00E9 has no Spectrum form at line 5", 2},
      {"a\rb\xFF", "Not UTF-8 at line 2", 1},
      // After ASCII runs of eight bytes and more.
      {"01234567\xFF", "Not UTF-8 at line 1", 8},
      {"0123456789abcdef\n0123456789 \x80", "Not UTF-8 at line 2", 11},
      {"10 PRINT \"abcdefghij é\"",
       "Character U+00E9 has no Spectrum form at line 1", 21},
      {"\x80", "Not UTF-8 at line 1", 0},          // continuation byte alone
      {"\xC0\xAF", "Not UTF-8 at line 1", 0},      // overlong "/"
      {"\xE0\x80\xAF", "Not UTF-8 at line 1", 0},  // overlong "/"
      {"\xED\xA0\x80", "Not UTF-8 at line 1", 0},  // a surrogate
      {"\xF4\x90\x80\x80", "Not UTF-8 at line 1", 0},  // past U+10FFFF
      {"\xF8\x88\x80\x80\x80", "Not UTF-8 at line 1", 0},
      {"x\n\xE2\x96", "Not UTF-8 at line 2", 0},  // cut off at the end
      {"\xE2\x96\r\n\x80", "Not UTF-8 at line 1", 0},
  };
  for (const auto& c : kCases) {
    const test::Outcome mapped = Map(c.text);
    EXPECT_EQ("absent", mapped.result) << "text: " << c.text;
    EXPECT_EQ(c.message, mapped.failure) << "text: " << c.text;
    EXPECT_EQ(c.column, mapped.column) << "text: " << c.text;
  }
}

}  // namespace
}  // namespace morla
