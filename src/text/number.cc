#include "text/number.h"

#include <cmath>
#include <limits>

#include "text/bytes.h"

namespace morla {

Number ReadDecimal(std::string_view text) {
  // Most numbers are a few digits and nothing more: read them at once.
  {
    std::int64_t n = 0;
    size_t digits = 0;
    while (digits < text.size() && digits < 18 && IsDigit(text[digits]))
      n = n * 10 + (text[digits++] - '0');
    if (digits > 0 &&
        (digits == text.size() ||
         (!IsDigit(text[digits]) && text[digits] != '.')))
      return Number::Whole(n);
  }
  size_t i = 0;
  while (i < text.size() && IsWhite(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kSafe = kMax / 10 - 9;
  std::int64_t exact_m = 0;
  bool m_exact = true;
  double real_m = 0.0;
  bool seen_dot = false;
  std::int64_t fraction_digits = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c == '.' && !seen_dot) {
      seen_dot = true;
      continue;
    }
    if (!IsDigit(c)) break;
    int digit = c - '0';
    if (seen_dot) ++fraction_digits;
    // Below kSafe another digit cannot overflow; the division is for the rest.
    if (m_exact && (exact_m < kSafe || exact_m <= (kMax - digit) / 10)) {
      exact_m = exact_m * 10 + digit;
      continue;
    }
    if (m_exact) {
      real_m = static_cast<double>(exact_m);
      m_exact = false;
    }
    // Two separately rounded steps; the build forbids fusing them.
    real_m = real_m * 10.0;
    real_m = real_m + digit;
  }
  if (m_exact && !seen_dot) return Number::Whole(negative ? -exact_m : exact_m);
  double m = m_exact ? static_cast<double>(exact_m) : real_m;
  double value = m / std::pow(10.0, static_cast<double>(fraction_digits));
  return Number::Real(negative ? -value : value);
}

}  // namespace morla
