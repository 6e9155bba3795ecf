// Keywords as the lexer finds them: a token in any case (PI as written) to
// its byte through a perfect hash built from the keyword table at compile
// time, and a byte back to its text.
#ifndef MORLA_TOKENISER_KEYWORDS_H_
#define MORLA_TOKENISER_KEYWORDS_H_

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>

#include "text/bytes.h"
#include "tokeniser/keyword_table.h"

namespace morla {

std::span<const Keyword> Keywords();

// The text of the keyword with token byte `byte` (0xA5 to 0xFF; GO TO and
// GO SUB with their space, as the Spectrum lists them); empty for any other
// byte.
std::string_view KeywordText(std::uint8_t byte);

// The lengths of the shortest and the longest keyword.
inline constexpr size_t kShortestKeyword = 2;
inline constexpr size_t kLongestKeyword = 9;

// The keyword index: a perfect hash of the keywords' first eight bytes packed
// into a word (the first in the lowest byte) with the case bit (0x20) of each
// byte cleared, so that a token in any case finds the one entry of its slot,
// if any, and is then compared with it. Built from the table at compile
// time.
struct KeywordSlot {
  std::uint64_t packed = 0;     // the first eight bytes of the text
  std::uint64_t free_case = 0;  // the case bits of its letters; none for PI
  std::uint8_t size = 0;        // of the text; 0 for an empty slot
  std::uint8_t byte = 0;
  char ninth = 0;  // the text's ninth byte (only RANDOMIZE has one)
};
inline constexpr std::uint64_t kCaseBits = 0x2020202020202020;
inline constexpr unsigned kKeywordSlotBits = 10;
struct KeywordIndex {
  std::uint64_t multiplier = 0;
  std::array<KeywordSlot, size_t{1} << kKeywordSlotBits> slots{};
};
extern const KeywordIndex kKeywordIndex;

namespace keyword_detail {

template <typename Word>
Word Load(const char* p) {
  Word w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// A token's first n bytes (2 <= n) packed as the index packs them, read with
// two loads that overlap instead of byte by byte.
__attribute__((always_inline)) inline std::uint64_t PackedBytes(const char* p,
                                                                size_t n) {
  if constexpr (std::endian::native != std::endian::little) {
    std::uint64_t packed = 0;
    for (size_t i = 0; i < n && i < 8; ++i)
      packed |= std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
    return packed;
  }
  if (n >= 8) return Load<std::uint64_t>(p);
  if (n >= 4) {
    return Load<std::uint32_t>(p) |
           std::uint64_t{Load<std::uint32_t>(p + n - 4)} << (8 * (n - 4));
  }
  return Load<std::uint16_t>(p) | std::uint64_t{Load<std::uint16_t>(p + n - 2)}
                                      << (8 * (n - 2));
}

}  // namespace keyword_detail

// The token byte of `token` as written, compared in upper case; PI is the
// one keyword compared as written, so "pi" and "Pi" stay words. A few
// comparisons, without building the upper-case form: a byte may differ from
// the text only in the case bit of a letter, which "a" to "z" alone give.
// Most tokens are one-byte names and operators, turned away at once. Inline,
// as it runs for every word.
__attribute__((always_inline)) inline std::optional<std::uint8_t> KeywordOf(
    std::string_view token) {
  using keyword_detail::PackedBytes;
  static_assert(kLongestKeyword <= 9, "a ninth byte at most");
  const size_t n = token.size();
  if (n < kShortestKeyword || n > kLongestKeyword) return std::nullopt;
  const std::uint64_t written = PackedBytes(token.data(), n);
  const KeywordSlot& slot =
      kKeywordIndex.slots[((written & ~kCaseBits) * kKeywordIndex.multiplier) >>
                          (64 - kKeywordSlotBits)];
  if (((written ^ slot.packed) & ~slot.free_case) != 0 || slot.size != n)
    return std::nullopt;
  if (n > 8 && UpperByte(token[8]) != slot.ninth) return std::nullopt;
  return slot.byte;
}

}  // namespace morla

#endif  // MORLA_TOKENISER_KEYWORDS_H_
