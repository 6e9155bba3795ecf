// The hidden number: in a stored line every number's text is followed by
// its value, which LIST does not show, as a marker and five bytes:
//
//   offset  size  small integer (0 to 65535)    floating point
//     0      1    0x0E                          0x0E
//     1      1    0x00                          exponent: 128 + e
//     2      1    sign: 0x00 (0xFF negative)    mantissa, high byte first,
//     3      2    the value, low byte first     its top bit the sign
//     5      1    0x00
//
// The floating form is m * 2^e with 0.5 <= m < 1; m's leading 1 is not
// stored, so its place holds the sign. Here a form is held in the six low
// bytes of a word, the first lowest, so that one store writes it all.
#ifndef MORLA_FORMAT_HIDDEN_NUMBER_H_
#define MORLA_FORMAT_HIDDEN_NUMBER_H_

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace morla {

inline constexpr std::uint8_t kHiddenNumberMarker = 0x0E;
inline constexpr size_t kHiddenNumberSize = 1 + 5;  // the marker, the form

inline constexpr int kExponentBias = 128;
inline constexpr std::uint32_t kMantissaSignBit = 0x80000000u;

using HiddenWord = std::uint64_t;

// The small-integer form of n (0 to 65535).
constexpr HiddenWord SmallIntegerWord(std::uint64_t n) {
  return kHiddenNumberMarker | (n & 0xFFFF) << 24;
}

// The floating form with the exponent byte `exponent_byte` and the 32 bits
// `mantissa`, whose top bit the sign (here clear) replaces.
constexpr HiddenWord FloatingWord(std::uint8_t exponent_byte,
                                  std::uint32_t mantissa) {
  mantissa &= ~kMantissaSignBit;
  // The mantissa's bytes reversed, in a form the compiler makes one swap.
  const std::uint32_t high_first = mantissa >> 24 | (mantissa >> 8 & 0xFF00) |
                                   (mantissa << 8 & 0xFF0000) | mantissa << 24;
  return kHiddenNumberMarker | HiddenWord{exponent_byte} << 8 |
         HiddenWord{high_first} << 16;
}

// The hidden form of 0: what a DEF FN line holds after each parameter, as
// room for its value.
inline constexpr std::string_view kHiddenZero{"\x0E\0\0\0\0\0",
                                              kHiddenNumberSize};
static_assert(kHiddenZero[0] == kHiddenNumberMarker);

// Writes a hidden number at `at`, which has room for eight bytes; the
// cursor past its six. On a little-endian machine one store.
__attribute__((always_inline)) inline char* PutHiddenWord(char* at,
                                                          HiddenWord word) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(at, &word, sizeof word);
  } else {
    for (size_t i = 0; i < kHiddenNumberSize; ++i)
      at[i] = static_cast<char>(word >> (8 * i));
  }
  return at + kHiddenNumberSize;
}

// The value of the form at `form` (the five bytes after the marker): the
// small integer, or m * 2^e.
inline double HiddenNumberValue(const unsigned char* form) {
  if (form[0] == 0) {
    const int magnitude = form[2] | form[3] << 8;
    return form[1] == 0xFF ? magnitude - 65536 : magnitude;
  }
  const std::uint32_t mantissa =
      (std::uint32_t{form[1]} << 24 | std::uint32_t{form[2]} << 16 |
       std::uint32_t{form[3]} << 8 | form[4]) |
      kMantissaSignBit;
  // 2^(e - 160) for an exponent byte e is a normal double: made from its
  // bits, the product is exact as ldexp's.
  const auto scale = std::bit_cast<double>(
      static_cast<std::uint64_t>(1023 + form[0] - kExponentBias - 32) << 52);
  const double value = static_cast<double>(mantissa) * scale;
  return (form[1] & 0x80) != 0 ? -value : value;
}

}  // namespace morla

#endif  // MORLA_FORMAT_HIDDEN_NUMBER_H_
