// Covers each short-cut number reader against the general reader it must
// agree with, on every short text over the bytes that numbers are made of
// and on random longer ones: ReadShortDecimal and ReadLeadingWhole with
// ReadDecimal, ShortExponent with ReadDecimal, the token encoder's short cuts
// with AppendAnyNumber, and BelowHiddenLimit with AppendAnyNumber's failure.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "test_util.h"
#include "text/number.h"
#include "tokeniser/getcode.h"

namespace morla {
namespace {

// Every text of up to `most` bytes over `alphabet`, then `random` texts of
// `most` + 1 to 40 bytes over it (the same ones on every run).
std::vector<std::string> Texts(std::string_view alphabet, size_t most,
                               size_t random) {
  std::vector<std::string> texts = {""};
  for (size_t from = 0; texts.back().size() < most;) {
    const size_t to = texts.size();
    for (size_t i = from; i < to; ++i) {
      for (char c : alphabet) texts.push_back(texts[i] + c);
    }
    from = to;
  }
  std::mt19937 random_bytes(21);
  for (size_t n = 0; n < random; ++n) {
    std::string text(most + 1 + random_bytes() % (40 - most), ' ');
    for (char& c : text) c = alphabet[random_bytes() % alphabet.size()];
    texts.push_back(text);
  }
  return texts;
}

constexpr std::string_view kNumberBytes = "0159.Ee+- x";

TEST(NumberPairs, ReadShortDecimalAgreesWithReadingDigitByDigit) {
  for (const std::string& text : Texts(kNumberBytes, 5, 20000)) {
    if (std::optional<Number> n = ReadShortDecimal(text)) {
      EXPECT_EQ(ReadDecimalByDigits(text), *n) << "text: " << text;
    }
  }
  for (const char* text :
       {"7", "65535", "1.5", ".5", "5.", "123456789012345678"})
    EXPECT_TRUE(ReadShortDecimal(text)) << "text: " << text;
}

TEST(NumberPairs, ReadLeadingWholeAgreesWithReadDecimal) {
  // Eight bytes or more take the word-at-a-time path.
  std::vector<std::string> texts = Texts("0123456789 .:/", 4, 40000);
  for (int digits = 1; digits <= 20; ++digits) {
    for (const char* after : {" ", " PRINT", "PRINT", ".5 ", "", "\t "})
      texts.push_back(std::string(static_cast<size_t>(digits), '9') + after);
  }
  for (const std::string& text : texts) {
    if (!IsDigitLed(text)) continue;
    const std::optional<LeadingWhole> n = ReadLeadingWhole(text);
    if (!n) continue;
    EXPECT_EQ(ReadDecimal(text), Number::Whole(n->value)) << "text: " << text;
    ASSERT_LT(n->digits, text.size()) << "text: " << text;
    EXPECT_EQ(' ', text[n->digits]) << "text: " << text;
    EXPECT_TRUE(IsDigitLed(text.substr(n->digits - 1))) << "text: " << text;
  }
  EXPECT_EQ(123456789012345678,
            ReadLeadingWhole("123456789012345678 X")->value);
}

TEST(NumberPairs, ShortExponentAgreesWithReadDecimal) {
  for (const std::string& text : Texts(kNumberBytes, 4, 0)) {
    if (std::optional<int> k = ShortExponent(text)) {
      EXPECT_EQ(ReadDecimal(text), Number::Whole(*k)) << "text: " << text;
    }
  }
}

// AppendAnyNumber's bytes for `token`, or "fails: TEXT".
std::string General(RunContext& run, std::string_view token) {
  std::string bytes(token.size() + kMostAddedBytes, '\0');
  char* past = AppendAnyNumber(TokenContext{run, 1, false, token}, token, {},
                               bytes.data());
  if (past == nullptr) return "fails: " + run.failure->text;
  bytes.resize(static_cast<size_t>(past - bytes.data()));
  return test::Hex(bytes);
}

TEST(NumberPairs, EncoderShortCutsAgreeWithAppendAnyNumber) {
  for (const std::string& token : Texts(kNumberBytes, 5, 20000)) {
    if (token.empty() || KindOfFirstByte(token[0]) != TokenKind::kNumber)
      continue;
    for (bool bin : {false, true}) {
      RunContext fast_run{bin, std::nullopt};
      const std::optional<std::string> fast =
          GETCODE(fast_run, token, 1, false);
      RunContext general_run{bin, std::nullopt};
      EXPECT_EQ(General(general_run, token),
                fast ? test::Hex(*fast) : "fails: " + fast_run.failure->text)
          << "token: " << token << (bin ? " after BIN" : "");
      EXPECT_EQ(general_run.bin, fast_run.bin) << "token: " << token;
    }
  }
}

TEST(NumberPairs, BelowHiddenLimitOnlyWhereAppendAnyNumberSucceeds) {
  std::vector<std::string> tokens = Texts(kNumberBytes, 5, 20000);
  for (int digits = 30; digits <= 40; ++digits) {
    for (const char* exponent : {"", "E0", "E1", "E9", "E-9", "E99"})
      tokens.push_back(std::string(static_cast<size_t>(digits), '9') +
                       exponent);
  }
  for (const std::string& token : tokens) {
    if (token.empty() || !BelowHiddenLimit(token)) continue;
    RunContext run;
    EXPECT_NE("fails: Number too big", General(run, token))
        << "token: " << token;
  }
}

}  // namespace
}  // namespace morla
