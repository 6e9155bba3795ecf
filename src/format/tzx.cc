/*
 * Walks a TZX image from block to block and wraps each standard-speed block as a TapBlock. The ID
 * picks a row of the table, the row says where the length field is and what it counts, and that
 * gives the place of the next ID. One wrong row would put the walk out of step for all that
 * follows. Both size checks come before the bytes they cover are read.
 */
#include "format/tzx.h"

#include "format/byte_order.h"

namespace morla {
namespace {

// How far a kind of block reaches: `fixed` bytes after the ID, then a
// length field of `length_size` bytes (low byte first) at `length_at` among
// them, counting units of `unit` bytes that follow the fixed part.
struct TzxKind {
  std::uint8_t id;
  std::string_view name;
  size_t fixed;
  size_t length_at;
  size_t length_size;
  size_t unit;
};

// In the turbo row, 18 fixed bytes hold a three-byte length at offset 15. A `length_size` of 0
// means that the fixed bytes are the whole block. The glue ID 0x5A is the "Z" of a signature: its
// nine bytes are the rest of a second ten-byte header, so joined images are walked through.
constexpr TzxKind kTzxKinds[] = {
    {0x10, "standard speed data", 4, 2, 2, 1},
    {0x11, "turbo speed data", 0x12, 0x0F, 3, 1},
    {0x12, "pure tone", 4, 0, 0, 0},
    {0x13, "pulse sequence", 1, 0, 1, 2},
    {0x14, "pure data", 0x0A, 7, 3, 1},
    {0x15, "direct recording", 8, 5, 3, 1},
    {0x16, "C64 ROM data", 4, 0, 4, 1},
    {0x17, "C64 turbo data", 4, 0, 4, 1},
    {0x18, "CSW recording", 4, 0, 4, 1},
    {0x19, "generalized data", 4, 0, 4, 1},
    {0x20, "pause", 2, 0, 0, 0},
    {0x21, "group start", 1, 0, 1, 1},
    {0x22, "group end", 0, 0, 0, 0},
    {0x23, "jump", 2, 0, 0, 0},
    {0x24, "loop start", 2, 0, 0, 0},
    {0x25, "loop end", 0, 0, 0, 0},
    {0x26, "call sequence", 2, 0, 2, 2},
    {0x27, "return from sequence", 0, 0, 0, 0},
    {0x28, "select block", 2, 0, 2, 1},
    {0x2A, "stop the tape in 48K mode", 4, 0, 4, 1},
    {0x2B, "set signal level", 4, 0, 4, 1},
    {0x30, "text description", 1, 0, 1, 1},
    {0x31, "message", 2, 1, 1, 1},
    {0x32, "archive info", 2, 0, 2, 1},
    {0x33, "hardware type", 1, 0, 1, 3},
    {0x34, "emulation info", 8, 0, 0, 0},
    {0x35, "custom info", 0x14, 0x10, 4, 1},
    {0x40, "snapshot", 4, 1, 3, 1},
    {0x5A, "glue", 9, 0, 0, 0},
};
// Any other ID: a four-byte length of what follows it, as the format asks
// of every kind added after these.
constexpr TzxKind kOtherKind = {0, "unknown kind", 4, 0, 4, 1};

const TzxKind& KindOf(std::uint8_t id) {
  for (const TzxKind& kind : kTzxKinds) {
    if (kind.id == id) return kind;
  }
  return kOtherKind;
}

std::string Hex2(std::uint8_t byte) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  return {'0', 'x', kDigits[byte >> 4], kDigits[byte & 0xF]};
}

}  // namespace

std::optional<std::vector<TzxBlock>> TzxBlocks(std::string_view image,
                                               std::string& error) {
  std::vector<TzxBlock> blocks;
  for (size_t at = kTzxHeaderSize; at < image.size();) {
    const auto id = static_cast<std::uint8_t>(image[at]);
    const TzxKind& kind = KindOf(id);
    const size_t fields = at + 1;
    const size_t left = image.size() - fields;
    if (left < kind.fixed) {
      error = "TZX block " + Hex2(id) + " at byte " + std::to_string(at) +
              " runs past the end of the image";
      return std::nullopt;
    }
    size_t count = 0;
    // From the high byte down: 0x13 0x00 gives 19. Without a length field the count stays 0.
    for (size_t k = kind.length_size; k > 0; --k) {
      count = count << 8 | static_cast<unsigned char>(
                               image[fields + kind.length_at + k - 1]);
    }
    const size_t rest = count * kind.unit;
    // The check above keeps this subtraction from wrapping.
    if (left - kind.fixed < rest) {
      error = "TZX block " + Hex2(id) + " at byte " + std::to_string(at) +
              " runs past the end of the image";
      return std::nullopt;
    }
    TzxBlock block{id, at, std::nullopt, kind.name};
    if (id == kTzxStandardSpeed) {
      // For an ID at byte 10 the pause is at 11, the length at 13 and the flag at 15; with a
      // length of 19 the next ID is at 34.
      const size_t length_field = fields + kind.length_at;
      block.tap =
          TapBlock{length_field, rest, image.substr(length_field + 2, rest)};
    }
    blocks.push_back(block);
    at = fields + kind.fixed + rest;
  }
  return blocks;
}

}  // namespace morla
