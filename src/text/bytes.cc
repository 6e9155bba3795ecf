#include "text/bytes.h"

#include <cmath>

namespace morla {

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  ForEachLine(text, [&](std::string_view line) { lines.push_back(line); });
  return lines;
}

std::string UpperCase(std::string_view text) {
  std::string upper;
  AppendUpperCase(upper, text);
  return upper;
}

std::string IntegerText(std::int64_t n) { return std::to_string(n); }

std::uint8_t ByteFromNumber(double x) {
  if (!std::isfinite(x)) return 0;
  // fmod is exact, so the low bits survive for values far beyond 2^64.
  double low = std::fmod(std::trunc(x), 256.0);
  if (low < 0) low += 256.0;
  return static_cast<std::uint8_t>(low);
}

}  // namespace morla
