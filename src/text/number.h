// Numbers as the program text gives them: a whole number held exactly in 64
// bits, or an IEEE double. The decimal reader produces them; line numbers and
// hidden numbers consume them without ever rounding an exact value first.
//
// Some readers are short cuts for the common texts of a general reader: each
// stands beside the reader it must agree with, and tests/number_pairs_test.cc
// and fuzz/number_fuzzer.cc hold every pair together.
#ifndef MORLA_TEXT_NUMBER_H_
#define MORLA_TEXT_NUMBER_H_

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "text/bytes.h"

namespace morla {

struct Number {
  bool exact = true;  // `whole` holds the value; otherwise `real` does
  std::int64_t whole = 0;
  double real = 0.0;

  static constexpr Number Whole(std::int64_t n) { return {true, n, 0.0}; }
  static constexpr Number Real(double x) { return {false, 0, x}; }
  // The value as a double, rounded to nearest for a large exact value.
  double AsDouble() const { return exact ? static_cast<double>(whole) : real; }
  bool operator==(const Number&) const = default;
};

// Reads the number at the start of `text`: leading white space, an optional
// "+" or "-", then digits with at most one "."; the first other byte ends it
// (there is no exponent form). The digits are gathered as one whole number M,
// exactly while it fits in 63 bits and then in double precision; d digits after
// the "." divide M by 10^d in one rounded division. No digits read as 0. The
// result is exact when the number holds no "." and M stayed exact.
// ReadShortDecimal first, then ReadDecimalByDigits.
Number ReadDecimal(std::string_view text);

// ReadDecimal's short cut, for the most common numbers: up to 18 digits with
// at most one "." among them (at least one digit), and no more digits after
// them; no white space or sign before. nullopt for any other text.
std::optional<Number> ReadShortDecimal(std::string_view text);
// ReadDecimal's general reading, digit by digit.
Number ReadDecimalByDigits(std::string_view text);

struct LeadingWhole {
  std::int64_t value;
  size_t digits;
};

// The usual "10 PRINT": up to 18 digits at the start of `text`, which begins
// with a digit, and a space after them: the whole number ReadDecimal reads
// there, and how many digits it has; nullopt for any other text. Inline, as
// it runs for every numbered line.
__attribute__((always_inline)) inline std::optional<LeadingWhole>
ReadLeadingWhole(std::string_view text) {
  if (text.size() >= 8) {
    // Eight bytes at once: the first that is no digit, then the digits
    // before it as one number (the first digit is the lowest byte).
    std::uint64_t x;
    std::memcpy(&x, text.data(), 8);
    constexpr std::uint64_t kOnes = 0x0101010101010101;
    constexpr std::uint64_t kHigh = 0x80 * kOnes;
    const std::uint64_t d = x - '0' * kOnes;
    // A byte below "0" borrows into its high bit, one above "9" carries
    // into it with 0x76 added, and one from 0x80 has it already. Borrows and
    // carries only spoil the bytes after the first one they mark.
    const std::uint64_t marked = (x | d | (d + 0x76 * kOnes)) & kHigh;
    const int digits = std::countr_zero(marked) / 8;
    if (digits < 8) {
      if (text[static_cast<size_t>(digits)] != ' ') return std::nullopt;
      std::uint64_t v = d << (8 * (8 - digits));  // leading zeros below
      v = (v * 10 + (v >> 8)) & 0x00FF00FF00FF00FF;
      v = (v * 100 + (v >> 16)) & 0x0000FFFF0000FFFF;
      v = (v * 10000 + (v >> 32)) & 0xFFFFFFFF;
      return LeadingWhole{static_cast<std::int64_t>(v),
                          static_cast<size_t>(digits)};
    }
  }
  std::int64_t n = 0;
  size_t digits = 0;
  const size_t most = text.size() < 18 ? text.size() : 18;
  while (digits < most && IsDigit(text[digits]))
    n = n * 10 + (text[digits++] - '0');
  if (digits == text.size() || text[digits] != ' ') return std::nullopt;
  return LeadingWhole{n, digits};
}

}  // namespace morla

#endif  // MORLA_TEXT_NUMBER_H_
