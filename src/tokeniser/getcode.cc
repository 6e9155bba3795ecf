#include "tokeniser/getcode.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "text/bytes.h"
#include "tokeniser/keywords.h"
#include "tokeniser/memory_saving.h"

namespace morla {
namespace {

constexpr std::uint64_t kLargestSmallInteger = 65535;
constexpr int kExponentBias = 128;  // exponent byte = 128 + base-2 exponent
constexpr int kMantissaBits = 32;
constexpr std::uint32_t kSignBit = 0x80000000u;  // replaces the leading 1

constexpr HiddenWord kMarkerByte = static_cast<std::uint8_t>(kHiddenNumberMarker);

// The exponent byte, then the mantissa high byte first.
constexpr HiddenWord Floating(int exponent, std::uint32_t mantissa) {
  if (exponent + kExponentBias <= 0) return SmallIntegerWord(0);  // underflow
  mantissa &= ~kSignBit;
  return kMarkerByte |
         static_cast<HiddenWord>(exponent + kExponentBias) << 8 |
         HiddenWord{mantissa >> 24} << 16 |
         HiddenWord{(mantissa >> 16) & 0xFF} << 24 |
         HiddenWord{(mantissa >> 8) & 0xFF} << 32 |
         HiddenWord{mantissa & 0xFF} << 40;
}

// An exact whole number keeps all its digits: 2^60 - 1 must not become 2^60.
HiddenWord FromWhole(std::int64_t value) {
  std::uint64_t m = value < 0 ? 0 - static_cast<std::uint64_t>(value)
                              : static_cast<std::uint64_t>(value);
  if (m <= kLargestSmallInteger) return SmallIntegerWord(m);
  int digits = static_cast<int>(std::bit_width(m));
  std::uint64_t top = digits >= kMantissaBits ? m >> (digits - kMantissaBits)
                                              : m << (kMantissaBits - digits);
  return Floating(digits, static_cast<std::uint32_t>(top));
}

std::optional<HiddenWord> FromReal(double value) {
  double m = std::fabs(value);
  if (!std::isfinite(m) || m >= 0x1p127) return std::nullopt;
  // A whole number up to the largest small integer converts to one and back
  // unchanged (a cut, not a call to trunc).
  if (m <= static_cast<double>(kLargestSmallInteger)) {
    const auto whole = static_cast<std::uint32_t>(m);
    if (static_cast<double>(whole) == m) return SmallIntegerWord(whole);
  }
  // m = f * 2^e with 0.5 <= f < 1: e is the number of integer digits (or
  // minus the leading zero bits of the fraction), and the first 32 bits of f
  // are the mantissa, cut off without rounding.
  // For a normal m both come straight from its bits: the stored exponent
  // less 1022, and the top 32 of the 53 significant bits.
  if (m >= 0x1p-1022) {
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


constexpr bool IsExponentMark(char c) { return c == 'E' || c == 'e'; }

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

// The exponent after a mark when it is a whole number within the table: an
// optional sign and up to two digits, then the end or a byte that ends the
// decimal reader (not a digit, not "."). nullopt otherwise.
std::optional<int> TabledExponent(std::string_view text) {
  size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) ++i;
  int k = 0;
  size_t digits = 0;
  while (i < text.size() && IsDigit(text[i]) && digits < 3) {
    k = k * 10 + (text[i++] - '0');
    ++digits;
  }
  if (digits == 0 || digits == 3 || k > kTabledExponent) return std::nullopt;
  if (i < text.size() && text[i] == '.') return std::nullopt;
  return negative ? -k : k;
}

}  // namespace

namespace {

// A number token of digits with at most one ".", at most 18 of them: the
// value that ReadDecimal gives it, in one pass (a whole number, or the digits
// as one whole number divided by the power of ten of the fraction); nullopt
// for any other token.
__attribute__((always_inline)) inline std::optional<Number> PlainDecimal(
    std::string_view token) {
  constexpr size_t kMostDigits = 18;
  // 19 digits at most, which 64 bits hold without a sign.
  if (token.size() > kMostDigits + 1) return std::nullopt;
  std::uint64_t n = 0;
  size_t dot = token.size();
  for (size_t i = 0; i < token.size(); ++i) {
    const char c = token[i];
    if (IsDigit(c)) {
      n = n * 10 + static_cast<std::uint64_t>(c - '0');
    } else if (c == '.' && dot == token.size()) {
      dot = i;
    } else {
      return std::nullopt;
    }
  }
  const size_t digits = token.size() - (dot < token.size() ? 1 : 0);
  if (digits == 0 || digits > kMostDigits) return std::nullopt;
  if (dot == token.size()) return Number::Whole(static_cast<std::int64_t>(n));
  return Number::Real(static_cast<double>(n) /
                      kPowersOfTen[kTabledExponent + token.size() - dot - 1]);
}

// A number token in exponent notation whose mantissa PlainDecimal reads and
// whose exponent is within the table: the value ExponentValue gives it, in
// one pass; nullopt for any other token.
std::optional<double> ShortExponentValue(std::string_view token) {
  size_t mark = 0;
  while (mark < token.size() && !IsExponentMark(token[mark])) ++mark;
  if (mark == token.size()) return std::nullopt;
  const std::optional<Number> mantissa = PlainDecimal(token.substr(0, mark));
  if (!mantissa) return std::nullopt;
  const std::optional<int> k = TabledExponent(token.substr(mark + 1));
  if (!k) return std::nullopt;
  return mantissa->AsDouble() * kPowersOfTen[*k + kTabledExponent];
}

// AppendNumber for every other token: BIN's, exponent notation, long or
// odd ones, and the memory-saving forms.
[[gnu::noinline]] char* AppendOtherNumber(const Encoding& e,
                                          std::string_view token,
                                          std::string_view next_token,
                                          char* at) {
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
  if (!hidden) {
    e.run.console.ReportAtLine(e.file_name, "Number too big", e.line_index);
    return nullptr;
  }
  // Only an "e" is written differently in upper case.
  at = PutBytes(at, token.substr(0, mark));
  for (char c : token.substr(mark)) *at++ = UpperByte(c);
  return PutHiddenWord(at, *hidden);
}

}  // namespace

char* AppendNumber(const Encoding& e, std::string_view token,
                   std::string_view next_token, char* at) {
  if (!e.optimise && !e.run.bin) {
    if (std::optional<Number> value = PlainDecimal(token)) {
      // A plain decimal has a hidden form: its value is below 10^18.
      at = PutBytes(at, token);
      return PutHiddenWord(at, *HiddenNumber(*value));
    }
    if (std::optional<double> value = ShortExponentValue(token)) {
      // Below 10^18 times 10^22: a hidden form. An "e" is written as "E".
      if (std::optional<HiddenWord> hidden = HiddenNumber(Number::Real(*value))) {
        at = PutBytes(at, token);
        for (char* c = at - token.size(); c < at; ++c) *c = UpperByte(*c);
        return PutHiddenWord(at, *hidden);
      }
    }
  }
  return AppendOtherNumber(e, token, next_token, at);
}

char* ReportUnterminatedString(const Encoding& e) {
  e.run.console.ReportAtLine(e.file_name, "Unterminated string", e.line_index);
  return nullptr;
}

std::optional<std::string> VAL2FLT(Number value, std::string_view text) {
  std::optional<HiddenWord> hidden = HiddenNumber(value);
  if (!hidden) return std::nullopt;
  std::string bytes(text);
  bytes.resize(text.size() + sizeof *hidden);
  PutHiddenWord(bytes.data() + text.size(), *hidden);
  bytes.resize(text.size() + kHiddenNumberBytes);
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
  if (std::optional<int> k = TabledExponent(after))
    return mantissa * kPowersOfTen[*k + kTabledExponent];
  return mantissa * std::pow(10.0, ReadDecimal(after).AsDouble());
}

std::optional<std::string> GETCODE(RunContext& run, std::string_view file_name,
                                   std::string_view token,
                                   std::int64_t line_index, bool optimise,
                                   std::string_view next_token) {
  ByteBuffer bytes;
  bytes.Reserve(token.size() + kMostAddedBytes);
  char* past = AppendCode(Encoding{run, file_name, line_index, optimise},
                          KindOfFirstByte(token.front()), token, next_token,
                          bytes.cursor());
  if (!past) return std::nullopt;
  bytes.MoveTo(past);
  return std::move(bytes).Take();
}

}  // namespace morla
