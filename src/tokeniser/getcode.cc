#include "tokeniser/getcode.h"

#include <array>
#include <bit>
#include <cmath>
#include <limits>

#include "text/bytes.h"
#include "tokeniser/keywords.h"
#include "tokeniser/memory_saving.h"

namespace morla {
namespace {

constexpr char kHiddenNumberMarker = 0x0E;
constexpr std::uint8_t kBinKeyword = 0xC4;
constexpr std::uint64_t kLargestSmallInteger = 65535;
constexpr int kExponentBias = 128;  // exponent byte = 128 + base-2 exponent
constexpr int kMantissaBits = 32;
constexpr std::uint32_t kSignBit = 0x80000000u;  // replaces the leading 1

using FiveBytes = std::array<std::uint8_t, 5>;

constexpr FiveBytes SmallInteger(std::uint64_t n) {
  return {0x00, 0x00, static_cast<std::uint8_t>(n & 0xFF),
          static_cast<std::uint8_t>(n >> 8), 0x00};
}

constexpr FiveBytes Floating(int exponent, std::uint32_t mantissa) {
  if (exponent + kExponentBias <= 0) return SmallInteger(0);  // underflow
  mantissa &= ~kSignBit;
  return {static_cast<std::uint8_t>(exponent + kExponentBias),
          static_cast<std::uint8_t>(mantissa >> 24),
          static_cast<std::uint8_t>(mantissa >> 16),
          static_cast<std::uint8_t>(mantissa >> 8),
          static_cast<std::uint8_t>(mantissa)};
}

// An exact whole number keeps all its digits: 2^60 - 1 must not become 2^60.
FiveBytes FromWhole(std::int64_t value) {
  std::uint64_t m = value < 0 ? 0 - static_cast<std::uint64_t>(value)
                              : static_cast<std::uint64_t>(value);
  if (m <= kLargestSmallInteger) return SmallInteger(m);
  int digits = static_cast<int>(std::bit_width(m));
  std::uint64_t top = digits >= kMantissaBits ? m >> (digits - kMantissaBits)
                                              : m << (kMantissaBits - digits);
  return Floating(digits, static_cast<std::uint32_t>(top));
}

std::optional<FiveBytes> FromReal(double value) {
  double m = std::fabs(value);
  if (!std::isfinite(m) || m >= 0x1p127) return std::nullopt;
  double whole = std::trunc(m);
  if (whole == m && whole <= static_cast<double>(kLargestSmallInteger)) {
    return SmallInteger(static_cast<std::uint64_t>(whole));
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

// Appends 0x0E and the five-byte form of |value|; false when it has none.
bool AppendHiddenNumber(Number value, std::string& out) {
  std::optional<FiveBytes> five =
      value.exact ? FromWhole(value.whole) : FromReal(value.real);
  if (!five) return false;
  const char bytes[6] = {
      kHiddenNumberMarker,           static_cast<char>((*five)[0]),
      static_cast<char>((*five)[1]), static_cast<char>((*five)[2]),
      static_cast<char>((*five)[3]), static_cast<char>((*five)[4])};
  out.append(bytes, sizeof bytes);
  return true;
}

bool IsNumberToken(std::string_view token) {
  return IsDigitLed(token) || PrefixEqual(token, ".");
}

// Short whole numbers, the most common ones, with their hidden form: the
// bytes that FromWhole gives. False, with nothing written, for any other token.
inline bool AppendShortWhole(std::string_view token, std::string& out) {
  if (token.size() > 4) return false;
  std::uint32_t n = 0;
  for (char c : token) {
    if (!IsDigit(c)) return false;
    n = n * 10 + static_cast<std::uint32_t>(c - '0');
  }
  const char bytes[6] = {
      kHiddenNumberMarker,       0, 0, static_cast<char>(n & 0xFF),
      static_cast<char>(n >> 8), 0};
  out.append(token);
  out.append(bytes, sizeof bytes);
  return true;
}

// A number token's bytes; false after the message.
[[gnu::noinline]] bool AppendNumber(RunContext& run, std::string_view file_name,
                                    std::string_view token,
                                    std::int64_t line_index, bool optimise,
                                    std::string_view next_token,
                                    std::string& out) {
  // The BIN flag means nothing here: the text is read when the program runs.
  if (optimise) {
    AppendMemorySavingForm(token, next_token, out);
    return true;
  }
  bool marked = false;  // holds an "E" or "e"
  for (char c : token) marked |= UpperByte(c) == 'E';
  Number value;
  if (run.bin) {
    run.bin = false;
    value = BinaryValue(token);
  } else if (marked) {
    value = Number::Real(ExponentValue(UpperCase(token)));
  } else {
    value = ReadDecimal(token);
  }
  // Only an "e" is written differently in upper case.
  if (marked) {
    AppendUpperCase(out, token);
  } else {
    out.append(token);
  }
  if (AppendHiddenNumber(value, out)) return true;
  run.console.ReportAtLine(file_name, "Number too big", line_index);
  return false;
}

}  // namespace

std::optional<std::string> VAL2FLT(Number value, std::string_view text) {
  std::string bytes(text);
  if (!AppendHiddenNumber(value, bytes)) return std::nullopt;
  return bytes;
}

Number BinaryValue(std::string_view upper) {
  std::uint64_t value = 0;
  int digits = 0;
  for (char c : upper) {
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

double ExponentValue(std::string_view upper) {
  size_t e = upper.find('E');
  double mantissa = ReadDecimal(upper.substr(0, e)).AsDouble();
  double exponent = e == std::string_view::npos
                        ? 0.0
                        : ReadDecimal(upper.substr(e + 1)).AsDouble();
  return mantissa * std::pow(10.0, exponent);
}

bool AppendCode(RunContext& run, std::string_view file_name,
                std::string_view token, std::int64_t line_index, bool optimise,
                std::string_view next_token, std::string& out) {
  const char first = token.front();
  // Every keyword begins with a letter, "<" or ">".
  if (IsLetter(first) || first == '<' || first == '>') {
    if (std::optional<std::uint8_t> byte = KeywordOf(token)) {
      if (*byte == kBinKeyword) run.bin = true;
      out.push_back(static_cast<char>(*byte));
      return true;
    }
  }
  if (IsNumberToken(token)) {
    // The BIN flag and the memory-saving forms read the text otherwise.
    if (!optimise && !run.bin && AppendShortWhole(token, out)) return true;
    return AppendNumber(run, file_name, token, line_index, optimise, next_token,
                        out);
  }
  // A lone quote opens a string that nothing closes.
  if (first == '"' && (token.size() == 1 || token.back() != '"')) {
    run.console.ReportAtLine(file_name, "Unterminated string", line_index);
    return false;
  }
  if (token.size() == 1) {
    out.push_back(first);
  } else {
    out.append(token);
  }
  return true;
}

std::optional<std::string> GETCODE(RunContext& run, std::string_view file_name,
                                   std::string_view token,
                                   std::int64_t line_index, bool optimise,
                                   std::string_view next_token) {
  std::string bytes;
  if (!AppendCode(run, file_name, token, line_index, optimise, next_token,
                  bytes))
    return std::nullopt;
  return bytes;
}

}  // namespace morla
