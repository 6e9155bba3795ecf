// The .tzx tape image: a ten-byte signature, then blocks that each open with
// an ID byte. A standard-speed data block (ID 0x10) holds what a .tap block
// holds, flag, data and checksum, after a two-byte pause and its two-byte
// length; every other kind is named and passed over by its length.
//
//   offset  size  the image
//     0      8    "ZXTape!" and 0x1A
//     8      2    major and minor version
//    10      ...  blocks: ID, then the block's own fields
#ifndef MORLA_FORMAT_TZX_H_
#define MORLA_FORMAT_TZX_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "format/tap.h"

namespace morla {

inline constexpr std::string_view kTzxSignature{"ZXTape!\x1A", 8};
inline constexpr size_t kTzxHeaderSize = kTzxSignature.size() + 2;
inline constexpr std::uint8_t kTzxStandardSpeed = 0x10;

// Whether `image` opens with the TZX signature.
inline bool IsTzx(std::string_view image) {
  return image.substr(0, kTzxSignature.size()) == kTzxSignature;
}

// One block of a TZX image: a standard-speed block as the .tap block it
// holds (`offset` that of its length field), or another kind by its name.
struct TzxBlock {
  std::uint8_t id;
  size_t offset;                // of the ID byte in the image
  std::optional<TapBlock> tap;  // for ID 0x10
  std::string_view kind;        // "turbo speed data", "pause" and so on
};

// The blocks of a TZX image (which IsTzx), in order; nullopt with `error`
// set when a block runs past the end of the image or its ID is one that
// gives no length.
std::optional<std::vector<TzxBlock>> TzxBlocks(std::string_view image,
                                               std::string& error);

}  // namespace morla

#endif  // MORLA_FORMAT_TZX_H_
