// Covers the tape block reader: the image the writer builds read back field
// by field, and damaged images (cut short, a wrong checksum, odd lengths).
#include "format/tap.h"

#include <gtest/gtest.h>

#include <string>

#include "driver/tape.h"
#include "test_util.h"

namespace morla {
namespace {

using test::FromHex;
using test::Hex;

TEST(TapBlocks, ReadsBackTheImageTheWriterBuilds) {
  const std::string program = FromHex("00 0A 06 00 F5 22 48 49 22 0D");
  const std::string tape = BuildTapeImage("hello", program, 10).Bytes();
  const std::vector<TapBlock> blocks = TapBlocks(tape);
  ASSERT_EQ(2u, blocks.size());
  for (const TapBlock& block : blocks) {
    EXPECT_TRUE(block.complete());
    EXPECT_TRUE(block.ChecksumMatches());
  }
  const std::optional<TapHeader> header = ReadTapHeader(blocks[0]);
  ASSERT_TRUE(header);
  EXPECT_EQ(kProgramType, header->type);
  EXPECT_EQ("hello     ", header->name);
  EXPECT_EQ(program.size(), header->data_length);
  EXPECT_EQ(10, header->autostart);
  EXPECT_EQ(program.size(), header->program_length);
  EXPECT_EQ(kDataFlag, blocks[1].flag());
  EXPECT_EQ(program, blocks[1].data());
  EXPECT_FALSE(ReadTapHeader(blocks[1]));
}

TEST(TapBlocks, DamagedImages) {
  static const struct {
    const char* tape;
    size_t blocks;
    bool complete;     // of the last block
    bool checksum;     // of the last block
    const char* data;  // of the last block
  } kCases[] = {
      {"04 00 FF 01 02 FC", 1, true, true, "01 02"},
      {"04 00 FF 01 02 FD", 1, true, false, "01 02"},  // wrong checksum
      {"04 00 FF 01", 1, false, false, "01"},          // cut short
      {"04 00", 1, false, false, ""},                  // nothing after
      {"00 00", 1, false, false, ""},                  // no flag
      {"01 00 FF", 1, false, false, ""},               // no checksum
      {"02 00 FF FF", 1, true, true, ""},              // no data
      {"02 00 FF FF 07", 1, true, true, ""},           // a lone byte after
  };
  for (const auto& c : kCases) {
    const std::string tape = FromHex(c.tape);
    const std::vector<TapBlock> blocks = TapBlocks(tape);
    ASSERT_EQ(c.blocks, blocks.size()) << c.tape;
    EXPECT_EQ(c.complete, blocks.back().complete()) << c.tape;
    EXPECT_EQ(c.checksum, blocks.back().ChecksumMatches()) << c.tape;
    EXPECT_EQ(c.data, Hex(blocks.back().data())) << c.tape;
  }
}

// A block of `data` under `flag`, with its length and checksum.
std::string Block(std::uint8_t flag, std::string_view data) {
  std::string block = {static_cast<char>((data.size() + 2) & 0xFF),
                       static_cast<char>((data.size() + 2) >> 8),
                       static_cast<char>(flag)};
  block += data;
  block += static_cast<char>(XorChecksum(flag, data));
  return block;
}

TEST(ReadTapHeader, OnlyACompleteHeaderBlockOfSeventeenBytes) {
  const std::string fields =
      FromHex("00 61 20 20 20 20 20 20 20 20 20 05 00 00 80 05 00");
  const std::string good = Block(kHeaderFlag, fields);
  const std::optional<TapHeader> header = ReadTapHeader(TapBlocks(good)[0]);
  ASSERT_TRUE(header);
  EXPECT_EQ("a         ", header->name);
  EXPECT_EQ(kNoAutostart, header->autostart);
  for (const std::string& tape :
       {Block(kDataFlag, fields), Block(kHeaderFlag, fields.substr(1)),
        Block(kHeaderFlag, fields + "x"), good.substr(0, good.size() - 1)}) {
    EXPECT_FALSE(ReadTapHeader(TapBlocks(tape)[0])) << Hex(tape);
  }
}

}  // namespace
}  // namespace morla
