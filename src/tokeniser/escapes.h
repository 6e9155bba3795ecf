// Backslash escapes in zmakebas's notation, which listbasic also prints: a
// backslash and what follows it stand for bytes that plain text cannot carry
// (UDGs, block graphics, ©, colour control codes). The forms are one table:
// fixed texts after the backslash, and forms between braces. An escaped byte
// is a literal: the lexer never reads it as part of a keyword, a number or a
// string's end.
#ifndef MORLA_TOKENISER_ESCAPES_H_
#define MORLA_TOKENISER_ESCAPES_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace morla {

inline constexpr char kEscapeMark = '\\';

// An escape whose text after the backslash is fixed: "a" to "u" and "A" to
// "U" (the UDGs 0x90 to 0xA4), "*" (©, 0x7F), "@", "\", and the sixteen
// two-character drawings of a block graphic made of " ", "'", "." and ":"
// (left half, then right half: "':" is 0x87, ":." is 0x8E).
struct FixedEscape {
  std::string_view text;
  std::uint8_t byte;
};

std::span<const FixedEscape> FixedEscapes();

// An escape between braces, "\{...}": gives the bytes for the text between
// the braces, or nullopt when the text is not of its form.
struct BraceEscape {
  std::optional<std::string> (*decode)(std::string_view inside);
};

// "\{n}": one byte written as a C number (decimal, 0x hexadecimal or 0
// octal), 0 to 255. "\{#HHHHHHHHHH}": a number's hidden form, 0x0E and the
// five bytes of the ten hex digits; right after a number it stands for that
// number's own (the encoder then writes none), after a DEF FN parameter for
// its placeholder.
inline constexpr char kHiddenFormMark = '#';
std::span<const BraceEscape> BraceEscapes();

// One byte that an escape gave.
struct EscapedByte {
  size_t at;            // in the decoded bytes
  size_t source_begin;  // the escape in the text, backslash included
  size_t source_end;
};

struct DecodedEscapes {
  std::string bytes;  // the text with each escape replaced by its bytes
  std::vector<EscapedByte> escaped;  // by ascending `at`
  // The first backslash sequence that no form matches (a view into the
  // text: the backslash and the character after it, the drawing or the
  // braces so far); empty when every escape was known, and then `bytes` is
  // whole. Never empty for an unknown one.
  std::string_view unknown;

  // The offset in the text of the byte at `at` of `bytes` (or of the end).
  size_t SourceOffset(size_t at) const;
  // The offsets in `bytes` of the escaped bytes, ascending.
  std::vector<size_t> LiteralOffsets() const;
};

// The bytes of a program that follow its last line record (machine code
// kept there), which no line can hold, as the last line of a text:
// "\{end", a space, their hex digits and "}", alone on the line (white
// space around it aside). A tape lister writes it; the converter appends the
// bytes to the program.
inline constexpr std::string_view kProgramEndOpening = "\\{end ";
struct ProgramEnd {
  std::string_view before;  // the text up to that line
  std::string bytes;
};
// nullopt when the last line of `text` that is not blank is no such line.
std::optional<ProgramEnd> SplitProgramEnd(std::string_view text);

// `text` with every escape decoded; stops at the first unknown one.
DecodedEscapes DecodeEscapes(std::string_view text);

// The length of the escape at the start of `text`, which begins with a
// backslash; nullopt when it is unknown.
std::optional<size_t> EscapeLength(std::string_view text);

}  // namespace morla

#endif  // MORLA_TOKENISER_ESCAPES_H_
