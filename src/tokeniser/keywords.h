// The ZX Spectrum keyword table: 91 keywords with the token bytes 0xA5 to 0xFF
// in byte order, then the spaced spellings "GO TO" and "GO SUB", which share
// the bytes of GOTO and GOSUB. Texts are upper case, with their inner space,
// "#" or "$", exactly as a token's upper-case form must equal them.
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

// The lengths of the shortest and the longest keyword.
inline constexpr size_t kShortestKeyword = 2;
inline constexpr size_t kLongestKeyword = 9;

// The keyword index: a perfect hash of the keywords' first eight bytes packed
// into a word (the first in the lowest byte), so that a token is compared
// with the one entry of its slot, if any. Built from the table at compile
// time.
struct KeywordSlot {
  std::uint64_t packed = 0;  // the first eight bytes of the text
  std::uint8_t size = 0;     // of the text; 0 for an empty slot
  std::uint8_t byte = 0;
  char ninth = 0;  // the text's ninth byte (only RANDOMIZE has one)
};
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

// UpperByte on each of the eight bytes at once.
constexpr std::uint64_t UpperBytes(std::uint64_t x) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHigh = 0x8080808080808080;
  const std::uint64_t low7 = x & ~kHigh;
  // The high bit of each byte: its low seven bits are at least "a", and
  // below "{" (no carry crosses a byte: each sum stays below 0x100).
  const std::uint64_t from_a = low7 + (0x80 - 'a') * kOnes;
  const std::uint64_t past_z = low7 + (0x80 - 'z' - 1) * kOnes;
  const std::uint64_t lower = from_a & ~past_z & ~x & kHigh;
  return x ^ (lower >> 2);  // 0x80 >> 2 is the case bit
}

}  // namespace keyword_detail

// The token byte of PI, the one keyword compared as written.
inline constexpr std::uint8_t kPiKeyword = 0xA7;

// The token byte of `token` as written, compared in upper case; PI is the
// one keyword compared as written, so "pi" and "Pi" stay words. A few
// comparisons, without building the upper-case form. Most tokens are
// one-byte names and operators, turned away at once. Inline, as it runs for
// every word.
__attribute__((always_inline)) inline std::optional<std::uint8_t> KeywordOf(
    std::string_view token) {
  using keyword_detail::PackedBytes;
  using keyword_detail::UpperBytes;
  static_assert(kLongestKeyword <= 9, "a ninth byte at most");
  const size_t n = token.size();
  if (n < kShortestKeyword || n > kLongestKeyword) return std::nullopt;
  const std::uint64_t written = PackedBytes(token.data(), n);
  const std::uint64_t key = UpperBytes(written);
  const KeywordSlot& slot =
      kKeywordIndex
          .slots[(key * kKeywordIndex.multiplier) >> (64 - kKeywordSlotBits)];
  if (slot.packed != key || slot.size != n) return std::nullopt;
  if (n > 8 && UpperByte(token[8]) != slot.ninth) return std::nullopt;
  if (slot.byte == kPiKeyword && written != key) return std::nullopt;
  return slot.byte;
}

}  // namespace morla

#endif  // MORLA_TOKENISER_KEYWORDS_H_
