/*
 * Finds the BASIC programs on a .tap or .tzx image and notes what it passes over. DataBlocks
 * brings both formats to one numbered list, Damage then checks every block of it, and only after
 * that does ReadTapePrograms pair headers with the data blocks behind them. The later steps rely
 * on that check and read flags without testing for them. An error gives up the whole tape, along
 * with the notes and programs gathered so far.
 */
#include "listing/tape_programs.h"

#include "format/tap.h"
#include "format/tzx.h"

namespace morla {
namespace {

// A block as the tape numbers it (from 1) and where it stands.
struct NumberedBlock {
  size_t number;
  TapBlock tap;
};

// Indexed by the header's type byte, so the order matters; a type of 4 or more is shown by its
// number.
constexpr std::string_view kHeaderTypes[] = {"program", "number array",
                                             "character array", "bytes"};

std::string BlockName(size_t number) {
  return "block " + std::to_string(number);
}

std::string Bytes(size_t n) {
  return std::to_string(n) + (n == 1 ? " byte" : " bytes");
}

// The data blocks of the image, with a note for each TZX block that holds
// none; nullopt with `error` set when the image is cut short.
std::optional<std::vector<NumberedBlock>> DataBlocks(
    std::string_view image, std::vector<std::string>& notes,
    std::string& error) {
  std::vector<NumberedBlock> blocks;
  if (!IsTzx(image)) {
    size_t number = 0;
    for (const TapBlock& block : TapBlocks(image))
      blocks.push_back({++number, block});
    // Where the last block ends. TapBlocks stops with fewer than two bytes left, so at most one
    // can remain: a 22-byte image with one 21-byte block ends at 21 and leaves one.
    const size_t end = blocks.empty()
                           ? 0
                           : blocks.back().tap.offset + kBlockLengthSize +
                                 blocks.back().tap.held.size();
    if (end < image.size()) {
      notes.push_back("a lone byte at the end of the tape passed over");
    }
    return blocks;
  }
  // IsTzx asks for the eight signature bytes only, so an image of 8 or 9 bytes gets here without
  // its version.
  if (image.size() < kTzxHeaderSize) {
    error = "the TZX header is cut short";
    return std::nullopt;
  }
  std::optional<std::vector<TzxBlock>> tzx = TzxBlocks(image, error);
  if (!tzx) return std::nullopt;
  size_t number = 0;
  for (const TzxBlock& block : *tzx) {
    // Blocks without data are counted too, so that the numbers in messages match the block's place
    // on the tape.
    ++number;
    if (block.tap) {
      blocks.push_back({number, *block.tap});
    } else {
      notes.push_back(BlockName(number) + ": TZX " + std::string(block.kind) +
                      " passed over");
    }
  }
  return blocks;
}

// Why `block` cannot be read, or nullopt.
std::optional<std::string> Damage(const NumberedBlock& block) {
  const TapBlock& tap = block.tap;
  // The order of the tests matters: once the block is whole and has at least two bytes, a failed
  // ChecksumMatches can only mean a wrong checksum, and the flag and last byte used in the message
  // exist.
  if (tap.held.size() < tap.length) {
    return BlockName(block.number) + " is cut short: " + Bytes(tap.length) +
           " by its length, " + Bytes(tap.held.size()) + " on the tape";
  }
  if (tap.length < kBlockFrameSize) {
    return BlockName(block.number) + " holds no flag and checksum";
  }
  if (!tap.ChecksumMatches()) {
    return BlockName(block.number) + " has a bad checksum: " +
           std::to_string(static_cast<unsigned char>(tap.held.back())) +
           " where its bytes give " +
           std::to_string(XorChecksum(*tap.flag(), tap.data()));
  }
  return std::nullopt;
}

}  // namespace

// Spaces at the end are padding and go; those within the name stay. A backslash is written by its
// code, \{92}, so it cannot be taken for the start of an escape.
std::string ShownName(std::string_view name) {
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  std::string shown = "\"";
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && c != '\\') {
      shown += c;
    } else {
      shown += "\\{" + std::to_string(byte) + "}";
    }
  }
  return shown + "\"";
}

std::optional<TapeContents> ReadTapePrograms(std::string_view image,
                                             std::string& error) {
  TapeContents contents;
  std::optional<std::vector<NumberedBlock>> blocks =
      DataBlocks(image, contents.notes, error);
  if (!blocks) return std::nullopt;
  // All blocks are checked before the first is used, so damage fails the tape even in a block that
  // no program needs.
  for (const NumberedBlock& block : *blocks) {
    if (std::optional<std::string> damage = Damage(block)) {
      error = *damage;
      return std::nullopt;
    }
  }
  for (size_t i = 0; i < blocks->size(); ++i) {
    const NumberedBlock& block = (*blocks)[i];
    const std::optional<TapHeader> header = ReadTapHeader(block.tap);
    if (!header) {
      // Damage has let the block through, so it has a flag. A block flagged 0 whose data is not 17
      // bytes also comes here, as "data with flag 0".
      const std::uint8_t flag = *block.tap.flag();
      contents.notes.push_back(
          BlockName(block.number) + ": " +
          (flag == kDataFlag ? std::string("headerless data")
                             : "data with flag " + std::to_string(flag)) +
          ", " + Bytes(block.tap.data().size()) + ", passed over");
      continue;
    }
    // The next entry in the list, not on the tape: a TZX pause between header and data has already
    // been left out.
    const bool has_data = i + 1 < blocks->size() &&
                          (*blocks)[i + 1].tap.flag() == kDataFlag &&
                          !ReadTapHeader((*blocks)[i + 1].tap);
    const std::string what =
        header->type < std::size(kHeaderTypes)
            ? std::string(kHeaderTypes[header->type])
            : "header of type " + std::to_string(header->type);
    if (header->type != kProgramType) {
      contents.notes.push_back(
          BlockName(block.number) + ": " + what + " " +
          ShownName(header->name) + ", " + Bytes(header->data_length) +
          (has_data ? ", and its data passed over" : ", passed over"));
      // Steps over the data block, which would otherwise be noted again as headerless.
      if (has_data) ++i;
      continue;
    }
    if (!has_data) {
      error = BlockName(block.number) + ": program " + ShownName(header->name) +
              " has no data block after it";
      return std::nullopt;
    }
    const NumberedBlock& data = (*blocks)[++i];
    const std::string_view bytes = data.tap.data();
    // The two lengths must agree exactly; a longer data block is refused as well as a shorter one.
    if (bytes.size() != header->data_length) {
      error = BlockName(data.number) + ": the data of program " +
              ShownName(header->name) + " holds " + Bytes(bytes.size()) +
              ", its header says " + std::to_string(header->data_length);
      return std::nullopt;
    }
    // Equal lengths are allowed and mean that no variables were saved.
    if (header->program_length > bytes.size()) {
      error = BlockName(block.number) + ": program " + ShownName(header->name) +
              " is " + Bytes(header->program_length) +
              " long by its header, past " + "the end of its data (" +
              Bytes(bytes.size()) + ")";
      return std::nullopt;
    }
    // The data splits in two: 100 bytes with a program length of 80 give 80 bytes of program and a
    // count of 20 for the variables.
    contents.programs.push_back({header->name, header->autostart,
                                 bytes.substr(0, header->program_length),
                                 bytes.size() - header->program_length});
  }
  return contents;
}

}  // namespace morla
