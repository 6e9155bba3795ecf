// Numbers as the program text gives them: a whole number held exactly in 64
// bits, or an IEEE double. The decimal reader produces them; line numbers and
// hidden numbers consume them without ever rounding an exact value first.
#ifndef MORLA_TEXT_NUMBER_H_
#define MORLA_TEXT_NUMBER_H_

#include <cstdint>
#include <string_view>

namespace morla {

struct Number {
  bool exact = true;  // `whole` holds the value; otherwise `real` does
  std::int64_t whole = 0;
  double real = 0.0;

  static constexpr Number Whole(std::int64_t n) { return {true, n, 0.0}; }
  static constexpr Number Real(double x) { return {false, 0, x}; }
  // The value as a double, rounded to nearest for a large exact value.
  double AsDouble() const { return exact ? static_cast<double>(whole) : real; }
};

// Reads the number at the start of `text`: leading white space, an optional
// "+" or "-", then digits with at most one "."; the first other byte ends it
// (there is no exponent form). The digits are gathered as one whole number M,
// exactly while it fits in 63 bits and then in double precision; d digits after
// the "." divide M by 10^d in one rounded division. No digits read as 0. The
// result is exact when the number holds no "." and M stayed exact.
Number ReadDecimal(std::string_view text);

}  // namespace morla

#endif  // MORLA_TEXT_NUMBER_H_
