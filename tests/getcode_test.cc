// Covers the token encoder: keywords, hidden numbers in both forms, the three
// number values, the BIN flag across tokens, and the encoder's messages.
#include "tokeniser/getcode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "test_util.h"

namespace morla {
namespace {

using test::Hex;

// Encodes tokens in order through one run, as the line compiler does.
class Encoder {
 public:
  // Without an argument the numbers get their plain text and hidden form; true asks for the
  // memory-saving forms.
  explicit Encoder(bool optimise = false) : optimise_(optimise) {}
  // All calls on one Encoder share run_, so a BIN seen in one call affects a later one. The line
  // matters only to tests that read a message.
  std::optional<std::string> Encode(std::string_view token, int line = 1) {
    return GETCODE(run_, token, line, optimise_);
  }
  // Gives "absent" when no bytes came back, so that a refused token cannot be mistaken for one
  // encoded as an empty string.
  std::string HexOf(std::string_view token) {
    std::optional<std::string> bytes = Encode(token);
    return bytes ? Hex(*bytes) : "absent";
  }
  std::string output() const { return test::Shown(run_.failure); }

 private:
  bool optimise_;
  // Carries the BIN flag and the recorded failure from token to token. Tests whose rows must not
  // influence each other build a new Encoder for each row.
  RunContext run_;
};

TEST(GETCODE, NumberTokensGetTheirTextAndHiddenNumber) {
  static const struct {
    const char* token;
    const char* hidden;
  } kCases[] = {
      {"0", "0E 00 00 00 00 00"},
      {"1", "0E 00 00 01 00 00"},
      {"10", "0E 00 00 0A 00 00"},
      {"255", "0E 00 00 FF 00 00"},
      {"256", "0E 00 00 00 01 00"},
      {"65535", "0E 00 00 FF FF 00"},
      {"65536", "0E 91 00 00 00 00"},
      {"100000", "0E 91 43 50 00 00"},
      {"0.5", "0E 80 00 00 00 00"},
      {".5", "0E 80 00 00 00 00"},
      {"0.25", "0E 7F 00 00 00 00"},
      {"0.75", "0E 80 40 00 00 00"},
      {"1.5", "0E 81 40 00 00 00"},
      {"0.1", "0E 7D 4C CC CC CC"},
      {"3.14159", "0E 82 49 0F CF 80"},
      {"5.", "0E 00 00 05 00 00"},
      {"1.2.3", "0E 81 19 99 99 99"},
      {".", "0E 00 00 00 00 00"},
      {"1E10", "0E A2 15 02 F9 00"},
      {"1.1E2", "0E 87 5C 00 00 00"},
      {"1.13E2", "0E 87 61 FF FF FF"},
      {"2E", "0E 00 00 02 00 00"},
      {"1E2E3", "0E 00 00 64 00 00"},
      {"5.999999999999999", "0E 83 3F FF FF FF"},
      {"1E20", "0E C3 2D 78 EB C5"},
      // 2^60 - 1 stays exact: rounding through a double would give 2^60.
      {"1152921504606846975", "0E BC 7F FF FF FF"},
      {"9223372036854775807", "0E BF 7F FF FF FF"},
      // Exponent notation with a sign, as the lexer now keeps it.
      {"1E-3", "0E 77 03 12 6E 97"},
      {"1E+3", "0E 00 00 E8 03 00"},
      {"2.5E+2", "0E 00 00 FA 00 00"},
      {".5E-3", "0E 76 03 12 6E 97"},
      // Non-zero values below 2^-128 are written as zero.
      {"1E-39", "0E 00 00 00 00 00"},
      {"3E-39", "0E 01 02 AB 1E 27"},
      {"1E-400", "0E 00 00 00 00 00"},
      {"1.7E38", "0E FF 7F C9 9E 3C"},
      // A signed, fractional exponent (an input the number fuzzer made).
      {"922-0E-226.8+279E.2", "0E 00 00 00 00 00"},
      {"4E-2.5", "0E 7A 4F 3E 37 21"},
      // Either side of the short reads' 16 bytes, and of their exponents.
      {"1234567890123456", "0E B3 0C 5A A7 91"},
      {"12345678901234567", "0E B6 2F 71 51 75"},
      {".00000000000001", "0E 52 34 24 DC 35"},
      {"0.0000000000000001", "0E 4B 66 95 94 BE"},
      {"9.99999999999E22", "0E CD 29 68 16 3F"},
      {"1E-22", "0E 37 71 C9 00 80"},
      {"1E23", "0E CD 29 68 16 3F"},
      {"1E-23", "0E 34 41 6D 9A 00"},
      {"1E005", "0E 91 43 50 00 00"},
      {"1E5.5", "0E 93 1A 68 78 83"},
      {"1E+", "0E 00 00 01 00 00"},
      {"2E3-1", "0E 00 00 D0 07 00"},
  };
  for (const auto& c : kCases) {
    Encoder encoder;
    // The token's own characters must come first and unchanged; the rows list only the hidden part
    // that follows them.
    std::string token_hex = Hex(c.token);
    EXPECT_EQ(token_hex + " " + c.hidden, encoder.HexOf(c.token))
        << "token: " << c.token;
    EXPECT_EQ("", encoder.output()) << "token: " << c.token;
  }
}

// Only the text changes case; the value is read as usual, so 1e3 still hides 1000 as E8 03.
TEST(GETCODE, LowerCaseExponentIsWrittenInUpperCase) {
  Encoder encoder;
  EXPECT_EQ(Hex("1E3") + " 0E 00 00 E8 03 00", encoder.HexOf("1e3"));
  EXPECT_EQ(Hex("72.58E-16") + " 0E 52 02 BF 9D FB",
            encoder.HexOf("72.58e-16"));
}

// The tokens fail at different points: 1E309 is beyond a double, while 2E38 fits a double but not
// the five-byte form. The long one is 2^127 written out, the smallest value refused.
TEST(GETCODE, NumbersTheHiddenFormCannotHoldAreReported) {
  for (const char* token : {"1E309", "0E999", "1.8E308", "2E38", "1E39",
                            "170141183460469231731687303715884105728"}) {
    Encoder encoder;
    EXPECT_EQ("absent", encoder.HexOf(token)) << "token: " << token;
    EXPECT_EQ("Number too big at line 1", encoder.output())
        << "token: " << token;
  }
}

// 2^127 is 0.5 * 2^128 and would need exponent byte 256, so the double just below it is the
// largest that fits. At the other end 2^-128 is 0.5 * 2^-127 with exponent byte 1; anything
// smaller would need 0, which marks the whole-number form, and is written as zero.
TEST(VAL2FLT, RangeEndsAtTwoToThe127) {
  EXPECT_FALSE(VAL2FLT(Number::Real(0x1p127), ""));
  EXPECT_EQ("0E FF 7F FF FF FF",
            Hex(*VAL2FLT(Number::Real(std::nextafter(0x1p127, 0.0)), "")));
  EXPECT_EQ("0E 01 00 00 00 00", Hex(*VAL2FLT(Number::Real(0x1p-128), "")));
  EXPECT_EQ("0E 00 00 00 00 00",
            Hex(*VAL2FLT(Number::Real(std::nextafter(0x1p-128, 0.0)), "")));
  // Negative zero must give the same bytes as zero, and the next line shows that a whole number is
  // stored by its magnitude, with the sign byte left at 00.
  EXPECT_EQ("0E 00 00 00 00 00", Hex(*VAL2FLT(Number::Real(-0.0), "")));
  EXPECT_EQ("0E 00 00 05 00 00", Hex(*VAL2FLT(Number::Whole(-5), "")));
}

TEST(GETCODE, BinFlagReadsTheNextNumberTokenInBase2) {
  Encoder e;
  EXPECT_EQ("C4", e.HexOf("BIN"));
  // The first 1010 uses up the flag and hides ten; the same token right after it is decimal again,
  // and 1010 is 0x03F2.
  EXPECT_EQ(Hex("1010") + " 0E 00 00 0A 00 00", e.HexOf("1010"));
  EXPECT_EQ(Hex("1010") + " 0E 00 00 F2 03 00", e.HexOf("1010"));

  EXPECT_EQ("C4", e.HexOf("bin"));
  // Reading in base 2 stops at the first character that is not 0 or 1, so 12 hides 1 and the 7
  // below, with no binary digit at all, hides 0.
  EXPECT_EQ(Hex("12") + " 0E 00 00 01 00 00", e.HexOf("12"));
  EXPECT_EQ("C4", e.HexOf("BIN"));
  EXPECT_EQ(Hex("7") + " 0E 00 00 00 00 00", e.HexOf("7"));

  // The flag survives words, strings and keywords in between.
  EXPECT_EQ("C4", e.HexOf("BIN"));
  EXPECT_EQ(Hex("x"), e.HexOf("x"));
  EXPECT_EQ(Hex("\"s\""), e.HexOf("\"s\""));
  EXPECT_EQ("F5", e.HexOf("PRINT"));
  // The 5 hides 0 only because the flag is still set from the BIN four tokens earlier; the next 5
  // shows that it is now cleared.
  EXPECT_EQ(Hex("5") + " 0E 00 00 00 00 00", e.HexOf("5"));
  EXPECT_EQ(Hex("5") + " 0E 00 00 05 00 00", e.HexOf("5"));
}

// Sixteen ones are 65535 and still fit the whole-number form. Seventeen are 131071, which takes
// the floating form with exponent 128 + 17 = 0x91, while sixteen zeros before a 1 add nothing. In
// 101e2 the digits end at the letter, giving 5, though the text still gets its capital E.
TEST(GETCODE, BinNumbersOfEveryLengthAndForm) {
  static const struct {
    const char* token;
    const char* text;
    const char* hidden;
  } kCases[] = {
      {"1111111111111111", "1111111111111111", "0E 00 00 FF FF 00"},
      {"11111111111111111", "11111111111111111", "0E 91 7F FF 80 00"},
      {"00000000000000001", "00000000000000001", "0E 00 00 01 00 00"},
      {"0", "0", "0E 00 00 00 00 00"},
      {"101e2", "101E2", "0E 00 00 05 00 00"},
      {"1.1", "1.1", "0E 00 00 01 00 00"},
  };
  for (const auto& c : kCases) {
    Encoder e;
    EXPECT_EQ("C4", e.HexOf("BIN"));
    EXPECT_EQ(Hex(c.text) + " " + c.hidden, e.HexOf(c.token))
        << "token: " << c.token;
    // The number cleared the flag.
    EXPECT_EQ(Hex("10") + " 0E 00 00 0A 00 00", e.HexOf("10"));
  }
}

// Whole exponents up to 22 take 10^k from a table: it must be what
// std::pow gives, or hidden numbers would change.
TEST(ExponentValue, TabledPowersAreThoseOfPow) {
  // The range runs past 22 on both sides, so it covers the table, its ends and the powers beyond
  // it.
  for (int k = -25; k <= 25; ++k) {
    for (const char* mantissa : {"1", "7", ".522", "72.58", "3.14159"}) {
      for (const char* mark : {"E", "e"}) {
        // Odd positive exponents are written with a plus and even ones without, so both spellings
        // are tried.
        const std::string sign = k < 0 ? "-" : (k % 2 ? "+" : "");
        const std::string token =
            mantissa + std::string(mark) + sign + std::to_string(std::abs(k));
        // The comparison is exact on purpose: a difference in the last bit of the double could
        // change a hidden number.
        EXPECT_EQ(ReadDecimal(mantissa).AsDouble() *
                      std::pow(10.0, static_cast<double>(k)),
                  ExponentValue(token))
            << token;
      }
    }
  }
}

// Up to 63 significant digits fit a signed 64-bit integer and stay exact.
TEST(BinaryValue, ExactThenRoundedThenZero) {
  Number n = BinaryValue(std::string(60, '1'));
  EXPECT_TRUE(n.exact);
  EXPECT_EQ((std::int64_t{1} << 60) - 1, n.whole);
  // The three leading zeros do not use up any of the 63 digits, and the 2 ends the number.
  n = BinaryValue("000" + std::string(63, '1') + "2");
  EXPECT_TRUE(n.exact);
  EXPECT_EQ(std::numeric_limits<std::int64_t>::max(), n.whole);
  // Sixty-four ones exceed the integer, and 2^64 - 1 has more bits than a double's 53, so it
  // rounds up to 2^64.
  n = BinaryValue(std::string(64, '1'));
  EXPECT_FALSE(n.exact);
  EXPECT_EQ(0x1p64, n.real);
  // With 65 digits the result is an exact zero, not a larger real. Text that does not start with a
  // binary digit gives zero as well.
  n = BinaryValue("1" + std::string(64, '0'));
  EXPECT_TRUE(n.exact);
  EXPECT_EQ(0, n.whole);
  EXPECT_EQ(0, BinaryValue("E1").whole);
}

// A keyword must match the whole token: "go" alone, PRINTX and a quoted PRINT stay as text. A byte
// such as 0xC1 passes through unchanged even though it lies in the range of the keyword bytes.
TEST(GETCODE, KeywordsWordsAndOperators) {
  static const struct {
    const char* token;
    const char* bytes;
  } kCases[] = {
      {"print", "F5"},
      {"Print", "F5"},
      {"PRINT", "F5"},
      {"to", "CC"},
      {"go", "67 6F"},
      {"GO TO", "EC"},
      {"GO SUB", "ED"},
      {"DEF FN", "CE"},
      {"OPEN #", "D3"},
      {"close #", "D4"},
      {"INKEY$", "A6"},
      {"<>", "C9"},
      {"<=", "C7"},
      {">=", "C8"},
      {"PI", "A7"},
      {"pi", "70 69"},
      {"Pi", "50 69"},
      {"PRINTX", "50 52 49 4E 54 58"},
      {"\"PRINT\"", "22 50 52 49 4E 54 22"},
      {"\"\"", "22 22"},
      {"\t", "09"},
      {"@", "40"},
      {"\xC1", "C1"},
  };
  for (const auto& c : kCases) {
    Encoder encoder;
    EXPECT_EQ(c.bytes, encoder.HexOf(c.token)) << "token: " << c.token;
  }
}

// The short forms go by the token's text, not its value: 0, 1 and 3 become NOT PI, SGN PI and INT
// PI, but 00 and 0.0 become VAL with the text in quotes. VAL "2" takes 4 bytes where the digit and
// its hidden number take 7.
TEST(GETCODE, MemorySavingForms) {
  static const struct {
    const char* token;
    const char* bytes;
  } kCases[] = {
      {"0", "C3 A7"},
      {"1", "BC A7"},
      {"3", "BA A7"},
      {"2", "B0 22 32 22"},
      {"10", "B0 22 31 30 22"},
      {"00", "B0 22 30 30 22"},
      {"0.0", "B0 22 30 2E 30 22"},
      {".5", "B0 22 2E 35 22"},
      {".", "B0 22 2E 22"},
      {"1E10", "B0 22 31 45 31 30 22"},
      {"1e-3", "B0 22 31 45 2D 33 22"},
      {"2E", "B0 22 32 45 22"},
      {"1.2.3", "B0 22 31 2E 32 2E 33 22"},
      // No value is computed, so nothing is too big.
      {"1E999", "B0 22 31 45 39 39 39 22"},
      // Everything else is encoded as without the forms.
      {"PRINT", "F5"},
      {"x", "78"},
      {"\"0\"", "22 30 22"},
  };
  for (const auto& c : kCases) {
    Encoder encoder(true);
    EXPECT_EQ(c.bytes, encoder.HexOf(c.token)) << "token: " << c.token;
    EXPECT_EQ("", encoder.output()) << "token: " << c.token;
  }
  // An unterminated string must still be refused with the forms switched on.
  Encoder encoder(true);
  EXPECT_FALSE(encoder.Encode("\"open"));
}

TEST(GETCODE, ZeroBeforeATighterOperatorIsNotWrittenAsNotPi) {
  // NOT PI+1 would read as NOT (PI+1).
  static const struct {
    const char* next;
    const char* bytes;
  } kCases[] = {
      {"+", "B0 22 30 22"},  {"-", "B0 22 30 22"},  {"*", "B0 22 30 22"},
      {"/", "B0 22 30 22"},  {"^", "B0 22 30 22"},  {"=", "B0 22 30 22"},
      {"<", "B0 22 30 22"},  {">", "B0 22 30 22"},  {"<>", "B0 22 30 22"},
      {"<=", "B0 22 30 22"}, {">=", "B0 22 30 22"}, {"", "C3 A7"},
      {")", "C3 A7"},        {",", "C3 A7"},        {";", "C3 A7"},
      {":", "C3 A7"},        {"TO", "C3 A7"},       {"THEN", "C3 A7"},
      {"AND", "C3 A7"},      {"OR", "C3 A7"},       {"STEP", "C3 A7"},
  };
  // The last argument is the token that follows. NOT binds less tightly than arithmetic and
  // comparisons, so a zero before those falls back to VAL "0"; AND and OR bind more loosely still
  // and leave NOT PI intact.
  for (const auto& c : kCases) {
    RunContext run;
    EXPECT_EQ(c.bytes, Hex(*GETCODE(run, "0", 1, true, c.next)))
        << "next: " << c.next;
  }
  // SGN PI and INT PI are functions and bind first: they stay.
  RunContext run;
  EXPECT_EQ("BC A7", Hex(*GETCODE(run, "1", 1, true, "+")));
  EXPECT_EQ("BA A7", Hex(*GETCODE(run, "3", 1, true, "^")));
}

TEST(GETCODE, MemorySavingFormsIgnoreTheBinFlag) {
  Encoder e(true);
  EXPECT_EQ("C4", e.HexOf("BIN"));
  // The digits go into the VAL text as typed, with no reading in base 2, and a preceding BIN does
  // not keep 1 from its short form either.
  EXPECT_EQ("B0 22 31 30 31 30 22", e.HexOf("1010"));
  EXPECT_EQ("C4", e.HexOf("BIN"));
  EXPECT_EQ("BC A7", e.HexOf("1"));
  EXPECT_EQ("B0 22 35 22", e.HexOf("5"));
}

TEST(GETCODE, UnterminatedStringIsReportedWithTheLineIndex) {
  // A lone quote (what the lexer leaves of a quote at the end of a body) is
  // unterminated too, with and without the memory-saving forms.
  for (const char* token : {"\"abc", "\""}) {
    for (bool optimise : {false, true}) {
      Encoder encoder(optimise);
      // The 12 passed here must come back in the message, as nothing in the token itself tells the
      // line.
      EXPECT_FALSE(encoder.Encode(token, 12)) << "token: " << token;
      EXPECT_EQ("Unterminated string at line 12", encoder.output())
          << "token: " << token;
    }
  }
}

}  // namespace
}  // namespace morla
