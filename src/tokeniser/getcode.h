// The token encoder: the bytes that stand for one token of a program line, a
// keyword byte, a number's text followed by its hidden number (or, when the
// run optimises, a memory-saving form), or the token as written. The line
// compiler writes them in place with AppendCode, token after token in source
// order, as the BIN keyword changes how the next number token is read;
// GETCODE gives one token's bytes as a string.
#ifndef MORLA_TOKENISER_GETCODE_H_
#define MORLA_TOKENISER_GETCODE_H_

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "format/hidden_number.h"
#include "text/byte_buffer.h"
#include "text/bytes.h"
#include "text/line_error.h"
#include "text/number.h"
#include "tokeniser/atokens.h"
#include "tokeniser/keywords.h"

namespace morla {

// What one conversion carries from token to token and line to line: the BIN
// flag (set by a BIN keyword, cleared by the plain-form number token that it
// makes read in base 2), and the failure that ended it, if one did.
struct RunContext {
  bool bin = false;
  std::optional<LineError> failure;
};

// The bytes for `token` (non-empty). `next_token` is the token after it in
// the same line, empty at the end; only the memory-saving form of 0 looks at
// it. On failure (an unterminated string, or a number that no hidden number
// can hold) sets run.failure, naming `line_index` and column 0, and gives
// nullopt.
[[nodiscard]] std::optional<std::string> GETCODE(
    RunContext& run, std::string_view token, std::int64_t line_index,
    bool optimise, std::string_view next_token = {});

// What the encoder needs besides the token: the run, whether it writes the
// memory-saving forms, and the line a failure names, with the text that its
// column counts in (tokens are views into it, but for those the lexer joined
// from bytes apart). Where escapes gave bytes, `read` is the line as the
// lexer reads it (LiteralReading in lexer.h), a text of the same size;
// otherwise it is empty.
struct TokenContext {
  RunContext& run;
  std::int64_t line_index;
  bool optimise;
  std::string_view line;
  std::string_view read = {};
};

// A failure's column when its token is no view into the context's line: the
// line compiler finds the token again.
inline constexpr size_t kJoinedTokenColumn = std::string_view::npos;

// The most bytes that AppendCode (and a DEF FN placeholder before the token)
// adds to the token's own.
inline constexpr size_t kMostAddedBytes = 12;

// The parts of AppendCode below, out of line: a number token's bytes (its
// text and hidden number, or its memory-saving form), and the failure of a
// string that nothing closes; nullptr after run.failure is set.
[[nodiscard]] char* AppendNumber(const TokenContext& e, std::string_view token,
                                 std::string_view next_token, char* at);
// AppendNumber where the run writes no memory-saving form and the BIN flag
// is clear.
[[nodiscard]] char* AppendDecimalNumber(const TokenContext& e,
                                        std::string_view token, char* at);
[[nodiscard]] char* FailUnterminatedString(const TokenContext& e,
                                           std::string_view token);

// Number tokens. AppendAnyNumber encodes any of them; AppendNumber and
// AppendDecimalNumber try short cuts first, each for the common tokens of
// one form, and each must agree with the general reader it stands for:
// AppendShortWhole below, and AppendShortDecimal and AppendShortBinary in
// getcode.cc, with AppendAnyNumber; ShortExponent with ReadDecimal;
// BelowHiddenLimit with AppendAnyNumber's failure.
// tests/number_pairs_test.cc and fuzz/number_fuzzer.cc hold each pair
// together.

// A number token's bytes at `at`: its text (an "e" as "E") and its hidden
// number, from the value ReadDecimal, ExponentValue or (after BIN, whose
// flag it clears) BinaryValue gives; or, when the run optimises, its
// memory-saving form. nullptr after run.failure is set, for a value that no
// hidden number holds.
[[nodiscard]] char* AppendAnyNumber(const TokenContext& e,
                                    std::string_view token,
                                    std::string_view next_token, char* at);

// The exponent after a number's mark when it is written as an optional sign
// and one or two digits, and nothing else: its value, as ReadDecimal reads
// it; nullopt for any other text.
__attribute__((always_inline)) inline std::optional<int> ShortExponent(
    std::string_view text) {
  const char* p = text.data();
  const char* const end = p + text.size();
  const bool negative = p < end && *p == '-';
  if (p < end && (*p == '-' || *p == '+')) ++p;
  const auto digits = end - p;
  if (digits == 0 || digits > 2) return std::nullopt;
  unsigned k = static_cast<unsigned char>(p[0]) - unsigned{'0'};
  if (k > 9) return std::nullopt;
  if (digits == 2) {
    const unsigned digit = static_cast<unsigned char>(p[1]) - unsigned{'0'};
    if (digit > 9) return std::nullopt;
    k = k * 10 + digit;
  }
  return negative ? -static_cast<int>(k) : static_cast<int>(k);
}

// Whether a number token's decimal value is certainly finite and below
// 10^38, within reach of a hidden number (below 2^127): at most 38 bytes,
// and after an exponent mark one or two digits that keep the whole below
// 10^38. A short cut for the question whether AppendAnyNumber gives the
// token a hidden number: where it says yes, AppendAnyNumber does. Any other
// token is left to the encoder.
inline constexpr size_t kMostSafeDigits = 38;

inline bool ExponentBelowHiddenLimit(std::string_view token, size_t mark) {
  const std::optional<int> k = ShortExponent(token.substr(mark + 1));
  return k && (*k < 0 || mark + static_cast<size_t>(*k) <= kMostSafeDigits);
}

__attribute__((always_inline)) inline bool BelowHiddenLimit(
    std::string_view token) {
  if (token.size() > kMostSafeDigits) return false;
  size_t mark = 0;
  while (mark < token.size() && !IsExponentMark(token[mark])) ++mark;
  return mark == token.size() || ExponentBelowHiddenLimit(token, mark);
}

// A string token that nothing closes: a lone quote, or no quote at its end.
constexpr bool IsUnterminatedString(std::string_view token) {
  return token.size() == 1 || token.back() != '"';
}

// Short whole numbers, the most common number tokens: up to four digits,
// written at `at` with the small-integer form of their value, as
// AppendAnyNumber writes them; the cursor past them. nullptr, with nothing
// written, for any other token.
__attribute__((always_inline)) inline char* AppendShortWhole(
    std::string_view token, char* at) {
  const size_t size = token.size();
  if (size > 4) return nullptr;
  // Written out for the four places rather than looped over: measured
  // cheaper, the size tested once a place.
  const char* const p = token.data();
  unsigned n = 0;
  const auto take = [&](size_t i) __attribute__((always_inline)) {
    const unsigned digit = static_cast<unsigned char>(p[i]) - unsigned{'0'};
    n = n * 10 + digit;
    return digit <= 9;
  };
  if (size > 0 && !take(0)) return nullptr;
  if (size > 1 && !take(1)) return nullptr;
  if (size > 2 && !take(2)) return nullptr;
  if (size > 3 && !take(3)) return nullptr;
  return PutHiddenWord(PutBytes(at, token), SmallIntegerWord(n));
}

// GETCODE for the line compiler: writes the bytes of `token`, of the kind
// the lexer found, at `at`, which has room for token.size() +
// kMostAddedBytes, and gives the cursor past them. nullptr after
// run.failure is set (its column the token's offset in e.line, or
// kJoinedTokenColumn), with any bytes in part written. Inline, as it
// runs for every token. kPlainForms: the run is known to write no
// memory-saving form, which then need not be asked.
template <bool kPlainForms = false>
[[nodiscard]] __attribute__((always_inline)) inline char* AppendCode(
    const TokenContext& e, TokenKind kind, std::string_view token,
    std::string_view next_token, char* at) {
  switch (kind) {
    case TokenKind::kSymbol:
    case TokenKind::kWord:
      // No single byte is a keyword ("<>", "<=" and ">=" are): a one-letter
      // name or a one-byte symbol is written as it is.
      static_assert(kShortestKeyword >= 2);
      if (token.size() == 1) {
        *at = token.front();
        return at + 1;
      }
      if (std::optional<std::uint8_t> byte = KeywordOf(token)) {
        if (*byte == kBinKeyword) e.run.bin = true;
        *at = static_cast<char>(*byte);
        return at + 1;
      }
      return PutBytes(at, token);
    case TokenKind::kNumber:
      // The BIN flag and the memory-saving forms read the text otherwise.
      if ((kPlainForms || !e.optimise) && !e.run.bin) {
        if (char* past = AppendShortWhole(token, at)) return past;
        return AppendDecimalNumber(e, token, at);
      }
      return AppendNumber(e, token, next_token, at);
    case TokenKind::kString:
      if (IsUnterminatedString(token)) return FailUnterminatedString(e, token);
      [[fallthrough]];
    case TokenKind::kRemText:
    case TokenKind::kLiteral:
      return PutBytes(at, token);
    case TokenKind::kNone:
      break;
  }
  return at;
}

// `text`, then 0x0E and the five-byte form of |value|: the small-integer form
// for the whole values 0 to 65535, otherwise the floating form with its 32-bit
// mantissa truncated. A non-zero value below 2^-128 gives the form of zero.
// nullopt when the value is infinite, NaN, or 2^127 or more.
[[nodiscard]] std::optional<std::string> VAL2FLT(Number value,
                                                 std::string_view text);

// The values of a number token.
// Base 2: the leading run of "0" and "1" bytes; exact up to 2^63 - 1, rounded
// to double below 2^64, and 0 for 2^64 or more.
Number BinaryValue(std::string_view token);
// Exponent notation: the decimal value before the first "E" or "e" times 10
// to the decimal value after it, in double precision (std::pow).
double ExponentValue(std::string_view token);

}  // namespace morla

#endif  // MORLA_TOKENISER_GETCODE_H_
