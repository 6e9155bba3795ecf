// The ZX Spectrum keyword table: 91 keywords with the token bytes 0xA5 to 0xFF
// in byte order, then the spaced spellings "GO TO" and "GO SUB", which share
// the bytes of GOTO and GOSUB. Texts are upper case, with their inner space,
// "#" or "$", exactly as a token's upper-case form must equal them.
#ifndef MORLA_TOKENISER_KEYWORDS_H_
#define MORLA_TOKENISER_KEYWORDS_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace morla {

struct Keyword {
  std::string_view text;
  std::uint8_t byte;
};

std::span<const Keyword> Keywords();

// The byte of BIN, which makes the next number token read in base 2.
inline constexpr std::uint8_t kBinKeyword = 0xC4;

// The text of the keyword with token byte `byte` (0xA5 to 0xFF; GO TO and
// GO SUB with their space, as the Spectrum lists them); empty for any other
// byte.
std::string_view KeywordText(std::uint8_t byte);

// The token byte of `upper` (a token's upper-case form). `as_written` is the
// token itself: PI is the one keyword compared with it rather than with the
// upper-case form, so "pi" and "Pi" stay words.
std::optional<std::uint8_t> FindKeyword(std::string_view upper,
                                        std::string_view as_written);

// The lengths of the shortest and the longest keyword.
inline constexpr size_t kShortestKeyword = 2;
inline constexpr size_t kLongestKeyword = 9;

// KeywordOf for a token of a length between those two.
std::optional<std::uint8_t> KeywordOfLength(std::string_view token);

// The token byte of `token` as written, compared in upper case (PI as
// written): the same as FindKeyword(UpperCase(token), token), in a few
// comparisons, without building the upper-case form. Most tokens are
// one-byte names and operators, turned away here.
inline std::optional<std::uint8_t> KeywordOf(std::string_view token) {
  if (token.size() < kShortestKeyword || token.size() > kLongestKeyword)
    return std::nullopt;
  return KeywordOfLength(token);
}

}  // namespace morla

#endif  // MORLA_TOKENISER_KEYWORDS_H_
