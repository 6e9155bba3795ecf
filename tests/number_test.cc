// Covers the decimal reader: where reading stops, exact gathering in 64 bits,
// the switch to double precision, and the single rounded division.
#include "text/number.h"

#include <gtest/gtest.h>

#include <cmath>

namespace morla {
namespace {

TEST(ReadDecimal, ExactWholeNumbers) {
  static const struct {
    const char* text;
    std::int64_t value;
  } kCases[] = {
      {"10 PRINT", 10},
      {"1E3", 1},
      {"abc", 0},
      {"", 0},
      {" \t-42x", -42},
      {"+7", 7},
      {"007", 7},
      {"9223372036854775807", 9223372036854775807},
      {"1152921504606846975", 1152921504606846975},
  };
  for (const auto& c : kCases) {
    Number n = ReadDecimal(c.text);
    EXPECT_TRUE(n.exact) << "text: " << c.text;
    EXPECT_EQ(c.value, n.whole) << "text: " << c.text;
  }
}

TEST(ReadDecimal, FloatingNumbers) {
  static const struct {
    const char* text;
    double value;
  } kCases[] = {
      {".5", 0.5},
      {"5.", 5.0},
      {"1.2.3", 1.2},
      {"3.14159", 3.14159},
      {"-0.25", -0.25},
      // One past the exact range: gathered in doubles from there on.
      {"9223372036854775808", 9223372036854775808.0},
      {"92233720368547758071", 92233720368547758071.0},
      {"0.1000000000000000000001", 0.1},
  };
  for (const auto& c : kCases) {
    Number n = ReadDecimal(c.text);
    EXPECT_FALSE(n.exact) << "text: " << c.text;
    EXPECT_EQ(c.value, n.real) << "text: " << c.text;
  }
}

TEST(ReadDecimal, HugeTextsOverflowInsteadOfFailing) {
  std::string digits(400, '9');
  EXPECT_TRUE(std::isinf(ReadDecimal(digits).real));
  EXPECT_EQ(0.0, ReadDecimal("." + std::string(400, '0') + "1").real);
  EXPECT_TRUE(std::isnan(ReadDecimal(digits + "." + digits).real));
}

}  // namespace
}  // namespace morla
