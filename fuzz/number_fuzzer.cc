// Number tokens of digits, ".", "E", "e", "+" and "-", plain or after BIN,
// through the token encoder, against a slow computation written here from
// the definitions: the value read again digit by digit, then its base-2
// digits taken as text, bit by bit, as the hidden number's rules describe.
// On the way, each short-cut reader against the general one it stands for:
// the decimal reader's, the line number's and the exponent's against
// ReadDecimal, the encoder's against AppendAnyNumber, and BelowHiddenLimit
// against AppendAnyNumber's failure.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "text/number.h"
#include "tokeniser/getcode.h"

namespace {

using Five = std::array<std::uint8_t, 5>;
using u128 = unsigned __int128;

// When `exact`, the value is `whole` with its sign in `negative`; otherwise `real` carries its own
// sign and the other two fields are left false and 0.
struct Value {
  bool exact;
  bool negative;
  u128 whole;   // magnitude, when exact
  double real;  // when not exact
};

std::string Upper(std::string_view s) {
  std::string u(s);
  for (char& c : u) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return u;
}

// The decimal reader, as its definition reads.
Value ReadDecimal(std::string_view s) {
  size_t i = 0;
  while (i < s.size() &&
         (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n'))
    ++i;
  bool negative = false;
  // Either sign is stepped over, but just "-" sets the flag.
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  std::uint64_t m = 0;
  bool exact = true;
  double r = 0;
  bool dot = false;
  long digits_after = 0;
  for (; i < s.size(); ++i) {
    char c = s[i];
    // A second "." fails this test and ends the number at the digit test below, so "1.2.3" reads
    // as 1.2.
    if (c == '.' && !dot) {
      dot = true;
      continue;
    }
    if (c < '0' || c > '9') break;
    int d = c - '0';
    if (dot) ++digits_after;
    // The bound keeps m * 10 + d at or below 2^63 - 1: 922337203685477580 followed by 7 still
    // fits, followed by 8 it does not.
    if (exact &&
        (m < 922337203685477580ULL || (m == 922337203685477580ULL && d <= 7))) {
      m = m * 10 + static_cast<std::uint64_t>(d);
      continue;
    }
    // The first digit that does not fit moves the sum so far into `r`; from then on `exact` stays
    // false and the digits go on in floating point.
    if (exact) r = static_cast<double>(m);
    exact = false;
    r = r * 10;
    r = r + d;
  }
  // A dot alone makes the value real: "5" is exact, "5." is not.
  if (exact && !dot) return {true, negative, m, 0};
  // The digits are read as one whole number and scaled once at the end: "1.25" gives 125 / 10^2.
  double big = exact ? static_cast<double>(m) : r;
  double value = big / std::pow(10.0, static_cast<double>(digits_after));
  return {false, false, 0, negative ? -value : value};
}

double AsDouble(const Value& v) {
  if (!v.exact) return v.real;
  double magnitude = static_cast<double>(static_cast<std::uint64_t>(v.whole));
  return v.negative ? -magnitude : magnitude;
}

// Reads up to the first character that is not 0 or 1. Leading zeros do not count towards the 64
// digits, and a longer number gives 0.
Value BinaryValue(std::string_view u) {
  u128 v = 0;
  int digits = 0;
  for (char c : u) {
    if (c != '0' && c != '1') break;
    if (digits == 0 && c == '0') continue;
    if (++digits > 64) return {true, false, 0, 0};
    v = v << 1 | static_cast<u128>(c - '0');
  }
  if (v < (u128{1} << 63)) return {true, false, v, 0};
  // Round to 53 bits, ties to even.
  u128 q = v >> 11;
  // The 11 low bits cut from a 64-digit value: 0x400 is exactly half a unit of `q`, which then
  // goes up only if it is odd.
  u128 rest = v & 0x7FF;
  if (rest > 0x400 || (rest == 0x400 && (q & 1))) ++q;
  return {false, false, 0,
          std::ldexp(static_cast<double>(static_cast<std::uint64_t>(q)), 11)};
}

// Highest digit first, without leading zeros: 6 gives "110". Zero gives "0", which Encode compares
// against.
std::string Bits(u128 n) {
  std::string bits;
  for (; n != 0; n >>= 1)
    bits.insert(bits.begin(), static_cast<char>('0' + (n & 1)));
  return bits.empty() ? "0" : bits;
}

// The whole-number form, low byte before high: 300 gives 0, 0, 44, 1, 0.
Five Small(std::uint64_t n) {
  return {0, 0, static_cast<std::uint8_t>(n & 0xFF),
          static_cast<std::uint8_t>(n >> 8), 0};
}

// Integer digits I and the fraction's digits (exact, finite), as text.
std::optional<Five> Encode(const std::string& int_bits,
                           const std::string& frac_bits) {
  bool frac_zero = frac_bits.find('1') == std::string::npos;
  // The length is tested first, so std::stoul never meets a string too long for it.
  if (frac_zero && int_bits.size() <= 16 &&
      std::stoul(int_bits, nullptr, 2) <= 65535) {
    return Small(std::stoul(int_bits, nullptr, 2));
  }
  // 127 integer digits give the exponent byte 128 + 127 = 255, the highest a byte holds; one more
  // has no form.
  if (int_bits != "0" && int_bits.size() > 127) return std::nullopt;
  std::string f;
  if (frac_zero) {
    f.assign(32, '0');
  } else {
    int counted = 0;
    // Counting starts at the first 1, so a small fraction still yields 32 significant digits. The
    // loop ends because this branch has a 1 in `frac_bits`.
    for (size_t k = 0; counted < 32; ++k) {
      char bit = k < frac_bits.size() ? frac_bits[k] : '0';
      f += bit;
      if (counted > 0 || bit == '1') ++counted;
    }
  }
  std::string b;
  int e;
  if (int_bits == "0") {
    // With no integer part the exponent falls by one for each zero after the point: 0.1 is
    // 0.00011... in binary, so z is 3 and the exponent byte 125.
    size_t z = f.find('1');
    b = f.substr(z);
    e = -static_cast<int>(z);
  } else {
    b = int_bits + f;
    e = static_cast<int>(int_bits.size());
  }
  // Too small for an exponent byte of at least 1: the value becomes zero, not a failure.
  if (128 + e <= 0) return Small(0);
  // Digits past the 32nd are cut off, not rounded.
  std::uint32_t mantissa =
      static_cast<std::uint32_t>(std::stoul(b.substr(0, 32), nullptr, 2));
  // The top digit is always 1, so its bit is free to hold the sign, clear here. 1.5 ends as 129,
  // 64, 0, 0, 0.
  mantissa &= 0x7FFFFFFF;
  return Five{static_cast<std::uint8_t>(128 + e),
              static_cast<std::uint8_t>(mantissa >> 24),
              static_cast<std::uint8_t>(mantissa >> 16),
              static_cast<std::uint8_t>(mantissa >> 8),
              static_cast<std::uint8_t>(mantissa)};
}

// Takes the magnitude only and splits a double into its exact binary digits for Encode; nullopt
// means too big.
std::optional<Five> Expected(const Value& v) {
  if (v.exact) return Encode(Bits(v.whole), "");
  double m = std::fabs(v.real);
  if (!std::isfinite(m)) return std::nullopt;
  std::uint64_t raw;
  std::memcpy(&raw, &m, sizeof raw);
  int field = static_cast<int>(raw >> 52 & 0x7FF);
  std::uint64_t sig = raw & ((std::uint64_t{1} << 52) - 1);
  int ex = -1074;
  // A normal double has an unstored leading 1, and 1075 is the bias 1023 plus 52 fraction bits:
  // 1.5 has field 1023, so ex is -52.
  if (field != 0) {
    sig |= std::uint64_t{1} << 52;
    ex = field - 1075;
  }
  std::string sig_bits = Bits(sig);  // m = sig * 2^ex
  if (sig == 0) return Small(0);
  if (ex >= 0)
    return Encode(sig_bits + std::string(static_cast<size_t>(ex), '0'), "");
  size_t point = static_cast<size_t>(-ex);
  // All digits lie after the point, so zeros fill the gap between the point and the first of them.
  if (sig_bits.size() <= point) {
    return Encode("0", std::string(point - sig_bits.size(), '0') + sig_bits);
  }
  return Encode(sig_bits.substr(0, sig_bits.size() - point),
                sig_bits.substr(sig_bits.size() - point));
}

}  // namespace

// Aborts unless each short cut gives what its general reader gives for
// `token`, where it gives anything; `bin` is the BIN flag before it.
void CheckPairs(std::string_view token, bool bin) {
  if (std::optional<morla::Number> n = morla::ReadShortDecimal(token)) {
    if (!(*n == morla::ReadDecimalByDigits(token))) std::abort();
  }
  // Text after the number makes both readers find its end themselves.
  const std::string line = std::string(token) + " PRINT";
  if (std::optional<morla::LeadingWhole> n = morla::ReadLeadingWhole(line)) {
    if (!(morla::Number::Whole(n->value) == morla::ReadDecimal(line)))
      std::abort();
  }
  const size_t mark = token.find_first_of("Ee");
  if (mark != std::string_view::npos) {
    const std::string_view exponent = token.substr(mark + 1);
    if (std::optional<int> k = morla::ShortExponent(exponent)) {
      if (!(morla::Number::Whole(*k) == morla::ReadDecimal(exponent)))
        std::abort();
    }
  }
  // Both runs start from the same state, so the failure and the BIN flag they leave can be
  // compared as well as the bytes.
  morla::RunContext fast_run{bin, std::nullopt};
  if (bin) static_cast<void>(morla::GETCODE(fast_run, "BIN", 1, false));
  const std::optional<std::string> fast =
      morla::GETCODE(fast_run, token, 1, false);
  morla::RunContext run{bin, std::nullopt};
  // AppendAnyNumber writes through a bare pointer, so the room must be there beforehand; the
  // string is cut to the written length afterwards.
  std::string general(token.size() + morla::kMostAddedBytes, '\0');
  char* past = morla::AppendAnyNumber(morla::TokenContext{run, 1, false, token},
                                      token, {}, general.data());
  if (past == nullptr) {
    if (fast || fast_run.failure != run.failure) std::abort();
  } else {
    general.resize(static_cast<size_t>(past - general.data()));
    if (fast != general || fast_run.bin != run.bin) std::abort();
  }
  // Tested one way only: the limit test may turn down a token that would encode, but may not
  // accept one that fails.
  if (!bin && morla::BelowHiddenLimit(token) && past == nullptr) std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  static constexpr std::string_view kAlphabet = "0123456789.Ee+-";
  if (size < 2) return 0;
  const bool bin = data[0] & 1;
  std::string token;
  for (size_t i = 1; i < size; ++i)
    token += kAlphabet[data[i] % kAlphabet.size()];
  // Signs and "E" may stand inside a token but not begin it.
  if (!(token[0] == '.' || (token[0] >= '0' && token[0] <= '9'))) return 0;
  CheckPairs(token, bin);

  morla::RunContext run;
  if (bin && !morla::GETCODE(run, "BIN", 1, false)) std::abort();
  std::optional<std::string> got = morla::GETCODE(run, token, 1, false);

  std::string u = Upper(token);
  Value value;
  if (bin) {
    value = BinaryValue(u);
  } else if (u.find('E') != std::string::npos) {
    size_t p = u.find('E');
    double mantissa = AsDouble(ReadDecimal(std::string_view(u).substr(0, p)));
    double exponent = AsDouble(ReadDecimal(std::string_view(u).substr(p + 1)));
    // "2.5E3" gives 2.5 * 10^3; an "E" with nothing after it reads as exponent 0.
    value = {false, false, 0, mantissa * std::pow(10.0, exponent)};
  } else {
    value = ReadDecimal(u);
  }
  std::optional<Five> want = Expected(value);
  if (!want) {
    if (got || run.failure != morla::LineError{"Number too big", 1, 0})
      std::abort();
    return 0;
  }
  // The output is the token in capitals, the marker byte and five bytes of number, hence the 6.
  if (!got || got->size() != u.size() + 6 || got->substr(0, u.size()) != u ||
      (*got)[u.size()] != '\x0E') {
    std::abort();
  }
  for (size_t k = 0; k < 5; ++k) {
    if (static_cast<std::uint8_t>((*got)[u.size() + 1 + k]) != (*want)[k])
      std::abort();
  }
  return 0;
}
