/*
 * Splits a .tap image into blocks and reads the fields of a header. TapBlocks cuts the image by
 * its length fields, and the TapBlock methods then tell flag, data and checksum apart;
 * ReadTapHeader builds on them. The views in blocks and headers point into the image, which must
 * outlive them.
 */
#include "format/tap.h"

#include <cstring>

#include "format/byte_order.h"

namespace morla {

std::uint8_t XorChecksum(std::uint8_t seed, std::string_view bytes) {
  // Sixty-four bytes at a time into eight words, folded at the end: the same
  // XOR of every byte, at a few instructions for each 64.
  constexpr size_t kWords = 8, kBlock = 8 * kWords;
  std::uint64_t wide[kWords] = {};
  const char* p = bytes.data();
  for (size_t blocks = bytes.size() / kBlock; blocks > 0; --blocks) {
    for (size_t k = 0; k < kWords; ++k) {
      std::uint64_t eight;
      // memcpy reads at any alignment, and the machine's byte order does not matter, since every
      // byte of the word is folded in.
      std::memcpy(&eight, p + 8 * k, 8);
      wide[k] ^= eight;
    }
    p += kBlock;
  }
  std::uint64_t all = 0;
  for (std::uint64_t word : wide) all ^= word;
  for (int shift = 0; shift < 64; shift += 8)
    seed ^= static_cast<std::uint8_t>(all >> shift);
  for (const char* end = bytes.data() + bytes.size(); p < end; ++p)
    seed ^= static_cast<std::uint8_t>(*p);
  return seed;
}

std::optional<std::uint8_t> TapBlock::flag() const {
  if (held.empty()) return std::nullopt;
  return static_cast<std::uint8_t>(held[0]);
}

std::string_view TapBlock::data() const {
  if (held.empty()) return {};
  // A length of 19, all held, gives 17 bytes of data.
  return held.substr(1, complete() ? length - kBlockFrameSize : held.size());
}

bool TapBlock::ChecksumMatches() const {
  // complete() comes first, so that a flag and a last byte exist to be read.
  return complete() &&
         XorChecksum(*flag(), data()) == static_cast<std::uint8_t>(held.back());
}

std::vector<TapBlock> TapBlocks(std::string_view tape) {
  std::vector<TapBlock> blocks;
  // The subtraction cannot wrap: `at` grows by the bytes held, not by the length claimed. A length
  // of 0 still moves on by two.
  for (size_t at = 0; tape.size() - at >= kBlockLengthSize;) {
    const size_t length = ReadU16LittleEndian(tape, at);
    const std::string_view held = tape.substr(at + kBlockLengthSize, length);
    blocks.push_back({at, length, held});
    at += kBlockLengthSize + held.size();
  }
  return blocks;
}

std::optional<TapHeader> ReadTapHeader(const TapBlock& block) {
  const std::string_view data = block.data();
  if (!block.complete() || block.flag() != kHeaderFlag ||
      data.size() != kHeaderDataSize) {
    return std::nullopt;
  }
  return TapHeader{static_cast<std::uint8_t>(data[kHeaderTypeAt]),
                   data.substr(kHeaderNameAt, kTapeNameSize),
                   ReadU16LittleEndian(data, kHeaderDataLengthAt),
                   ReadU16LittleEndian(data, kHeaderAutostartAt),
                   ReadU16LittleEndian(data, kHeaderProgramLengthAt)};
}

}  // namespace morla
