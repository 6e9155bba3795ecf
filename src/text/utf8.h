// Sources written in a UTF-8 editor: the characters that the Spectrum has in
// its own character set (£, ©, ↑, the block graphics, and the UDGs as Ⓐ to
// Ⓤ) become its bytes and ASCII stays as it is. Anything else ends the run
// with one failure naming the line, counted as the line split counts lines.
#ifndef MORLA_TEXT_UTF8_H_
#define MORLA_TEXT_UTF8_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "text/line_error.h"

namespace morla {

// `text` read as UTF-8 with every character in its Spectrum byte. On a
// character the Spectrum lacks, or bytes that are not UTF-8 (overlong forms,
// surrogates, code points past U+10FFFF, cut-off sequences), sets `failure`
// (its column the offset of the first such byte in its line of `text`) and
// gives nullopt.
[[nodiscard]] std::optional<std::string> SpectrumFromUtf8(
    std::string_view text, std::optional<LineError>& failure);

inline constexpr char32_t kNotUtf8 = 0xFFFFFFFF;

// The code point that starts at `at` (which must be inside `text`), with
// `at` moved past it; kNotUtf8, `at` unmoved, when the bytes there are not a
// shortest, complete UTF-8 form of a scalar value.
char32_t DecodeUtf8(std::string_view text, size_t& at);

// The Spectrum's byte for a character it has (ASCII, £, ©, ↑, the block
// graphics and Ⓐ to Ⓤ), or nullopt.
std::optional<std::uint8_t> SpectrumByte(char32_t c);

// The UTF-8 form of the character other than ASCII that the Spectrum shows
// for `byte` and that SpectrumFromUtf8 writes as it (£ for 0x60, ↑ for 0x5E,
// the block graphics for 0x81 to 0x8F, Ⓐ to Ⓤ for 0x90 to 0xA4), or nullopt.
std::optional<std::string> Utf8FromSpectrumByte(std::uint8_t byte);

// "U+00E9": at least four upper-case hex digits.
std::string CodePointText(char32_t c);

}  // namespace morla

#endif  // MORLA_TEXT_UTF8_H_
