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

static_assert(kKeywords[kPiKeyword - 0xA5].text == "PI");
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
