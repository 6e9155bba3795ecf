// Two-byte fields in the byte order each format gives them: a line number is
// stored high byte first, every length and every tape field low byte first.
// Readers take an offset that leaves room for both bytes.
#ifndef MORLA_FORMAT_BYTE_ORDER_H_
#define MORLA_FORMAT_BYTE_ORDER_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace morla {

inline std::uint16_t ReadU16BigEndian(std::string_view bytes, size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) << 8 |
                                    static_cast<unsigned char>(bytes[at + 1]));
}

inline std::uint16_t ReadU16LittleEndian(std::string_view bytes, size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    static_cast<unsigned char>(bytes[at + 1])
                                        << 8);
}

// Writes the low 16 bits of `n` at `at`, low byte first.
inline void PutU16LittleEndian(char* at, std::uint64_t n) {
  at[0] = static_cast<char>(n & 0xFF);
  at[1] = static_cast<char>((n >> 8) & 0xFF);
}

// Appends the low 16 bits of `n`, low byte first.
inline void AppendU16LittleEndian(std::string& out, std::uint64_t n) {
  out.push_back(static_cast<char>(n & 0xFF));
  out.push_back(static_cast<char>((n >> 8) & 0xFF));
}

}  // namespace morla

#endif  // MORLA_FORMAT_BYTE_ORDER_H_
