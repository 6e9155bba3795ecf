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

// Up to 18 digits the reader takes a short cut; on either side of that
// length the value is still M / 10^d in one rounded division.
TEST(ReadDecimal, OneDivisionAtEveryLength) {
  static const struct {
    const char* text;
    double m;
    int d;
  } kCases[] = {
      {"72.58", 7258, 2},
      {".522:", 522, 3},
      {"0.6,", 6, 1},
      {"123456789.012345678", 123456789012345678.0, 9},
      {".123456789012345678", 123456789012345678.0, 18},
      {"1.234567890123456789", 1234567890123456789.0, 18},
      {"123456789012345678.9", 1234567890123456789.0, 1},
      {"123456789012345678.", 123456789012345678.0, 0},
      {"0.30000000000000001", 30000000000000001.0, 17},
  };
  for (const auto& c : kCases) {
    Number n = ReadDecimal(c.text);
    EXPECT_FALSE(n.exact) << "text: " << c.text;
    EXPECT_EQ(c.m / std::pow(10.0, c.d), n.real) << "text: " << c.text;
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
