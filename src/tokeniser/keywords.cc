#include "tokeniser/keywords.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "text/bytes.h"

namespace morla {
namespace {

constexpr std::array<Keyword, 93> kKeywords = {{
    {"RND", 0xA5},       {"INKEY$", 0xA6},   {"PI", 0xA7},
    {"FN", 0xA8},        {"POINT", 0xA9},    {"SCREEN$", 0xAA},
    {"ATTR", 0xAB},      {"AT", 0xAC},       {"TAB", 0xAD},
    {"VAL$", 0xAE},      {"CODE", 0xAF},     {"VAL", 0xB0},
    {"LEN", 0xB1},       {"SIN", 0xB2},      {"COS", 0xB3},
    {"TAN", 0xB4},       {"ASN", 0xB5},      {"ACS", 0xB6},
    {"ATN", 0xB7},       {"LN", 0xB8},       {"EXP", 0xB9},
    {"INT", 0xBA},       {"SQR", 0xBB},      {"SGN", 0xBC},
    {"ABS", 0xBD},       {"PEEK", 0xBE},     {"IN", 0xBF},
    {"USR", 0xC0},       {"STR$", 0xC1},     {"CHR$", 0xC2},
    {"NOT", 0xC3},       {"BIN", 0xC4},      {"OR", 0xC5},
    {"AND", 0xC6},       {"<=", 0xC7},       {">=", 0xC8},
    {"<>", 0xC9},        {"LINE", 0xCA},     {"THEN", 0xCB},
    {"TO", 0xCC},        {"STEP", 0xCD},     {"DEF FN", 0xCE},
    {"CAT", 0xCF},       {"FORMAT", 0xD0},   {"MOVE", 0xD1},
    {"ERASE", 0xD2},     {"OPEN #", 0xD3},   {"CLOSE #", 0xD4},
    {"MERGE", 0xD5},     {"VERIFY", 0xD6},   {"BEEP", 0xD7},
    {"CIRCLE", 0xD8},    {"INK", 0xD9},      {"PAPER", 0xDA},
    {"FLASH", 0xDB},     {"BRIGHT", 0xDC},   {"INVERSE", 0xDD},
    {"OVER", 0xDE},      {"OUT", 0xDF},      {"LPRINT", 0xE0},
    {"LLIST", 0xE1},     {"STOP", 0xE2},     {"READ", 0xE3},
    {"DATA", 0xE4},      {"RESTORE", 0xE5},  {"NEW", 0xE6},
    {"BORDER", 0xE7},    {"CONTINUE", 0xE8}, {"DIM", 0xE9},
    {"REM", 0xEA},       {"FOR", 0xEB},      {"GOTO", 0xEC},
    {"GOSUB", 0xED},     {"INPUT", 0xEE},    {"LOAD", 0xEF},
    {"LIST", 0xF0},      {"LET", 0xF1},      {"PAUSE", 0xF2},
    {"NEXT", 0xF3},      {"POKE", 0xF4},     {"PRINT", 0xF5},
    {"PLOT", 0xF6},      {"RUN", 0xF7},      {"SAVE", 0xF8},
    {"RANDOMIZE", 0xF9}, {"IF", 0xFA},       {"CLS", 0xFB},
    {"DRAW", 0xFC},      {"CLEAR", 0xFD},    {"RETURN", 0xFE},
    {"COPY", 0xFF},      {"GO TO", 0xEC},    {"GO SUB", 0xED},
}};

constexpr std::uint8_t kPi = 0xA7;
static_assert(kKeywords[kBinKeyword - 0xA5].text == "BIN");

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

// A perfect hash of the entries' packed texts: no two entries share a slot,
// so a token is compared with the one entry of its slot, if any.
constexpr unsigned kSlotBits = 10;
constexpr size_t Slot(std::uint64_t packed, std::uint64_t multiplier) {
  return static_cast<size_t>((packed * multiplier) >> (64 - kSlotBits));
}

struct KeywordSlot {
  std::uint64_t packed = 0;  // Packed(the entry's text)
  std::uint8_t entry = 0;    // into kKeywords, plus 1; 0 for an empty slot
};

struct KeywordIndex {
  std::uint64_t multiplier = 0;
  std::array<KeywordSlot, size_t{1} << kSlotBits> slots{};
};

// Tries multipliers until one spreads the entries over distinct slots.
constexpr KeywordIndex BuildIndex() {
  std::uint64_t multiplier = 0x9E3779B97F4A7C15;
  for (int tries = 0; tries < 100000; ++tries) {
    KeywordIndex index;
    index.multiplier = multiplier;
    bool clash = false;
    for (size_t i = 0; i < kKeywords.size() && !clash; ++i) {
      const std::uint64_t packed = Packed(kKeywords[i].text);
      KeywordSlot& slot = index.slots[Slot(packed, multiplier)];
      clash = slot.entry != 0;
      slot = {packed, static_cast<std::uint8_t>(i + 1)};
    }
    if (!clash) return index;
    multiplier = (multiplier * 6364136223846793005u + 1442695040888963407u) | 1;
  }
  throw "no perfect hash of the keywords";
}

constexpr KeywordIndex kIndex = BuildIndex();

[[gnu::noinline]] bool EqualsInUpperCase(std::string_view token,
                                         std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i)
    if (UpperByte(token[i]) != text[i]) return false;
  return true;
}

}  // namespace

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

namespace {

// A token's first n bytes (2 <= n <= 8) packed as Packed packs them, read
// with two loads that overlap instead of byte by byte.
template <typename Word>
Word Load(const char* p) {
  Word w;
  std::memcpy(&w, p, sizeof w);
  return w;
}
std::uint64_t PackedBytes(const char* p, size_t n) {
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
static_assert(UpperBytes(Packed("aZz{`@\x80\xE1")) == Packed("AZZ{`@\x80\xE1"));

}  // namespace

std::optional<std::uint8_t> KeywordOfLength(std::string_view token) {
  // The token's first eight bytes in upper case, compared with the entry's
  // at once; only RANDOMIZE has a ninth.
  std::uint64_t written = 0;
  if constexpr (std::endian::native == std::endian::little) {
    written = PackedBytes(token.data(), token.size());
  } else {
    for (size_t i = 0; i < std::min(token.size(), kPackedBytes); ++i)
      written |= std::uint64_t{static_cast<unsigned char>(token[i])} << (8 * i);
  }
  const std::uint64_t key = UpperBytes(written);
  const KeywordSlot& slot = kIndex.slots[Slot(key, kIndex.multiplier)];
  if (slot.packed != key || slot.entry == 0) return std::nullopt;
  const Keyword& k = kKeywords[slot.entry - 1];
  if (k.text.size() != token.size()) return std::nullopt;
  if (token.size() > kPackedBytes &&
      !EqualsInUpperCase(token.substr(kPackedBytes),
                         k.text.substr(kPackedBytes)))
    return std::nullopt;
  if (k.byte == kPi && written != key) return std::nullopt;  // PI as written
  return k.byte;
}

std::optional<std::uint8_t> FindKeyword(std::string_view upper,
                                        std::string_view as_written) {
  std::optional<std::uint8_t> byte = KeywordOf(upper);
  if (byte == kPi && as_written != "PI") return std::nullopt;
  return byte;
}

}  // namespace morla
