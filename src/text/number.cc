#include "text/number.h"

#include <cmath>
#include <limits>

#include "text/bytes.h"

namespace morla {
namespace {

// 10^d for the d fraction digits of the short cut, each exact in a double.
constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,
                                   1e7,  1e8,  1e9,  1e10, 1e11, 1e12, 1e13,
                                   1e14, 1e15, 1e16, 1e17, 1e18};

}  // namespace

std::optional<Number> ReadShortDecimal(std::string_view text) {
  // Up to 18 digits M stays exact, and 10^d is exact in a double for
  // d <= 22, so the division is the one that the general reading does.
  std::int64_t n = 0;
  size_t at = 0;
  while (at < text.size() && at < 18 && IsDigit(text[at]))
    n = n * 10 + (text[at++] - '0');
  const size_t whole_digits = at;
  if (whole_digits > 0 && (at == text.size() || text[at] != '.')) {
    if (at == text.size() || !IsDigit(text[at])) return Number::Whole(n);
  } else if (at < text.size() && text[at] == '.') {
    const size_t dot = at++;
    while (at < text.size() && at <= 18 && IsDigit(text[at]))
      n = n * 10 + (text[at++] - '0');
    const size_t fraction_digits = at - dot - 1;
    if ((whole_digits > 0 || fraction_digits > 0) &&
        (at == text.size() || !IsDigit(text[at])))
      return Number::Real(static_cast<double>(n) /
                          kPowersOfTen[fraction_digits]);
  }
  return std::nullopt;
}

Number ReadDecimal(std::string_view text) {
  if (std::optional<Number> short_number = ReadShortDecimal(text))
    return *short_number;
  return ReadDecimalByDigits(text);
}

Number ReadDecimalByDigits(std::string_view text) {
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
