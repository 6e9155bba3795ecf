// Byte-string helpers shared by the tokeniser and the driver. All text is raw
// bytes: no character set, no locale. The only letters are A-Z and a-z, the
// only digits 0-9, and white space is exactly tab, LF, CR and space. Every
// helper accepts every byte string, the empty one included.
#ifndef MORLA_TEXT_BYTES_H_
#define MORLA_TEXT_BYTES_H_

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace morla {

constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool IsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
constexpr bool IsAlnum(char c) { return IsDigit(c) || IsLetter(c); }
constexpr bool IsWhite(char c) {
  return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}
// The mark of a number's exponent.
constexpr bool IsExponentMark(char c) { return c == 'E' || c == 'e'; }

// True when `text` is at least as long as `prefix` and starts with its bytes.
constexpr bool PrefixEqual(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// True when `needle` is not empty and occurs in `haystack`.
inline bool Contains(std::string_view haystack, std::string_view needle) {
  return !needle.empty() && haystack.find(needle) != std::string_view::npos;
}

// Cuts `text` at every CR LF pair, and at every LF or CR outside such a pair:
// old Mac files end their lines with CR alone, and a 0x0D can never stand
// inside a Spectrum line. n cuts give n + 1 pieces, empty ones included, each
// handed to `visit` in order; the pieces point into `text`.
template <typename Visit>
void ForEachLine(std::string_view text, Visit&& visit) {
  // The next CR and the next LF, each found by a fast search and kept until
  // passed (the end when there is none): a byte-by-byte loop shows in the
  // cost of a whole run.
  const char* p = text.data();
  const char* const end = p + text.size();
  const auto next = [end](const char* from, char c) {
    if (from == end) return end;
    const void* at = std::memchr(from, c, static_cast<size_t>(end - from));
    return at ? static_cast<const char*>(at) : end;
  };
  const char* cr = next(p, '\r');
  const char* lf = next(p, '\n');
  for (const char* at = std::min(cr, lf); at != end; at = std::min(cr, lf)) {
    visit(std::string_view(p, static_cast<size_t>(at - p)));
    if (at == cr && lf == cr + 1 && lf != end) at = lf;  // a CR LF pair
    p = at + 1;
    if (cr < p) cr = next(p, '\r');
    if (lf < p) lf = next(p, '\n');
  }
  visit(std::string_view(p, static_cast<size_t>(end - p)));
}

// The pieces of ForEachLine as a list.
std::vector<std::string_view> SplitLines(std::string_view text);

// Drops leading white space.
inline std::string_view TrimLeading(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size() && IsWhite(text[begin])) ++begin;
  return std::string_view(text.data() + begin, text.size() - begin);
}

// Drops trailing spaces (0x20 only), then leading white space: a tab, CR or
// LF at the end stays, and so do the spaces before it. Inline, as every line
// is trimmed.
inline std::string_view Trim(std::string_view text) {
  size_t end = text.size();
  while (end > 0 && text[end - 1] == ' ') --end;
  return TrimLeading(std::string_view(text.data(), end));
}

// Empty, or white space only.
inline bool IsBlank(std::string_view text) {
  for (char c : text) {
    if (!IsWhite(c)) return false;
  }
  return true;
}

constexpr bool IsDigitLed(std::string_view t) {
  return !t.empty() && IsDigit(t.front());
}
constexpr bool IsLetterLed(std::string_view t) {
  return !t.empty() && IsLetter(t.front());
}
constexpr bool IsAlnumLed(std::string_view t) {
  return !t.empty() && IsAlnum(t.front());
}

constexpr char UpperByte(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// `text` with a-z replaced by A-Z; every other byte stays.
std::string UpperCase(std::string_view text);

// Appends UpperCase(text) to `out`.
inline void AppendUpperCase(std::string& out, std::string_view text) {
  const size_t at = out.size();
  out.append(text);
  for (size_t i = at; i < out.size(); ++i) out[i] = UpperByte(out[i]);
}

// Decimal digits of `n` with a leading minus for a negative number.
std::string IntegerText(std::int64_t n);

// The low 8 bits of `x` cut toward zero (two's complement for negative
// values): exact for every finite double, 0 for an infinite or NaN value.
std::uint8_t ByteFromNumber(double x);
constexpr std::uint8_t ByteFromNumber(std::int64_t n) {
  return static_cast<std::uint8_t>(static_cast<std::uint64_t>(n) & 0xFFu);
}

}  // namespace morla

#endif  // MORLA_TEXT_BYTES_H_
