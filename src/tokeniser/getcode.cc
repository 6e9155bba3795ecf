#include "tokeniser/getcode.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "text/bytes.h"
#include "tokeniser/keywords.h"
#include "tokeniser/memory_saving.h"

namespace morla {
namespace {

constexpr std::uint64_t kLargestSmallInteger = 65535;
constexpr int kMantissaBits = 32;

// The floating form of f * 2^exponent, f's first 32 bits in `mantissa`;
// below the smallest exponent, the form of 0.
constexpr HiddenWord Floating(int exponent, std::uint32_t mantissa) {
  if (exponent + kExponentBias <= 0) return SmallIntegerWord(0);  // underflow
  return FloatingWord(static_cast<std::uint8_t>(exponent + kExponentBias),
                      mantissa);
}

// An exact whole number keeps all its digits: 2^60 - 1 must not become 2^60.
__attribute__((always_inline)) inline HiddenWord FromWhole(std::int64_t value) {
  std::uint64_t m = value < 0 ? 0 - static_cast<std::uint64_t>(value)
                              : static_cast<std::uint64_t>(value);
  if (m <= kLargestSmallInteger) return SmallIntegerWord(m);
  int digits = static_cast<int>(std::bit_width(m));
  std::uint64_t top = digits >= kMantissaBits ? m >> (digits - kMantissaBits)
                                              : m << (kMantissaBits - digits);
  return Floating(digits, static_cast<std::uint32_t>(top));
}

// A finite m >= 0 that is 0 or normal (at least 2^-1022) and below 2^127.
__attribute__((always_inline)) inline HiddenWord FromNormal(double m) {
  // A whole number up to the largest small integer converts to one and back
  // unchanged (a cut, not a call to trunc).
  if (m <= static_cast<double>(kLargestSmallInteger)) {
    const auto whole = static_cast<std::uint32_t>(m);
    if (static_cast<double>(whole) == m) return SmallIntegerWord(whole);
  }
  // m = f * 2^e with 0.5 <= f < 1: e is the number of integer digits (or
  // minus the leading zero bits of the fraction), and the first 32 bits of f
  // are the mantissa, cut off without rounding. Both come straight from the
  // bits of m: the stored exponent less 1022, and the top 32 of the 53
  // significant bits.
  constexpr int kFractionBits = 52;
  constexpr std::uint64_t kFraction = (std::uint64_t{1} << kFractionBits) - 1;
  const auto bits = std::bit_cast<std::uint64_t>(m);
  const int exponent = static_cast<int>(bits >> kFractionBits) - 1022;
  const std::uint64_t significand =
      (bits & kFraction) | (std::uint64_t{1} << kFractionBits);
  return Floating(exponent,
                  static_cast<std::uint32_t>(
                      significand >> (kFractionBits + 1 - kMantissaBits)));
}

std::optional<HiddenWord> FromReal(double value) {
  double m = std::fabs(value);
  if (!std::isfinite(m) || m >= 0x1p127) return std::nullopt;
  if (m >= 0x1p-1022 || m == 0) return FromNormal(m);
  int exponent = 0;
  double f = std::frexp(m, &exponent);
  auto mantissa = static_cast<std::uint32_t>(std::ldexp(f, kMantissaBits));
  return Floating(exponent, mantissa);
}

// 0x0E and the five-byte form of |value|; nullopt when it has none.
std::optional<HiddenWord> HiddenNumber(Number value) {
  if (value.exact) return FromWhole(value.whole);
  return FromReal(value.real);
}

// 10^k for |k| <= 22: exactly what std::pow(10.0, k) gives (a test holds the
// two together), without its cost.
constexpr int kTabledExponent = 22;
constexpr double kPowersOfTen[] = {
    1e-22, 1e-21, 1e-20, 1e-19, 1e-18, 1e-17, 1e-16, 1e-15, 1e-14,
    1e-13, 1e-12, 1e-11, 1e-10, 1e-9,  1e-8,  1e-7,  1e-6,  1e-5,
    1e-4,  1e-3,  1e-2,  1e-1,  1e0,   1e1,   1e2,   1e3,   1e4,
    1e5,   1e6,   1e7,   1e8,   1e9,   1e10,  1e11,  1e12,  1e13,
    1e14,  1e15,  1e16,  1e17,  1e18,  1e19,  1e20,  1e21,  1e22};
static_assert(std::size(kPowersOfTen) == 2 * kTabledExponent + 1);

// The tokens that AppendNumber reads on its fast paths have at most this
// many bytes: a copy without a call, and digits that 64 bits hold.
constexpr size_t kMostShortNumber = 16;

// The common number tokens (at most kMostShortNumber bytes), read in one
// pass: digits with at most one "." (at least one digit), then the end, or
// an exponent mark, an optional sign and one or two digits up to 22, then
// the end. Writes the token (an "e" as "E") and its hidden number at `at`;
// the cursor past them. nullptr for any other token, maybe with bytes
// written, which AppendAnyNumber then writes over.
// The value is the one that ReadDecimal, and ExponentValue with its tabled
// power, give: the digits as one whole number M, exact below 10^16, divided
// by 10^d for d digits after the "." (exact in a double), times 10^k.
__attribute__((always_inline)) inline char* AppendShortDecimal(
    std::string_view token, char* at) {
  constexpr auto kPlaceOfOne = static_cast<size_t>(kTabledExponent);  // of 10^0
  const char* const begin = token.data();
  const char* const end = begin + token.size();
  const char* p = begin;
  const char* dot = end;  // none yet
  std::uint64_t n = 0;
  // The digits up to a ".", then those after it.
  auto digits_on = [&] {
    for (; p < end; ++p) {
      const unsigned digit = static_cast<unsigned char>(*p) - unsigned{'0'};
      if (digit > 9) break;
      n = n * 10 + digit;
    }
  };
  digits_on();
  if (p < end && *p == '.') {
    dot = p++;
    digits_on();
  }
  const bool whole = dot == end;
  const auto digits = static_cast<size_t>(p - begin) - (whole ? 0 : 1);
  if (digits == 0) return nullptr;
  const auto fraction = whole ? 0 : static_cast<size_t>(p - dot) - 1;
  // M / 10^0 is M as a double, whole or not.
  const double mantissa =
      static_cast<double>(n) / kPowersOfTen[kPlaceOfOne + fraction];
  if (p == end) {
    at = PutBytes(at, token);
    if (whole) {
      return PutHiddenWord(at, FromWhole(static_cast<std::int64_t>(n)));
    }
    return PutHiddenWord(at, FromNormal(mantissa));
  }
  if (!IsExponentMark(*p)) return nullptr;
  const auto mark = static_cast<size_t>(p - begin);
  const std::optional<int> k = ShortExponent(token.substr(mark + 1));
  if (!k || *k > kTabledExponent || *k < -kTabledExponent) return nullptr;
  // Below 10^16 times 10^22, so with a hidden form, and normal unless 0.
  static_assert(kMostShortNumber <= 16 && 1e16 * 1e22 < 0x1p127);
  const double value = mantissa * kPowersOfTen[kTabledExponent + *k];
  char* const text = at;
  at = PutBytes(at, token);
  text[mark] = 'E';
  return PutHiddenWord(at, FromNormal(value));
}

// A number after BIN of binary digits alone (at most kMostShortNumber, so
// at most 65535): its text and small-integer form, the flag cleared.
// nullptr for any other token.
__attribute__((always_inline)) inline char* AppendShortBinary(
    RunContext& run, std::string_view token, char* at) {
  static_assert(kMostShortNumber <= 16);
  unsigned n = 0;
  for (char c : token) {
    const unsigned digit = static_cast<unsigned char>(c) - unsigned{'0'};
    if (digit > 1) return nullptr;
    n = n << 1 | digit;
  }
  run.bin = false;
  return PutHiddenWord(PutBytes(at, token), SmallIntegerWord(n));
}

// Sets the run's failure at `token`; nullptr. Out of line and cold: the
// encoder that calls it stays small, and keeps no token's offset for it.
[[gnu::noinline, gnu::cold]] char* Fail(const TokenContext& e,
                                        std::string_view token,
                                        std::string_view text) {
  const std::less_equal<const char*> not_after;
  const char* const line_end = e.line.data() + e.line.size();
  const size_t column = not_after(e.line.data(), token.data()) &&
                                !not_after(line_end, token.data())
                            ? static_cast<size_t>(token.data() - e.line.data())
                            : kJoinedTokenColumn;
  e.run.failure = LineError{std::string(text), e.line_index, column};
  return nullptr;
}

}  // namespace

// Out of line: AppendNumber leaves to it the long or odd tokens, BIN's past
// 16 binary digits, exponents past the table, and the memory-saving forms.
[[gnu::noinline]] char* AppendAnyNumber(const TokenContext& e,
                                        std::string_view token,
                                        std::string_view next_token, char* at) {
  // The BIN flag means nothing here: the text is read when the program runs.
  if (e.optimise) return AppendMemorySavingForm(token, next_token, at);
  size_t mark = 0;  // of the first "E" or "e", or the size
  while (mark < token.size() && !IsExponentMark(token[mark])) ++mark;
  Number value;
  if (e.run.bin) {
    e.run.bin = false;
    value = BinaryValue(token);
  } else if (mark == token.size()) {
    value = ReadDecimal(token);
  } else {
    value = Number::Real(ExponentValue(token));
  }
  std::optional<HiddenWord> hidden = HiddenNumber(value);
  if (!hidden) return Fail(e, token, "Number too big");
  // Only an "e" is written differently in upper case.
  at = PutBytes(at, token.substr(0, mark));
  for (char c : token.substr(mark)) *at++ = UpperByte(c);
  return PutHiddenWord(at, *hidden);
}

char* AppendNumber(const TokenContext& e, std::string_view token,
                   std::string_view next_token, char* at) {
  if (!e.optimise) {
    if (!e.run.bin) return AppendDecimalNumber(e, token, at);
    if (token.size() <= kMostShortNumber) {
      if (char* past = AppendShortBinary(e.run, token, at)) return past;
    }
  }
  return AppendAnyNumber(e, token, next_token, at);
}

char* AppendDecimalNumber(const TokenContext& e, std::string_view token,
                          char* at) {
  if (token.size() <= kMostShortNumber) {
    if (char* past = AppendShortDecimal(token, at)) return past;
  }
  return AppendAnyNumber(e, token, {}, at);
}

char* FailUnterminatedString(const TokenContext& e, std::string_view token) {
  return Fail(e, token, "Unterminated string");
}

std::optional<std::string> VAL2FLT(Number value, std::string_view text) {
  std::optional<HiddenWord> hidden = HiddenNumber(value);
  if (!hidden) return std::nullopt;
  std::string bytes(text);
  bytes.resize(text.size() + sizeof *hidden);
  PutHiddenWord(bytes.data() + text.size(), *hidden);
  bytes.resize(text.size() + kHiddenNumberSize);
  return bytes;
}

Number BinaryValue(std::string_view token) {
  std::uint64_t value = 0;
  int digits = 0;
  for (char c : token) {
    if (c != '0' && c != '1') break;
    if (digits == 0 && c == '0') continue;
    if (++digits > 64) return Number::Whole(0);
    value = (value << 1) | static_cast<std::uint64_t>(c - '0');
  }
  if (value >
      static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return Number::Real(static_cast<double>(value));
  }
  return Number::Whole(static_cast<std::int64_t>(value));
}

double ExponentValue(std::string_view token) {
  size_t e = 0;
  while (e < token.size() && !IsExponentMark(token[e])) ++e;
  const double mantissa = ReadDecimal(token.substr(0, e)).AsDouble();
  if (e == token.size()) return mantissa * std::pow(10.0, 0.0);
  const std::string_view after = token.substr(e + 1);
  if (std::optional<int> k = ShortExponent(after);
      k && *k >= -kTabledExponent && *k <= kTabledExponent)
    return mantissa * kPowersOfTen[*k + kTabledExponent];
  return mantissa * std::pow(10.0, ReadDecimal(after).AsDouble());
}

std::optional<std::string> GETCODE(RunContext& run, std::string_view token,
                                   std::int64_t line_index, bool optimise,
                                   std::string_view next_token) {
  ByteBuffer bytes;
  bytes.Reserve(token.size() + kMostAddedBytes);
  char* past = AppendCode(TokenContext{run, line_index, optimise, token},
                          KindOfFirstByte(token.front()), token, next_token,
                          bytes.cursor());
  if (!past) return std::nullopt;
  bytes.MoveTo(past);
  return std::move(bytes).Take();
}

}  // namespace morla
