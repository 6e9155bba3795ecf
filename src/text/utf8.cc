#include "text/utf8.h"

#include <cstdint>
#include <cstring>

#include "text/bytes.h"

namespace morla {
namespace {

struct SpectrumCharacter {
  char32_t code_point;
  std::uint8_t byte;
};

// The block graphics 0x81 to 0x8F light their quarters by bits: bit 0 top
// right, bit 1 top left, bit 2 bottom right, bit 3 bottom left. The UDGs A to
// U, 0x90 to 0xA4, are the circled letters, the one form that converters and
// tape listers share for them.
constexpr SpectrumCharacter kSpectrumCharacters[] = {
    {U'↑', 0x5E}, {U'£', 0x60}, {U'©', 0x7F}, {U'▝', 0x81}, {U'▘', 0x82},
    {U'▀', 0x83}, {U'▗', 0x84}, {U'▐', 0x85}, {U'▚', 0x86}, {U'▜', 0x87},
    {U'▖', 0x88}, {U'▞', 0x89}, {U'▌', 0x8A}, {U'▛', 0x8B}, {U'▄', 0x8C},
    {U'▟', 0x8D}, {U'▙', 0x8E}, {U'█', 0x8F}, {U'Ⓐ', 0x90}, {U'Ⓑ', 0x91},
    {U'Ⓒ', 0x92}, {U'Ⓓ', 0x93}, {U'Ⓔ', 0x94}, {U'Ⓕ', 0x95}, {U'Ⓖ', 0x96},
    {U'Ⓗ', 0x97}, {U'Ⓘ', 0x98}, {U'Ⓙ', 0x99}, {U'Ⓚ', 0x9A}, {U'Ⓛ', 0x9B},
    {U'Ⓜ', 0x9C}, {U'Ⓝ', 0x9D}, {U'Ⓞ', 0x9E}, {U'Ⓟ', 0x9F}, {U'Ⓠ', 0xA0},
    {U'Ⓡ', 0xA1}, {U'Ⓢ', 0xA2}, {U'Ⓣ', 0xA3}, {U'Ⓤ', 0xA4},
};

// How many bytes a sequence with this lead byte takes; 0 for a byte that
// cannot lead (a continuation byte, or one that only leads overlong forms or
// code points past U+10FFFF).
size_t SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead < 0xC2) return 0;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  if (lead < 0xF5) return 4;
  return 0;
}

// The failure `what` at `offset` in `text`: its line, 1-based, as the line
// split cuts the text, and its offset in that line.
LineError FailureAt(std::string_view text, size_t offset, std::string what) {
  std::int64_t index = 0;
  size_t line_start = 0;
  ForEachLine(text, [&](std::string_view line) {
    const auto start = static_cast<size_t>(line.data() - text.data());
    if (start > offset) return;
    ++index;
    line_start = start;
  });
  return {std::move(what), index, offset - line_start};
}

// Where the run of ASCII bytes that starts at `at` of `text` ends; eight
// bytes a step.
size_t AsciiRunEnd(std::string_view text, size_t at) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080;
  for (; at + 8 <= text.size(); at += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + at, sizeof word);
    if ((word & kHighBits) != 0) break;
  }
  while (at < text.size() && static_cast<unsigned char>(text[at]) < 0x80) ++at;
  return at;
}

}  // namespace

char32_t DecodeUtf8(std::string_view text, size_t& at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const size_t length = SequenceLength(lead);
  if (length == 0 || text.size() - at < length) return kNotUtf8;
  if (length == 1) {
    ++at;
    return lead;
  }
  char32_t c = lead & (0x7Fu >> length);
  for (size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[at + k]);
    if ((next & 0xC0) != 0x80) return kNotUtf8;
    c = (c << 6) | (next & 0x3Fu);
  }
  constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kShortest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    return kNotUtf8;
  }
  at += length;
  return c;
}

std::optional<std::uint8_t> SpectrumByte(char32_t c) {
  if (c < 0x80) return static_cast<std::uint8_t>(c);
  for (const SpectrumCharacter& s : kSpectrumCharacters) {
    if (s.code_point == c) return s.byte;
  }
  return std::nullopt;
}

std::optional<std::string> Utf8FromSpectrumByte(std::uint8_t byte) {
  for (const SpectrumCharacter& s : kSpectrumCharacters) {
    if (s.byte != byte) continue;
    // Every character of the table lies between U+0080 and U+FFFF.
    const char32_t c = s.code_point;
    if (c < 0x800) {
      return std::string{static_cast<char>(0xC0 | c >> 6),
                         static_cast<char>(0x80 | (c & 0x3F))};
    }
    return std::string{static_cast<char>(0xE0 | c >> 12),
                       static_cast<char>(0x80 | (c >> 6 & 0x3F)),
                       static_cast<char>(0x80 | (c & 0x3F))};
  }
  return std::nullopt;
}

std::string CodePointText(char32_t c) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (int shift = 20; shift >= 0; shift -= 4) {
    char digit = kDigits[(c >> shift) & 0xF];
    if (hex.empty() && digit == '0' && shift > 12) continue;
    hex += digit;
  }
  return "U+" + hex;
}

std::optional<std::string> SpectrumFromUtf8(std::string_view text,
                                            std::optional<LineError>& failure) {
  std::string bytes;
  bytes.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    // A run of ASCII bytes stands as it is, copied at once.
    const size_t run = at;
    at = AsciiRunEnd(text, at);
    bytes.append(text.substr(run, at - run));
    if (at == text.size()) break;
    const size_t start = at;
    const char32_t c = DecodeUtf8(text, at);
    std::optional<std::uint8_t> byte =
        c == kNotUtf8 ? std::nullopt : SpectrumByte(c);
    if (!byte) {
      failure = FailureAt(text, start,
                          c == kNotUtf8 ? "Not UTF-8"
                                        : "Character " + CodePointText(c) +
                                              " has no Spectrum form");
      return std::nullopt;
    }
    bytes.push_back(static_cast<char>(*byte));
  }
  return bytes;
}

}  // namespace morla
