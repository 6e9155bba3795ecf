#include "tokeniser/escapes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <utility>

#include "format/hidden_number.h"
#include "text/bytes.h"
#include "text/utf8.h"

namespace morla {
namespace {

constexpr std::string_view kUdgLetters =
    "abcdefghijklmnopqrstuABCDEFGHIJKLMNOPQRSTU";
constexpr size_t kUdgCount = 21;
constexpr std::uint8_t kFirstUdg = 0x90;
constexpr std::uint8_t kFirstBlock = 0x80;
constexpr size_t kBlockCount = 16;

// The four quarters of a half-character drawing: nothing, the top, the
// bottom, both.
constexpr std::string_view kHalves = " '.:";

// A block graphic's bits: 1 top right, 2 top left, 4 bottom right, 8 bottom
// left. Its drawing is the left half, then the right half.
constexpr std::array<char, 2 * kBlockCount> Drawings() {
  std::array<char, 2 * kBlockCount> d{};
  for (size_t n = 0; n < kBlockCount; ++n) {
    d[2 * n] = kHalves[(n >> 1 & 1) | (n >> 3 & 1) << 1];
    d[2 * n + 1] = kHalves[(n & 1) | (n >> 2 & 1) << 1];
  }
  return d;
}
constexpr std::array<char, 2 * kBlockCount> kDrawings = Drawings();

constexpr size_t kFixedCount = 2 * kUdgCount + 3 + kBlockCount;

constexpr std::array<FixedEscape, kFixedCount> MakeFixedEscapes() {
  std::array<FixedEscape, kFixedCount> e{};
  size_t n = 0;
  for (size_t i = 0; i < kUdgLetters.size(); ++i) {
    e[n++] = {kUdgLetters.substr(i, 1),
              static_cast<std::uint8_t>(kFirstUdg + i % kUdgCount)};
  }
  e[n++] = {"*", 0x7F};
  e[n++] = {"@", '@'};
  e[n++] = {"\\", '\\'};
  for (size_t i = 0; i < kBlockCount; ++i) {
    e[n++] = {std::string_view(kDrawings.data() + 2 * i, 2),
              static_cast<std::uint8_t>(kFirstBlock + i)};
  }
  return e;
}
constexpr std::array<FixedEscape, kFixedCount> kFixedEscapes =
    MakeFixedEscapes();

// For each byte, the fixed escapes whose text begins with it (bit n for
// kFixedEscapes[n]): at most four candidates for any escape.
static_assert(kFixedCount <= 64);
constexpr std::array<std::uint64_t, 256> FixedByFirst() {
  std::array<std::uint64_t, 256> by_first{};
  for (size_t n = 0; n < kFixedCount; ++n)
    by_first[static_cast<unsigned char>(kFixedEscapes[n].text.front())] |=
        std::uint64_t{1} << n;
  return by_first;
}
constexpr std::array<std::uint64_t, 256> kFixedByFirst = FixedByFirst();

// A C number from 0 to 255, written whole: decimal, "0x" or "0X" and
// hexadecimal digits, or "0" and octal digits.
std::optional<std::string> ByteFromCNumber(std::string_view inside) {
  int base = 10;
  std::string_view digits = inside;
  if (PrefixEqual(inside, "0x") || PrefixEqual(inside, "0X")) {
    base = 16;
    digits.remove_prefix(2);
  } else if (PrefixEqual(inside, "0") && inside.size() > 1) {
    base = 8;
    digits.remove_prefix(1);
  }
  // from_chars takes no sign and no space for an unsigned number.
  unsigned value = 0;
  const char* const end = digits.data() + digits.size();
  const auto [past, error] = std::from_chars(digits.data(), end, value, base);
  if (error != std::errc() || past != end || value > 0xFF) return std::nullopt;
  return std::string(1, static_cast<char>(value));
}

// The bytes that pairs of hex digits give; nullopt for an odd count or a
// character that is no hex digit.
std::optional<std::string> HexBytes(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string bytes;
  for (size_t i = 0; i < hex.size(); i += 2) {
    unsigned value = 0;
    const char* const past_pair = hex.data() + i + 2;
    const auto [past, error] =
        std::from_chars(hex.data() + i, past_pair, value, 16);
    if (error != std::errc() || past != past_pair) return std::nullopt;
    bytes += static_cast<char>(value);
  }
  return bytes;
}

// "#" and ten hex digits: a number's hidden form, its marker and the five
// bytes the digits give, where it is not the one the number's text gives
// (a tape lister writes it so).
std::optional<std::string> HiddenForm(std::string_view inside) {
  constexpr size_t kDigits = 2 * (kHiddenNumberSize - 1);
  if (inside.size() != 1 + kDigits || inside.front() != kHiddenFormMark)
    return std::nullopt;
  std::optional<std::string> form = HexBytes(inside.substr(1));
  if (form) form->insert(form->begin(), static_cast<char>(kHiddenNumberMarker));
  return form;
}

constexpr BraceEscape kBraceEscapes[] = {
    {ByteFromCNumber},
    {HiddenForm},
};

// The escape at the start of `text` (a backslash): its length, and its
// bytes when it is known.
struct Match {
  size_t size;
  std::optional<std::string> bytes;
};

Match MatchEscape(std::string_view text) {
  const std::string_view rest = text.substr(1);
  if (!rest.empty()) {
    for (std::uint64_t m = kFixedByFirst[static_cast<unsigned char>(rest[0])];
         m != 0; m &= m - 1) {
      const FixedEscape& e =
          kFixedEscapes[static_cast<size_t>(std::countr_zero(m))];
      if (PrefixEqual(rest, e.text))
        return {1 + e.text.size(), std::string(1, static_cast<char>(e.byte))};
    }
  }
  if (PrefixEqual(rest, "{")) {
    const size_t close = rest.find('}');
    if (close == std::string_view::npos) return {text.size(), std::nullopt};
    for (const BraceEscape& form : kBraceEscapes) {
      if (std::optional<std::string> bytes =
              form.decode(rest.substr(1, close - 1)))
        return {close + 2, std::move(bytes)};
    }
    return {close + 2, std::nullopt};
  }
  // Unknown: the backslash and the character after it (after a half of a
  // drawing, the two), whole when it is UTF-8.
  size_t size = 1;
  for (int chars = 0; chars < 2 && size < text.size(); ++chars) {
    const bool half = kHalves.find(text[size]) != std::string_view::npos;
    size_t at = size;
    size = DecodeUtf8(text, at) == kNotUtf8 ? size + 1 : at;
    if (!half) break;
  }
  return {size, std::nullopt};
}

}  // namespace

std::span<const FixedEscape> FixedEscapes() { return kFixedEscapes; }

std::span<const BraceEscape> BraceEscapes() { return kBraceEscapes; }

size_t DecodedEscapes::SourceOffset(size_t at) const {
  // The last escaped byte at or before `at`; bytes after it follow its
  // escape one for one.
  auto after =
      std::upper_bound(escaped.begin(), escaped.end(), at,
                       [](size_t a, const EscapedByte& e) { return a < e.at; });
  if (after == escaped.begin()) return at;
  const EscapedByte& e = *(after - 1);
  if (e.at == at) return e.source_begin;
  return e.source_end + (at - e.at - 1);
}

std::vector<size_t> DecodedEscapes::LiteralOffsets() const {
  std::vector<size_t> offsets;
  offsets.reserve(escaped.size());
  for (const EscapedByte& e : escaped) offsets.push_back(e.at);
  return offsets;
}

DecodedEscapes DecodeEscapes(std::string_view text) {
  DecodedEscapes d;
  d.bytes.reserve(text.size());
  size_t from = 0;
  for (size_t mark = text.find(kEscapeMark); mark != std::string_view::npos;
       mark = text.find(kEscapeMark, from)) {
    d.bytes.append(text.substr(from, mark - from));
    const Match m = MatchEscape(text.substr(mark));
    if (!m.bytes) {
      d.unknown = text.substr(mark, m.size);
      return d;
    }
    for (char byte : *m.bytes) {
      d.escaped.push_back({d.bytes.size(), mark, mark + m.size});
      d.bytes.push_back(byte);
    }
    from = mark + m.size;
  }
  d.bytes.append(text.substr(from));
  return d;
}

std::optional<ProgramEnd> SplitProgramEnd(std::string_view text) {
  size_t end = text.size();
  while (end > 0 && IsWhite(text[end - 1])) --end;
  size_t start = end;
  while (start > 0 && text[start - 1] != '\n' && text[start - 1] != '\r')
    --start;
  const std::string_view line = TrimLeading(text.substr(start, end - start));
  if (!PrefixEqual(line, kProgramEndOpening) || line.back() != '}')
    return std::nullopt;
  const std::string_view hex = line.substr(
      kProgramEndOpening.size(), line.size() - kProgramEndOpening.size() - 1);
  if (hex.empty()) return std::nullopt;
  std::optional<std::string> bytes = HexBytes(hex);
  if (!bytes) return std::nullopt;
  return ProgramEnd{text.substr(0, start), std::move(*bytes)};
}

std::optional<size_t> EscapeLength(std::string_view text) {
  const Match m = MatchEscape(text);
  if (!m.bytes) return std::nullopt;
  return m.size;
}

}  // namespace morla
