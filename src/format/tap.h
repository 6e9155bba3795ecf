// The .tap tape image: the blocks a tape holds, one after the other, each
//
//   offset  size  field
//     0      2    block length n + 2, low byte first
//     2      1    flag: 0x00 a header, 0xFF data
//     3      n    data
//   3 + n    1    checksum: the XOR of the flag and the data
//
// A header's 17 bytes of data describe the data block that follows it:
//
//   offset  size  field (a BASIC program)
//     0      1    type: 0x00 a program
//     1     10    name, padded with spaces
//    11      2    data length: the program and its variables
//    13      2    autostart line; 32768 and up: none
//    15      2    program length, without the variables
//
// TapBlocks reads any bytes, however damaged; the writer builds its blocks
// from the same fields.
#ifndef MORLA_FORMAT_TAP_H_
#define MORLA_FORMAT_TAP_H_

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace morla {

inline constexpr size_t kBlockLengthSize = 2;
inline constexpr std::uint8_t kHeaderFlag = 0x00, kDataFlag = 0xFF;
// A block's flag and checksum around its data.
inline constexpr size_t kBlockFrameSize = 1 + 1;

inline constexpr size_t kTapeNameSize = 10;
inline constexpr size_t kHeaderTypeAt = 0;
inline constexpr size_t kHeaderNameAt = kHeaderTypeAt + 1;
inline constexpr size_t kHeaderDataLengthAt = kHeaderNameAt + kTapeNameSize;
inline constexpr size_t kHeaderAutostartAt = kHeaderDataLengthAt + 2;
inline constexpr size_t kHeaderProgramLengthAt = kHeaderAutostartAt + 2;
inline constexpr size_t kHeaderDataSize = kHeaderProgramLengthAt + 2;
static_assert(kHeaderDataSize == 17);
inline constexpr std::uint8_t kProgramType = 0x00;
// An autostart field from here up loads a program without running it.
inline constexpr std::uint16_t kNoAutostart = 32768;

// The largest program whose data block length (program, flag and checksum)
// still fits the two-byte field.
inline constexpr size_t kMaxProgramBytes = 0xFFFF - kBlockFrameSize;

// `seed` XOR-ed with every byte of `bytes`.
std::uint8_t XorChecksum(std::uint8_t seed, std::string_view bytes);

// One block of a tape image, as far as the image holds it.
struct TapBlock {
  size_t offset;          // of its length field in the image
  size_t length;          // the length field: flag, data and checksum
  std::string_view held;  // what the image holds of those, up to `length`

  // The image holds all of it, and it has a flag and a checksum at least.
  bool complete() const { return held.size() == length && length >= 2; }
  std::optional<std::uint8_t> flag() const;
  // The bytes between the flag and the checksum (of a block cut short,
  // those after the flag).
  std::string_view data() const;
  // Whether the block is complete and its checksum is the XOR of its flag
  // and data.
  bool ChecksumMatches() const;
};

// The blocks of `tape` in order; the last may be cut short. A lone byte
// left over, too short for a length field, is not a block.
std::vector<TapBlock> TapBlocks(std::string_view tape);

// The fields of a header block.
struct TapHeader {
  std::uint8_t type;
  std::string_view name;  // kTapeNameSize bytes, padding included
  std::uint16_t data_length;
  std::uint16_t autostart;       // for a program (parameter 1)
  std::uint16_t program_length;  // for a program (parameter 2)
};

// The header that `block` holds; nullopt unless it is complete, flagged as
// a header and holds kHeaderDataSize bytes of data. The checksum is not
// asked about.
std::optional<TapHeader> ReadTapHeader(const TapBlock& block);

}  // namespace morla

#endif  // MORLA_FORMAT_TAP_H_
