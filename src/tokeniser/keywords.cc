#include "tokeniser/keywords.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "text/bytes.h"

namespace morla {
namespace {

constexpr size_t Shortest() {
  size_t n = kKeywords[0].text.size();
  for (const Keyword& k : kKeywords) n = std::min(n, k.text.size());
  return n;
}
constexpr size_t Longest() {
  size_t n = 0;
  for (const Keyword& k : kKeywords) n = std::max(n, k.text.size());
  return n;
}
constexpr size_t kShortest = Shortest();
constexpr size_t kLongest = Longest();
static_assert(kShortest == kShortestKeyword && kLongest == kLongestKeyword);

// The first eight bytes of a text, the first in the lowest byte.
constexpr size_t kPackedBytes = 8;
constexpr std::uint64_t Packed(std::string_view text) {
  std::uint64_t key = 0;
  for (size_t i = 0; i < text.size() && i < kPackedBytes; ++i)
    key |= std::uint64_t{static_cast<unsigned char>(text[i])} << (8 * i);
  return key;
}

// The case bits of the letters of a text's first eight bytes.
constexpr std::uint64_t FreeCase(std::string_view text) {
  std::uint64_t bits = 0;
  for (size_t i = 0; i < text.size() && i < kPackedBytes; ++i)
    if (IsLetter(text[i])) bits |= std::uint64_t{0x20} << (8 * i);
  return bits;
}

constexpr size_t Slot(std::uint64_t packed, std::uint64_t multiplier) {
  return static_cast<size_t>((packed * multiplier) >> (64 - kKeywordSlotBits));
}

// Tries multipliers until one spreads the entries over distinct slots.
constexpr KeywordIndex BuildIndex() {
  std::uint64_t multiplier = 0x9E3779B97F4A7C15;
  for (int tries = 0; tries < 100000; ++tries) {
    KeywordIndex index;
    index.multiplier = multiplier;
    bool clash = false;
    for (size_t i = 0; i < kKeywords.size() && !clash; ++i) {
      const Keyword& k = kKeywords[i];
      KeywordSlot& slot =
          index.slots[Slot(Packed(k.text) & ~kCaseBits, multiplier)];
      clash = slot.size != 0;
      slot = {Packed(k.text), k.byte == kPiKeyword ? 0 : FreeCase(k.text),
              static_cast<std::uint8_t>(k.text.size()), k.byte,
              k.text.size() > kPackedBytes ? k.text[kPackedBytes] : '\0'};
    }
    if (!clash) return index;
    multiplier = (multiplier * 6364136223846793005u + 1442695040888963407u) | 1;
  }
  throw "no perfect hash of the keywords";
}

}  // namespace

constexpr KeywordIndex kKeywordIndex = BuildIndex();

std::span<const Keyword> Keywords() { return kKeywords; }

std::string_view KeywordText(std::uint8_t byte) {
  // Later rows win, so GO TO and GO SUB read as the Spectrum lists them.
  static constexpr std::array<std::string_view, 256> kTextOf = [] {
    std::array<std::string_view, 256> text{};
    for (const Keyword& k : kKeywords) text[k.byte] = k.text;
    return text;
  }();
  return kTextOf[byte];
}

}  // namespace morla
