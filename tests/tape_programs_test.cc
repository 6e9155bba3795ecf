// Covers finding the programs of a tape image: TZX blocks of other kinds
// named and passed over, standard-speed blocks read as .tap blocks, and a
// header of another type with its data.
#include "listing/tape_programs.h"

#include <gtest/gtest.h>

#include "driver/tape.h"
#include "test_util.h"

namespace morla {
namespace {

using test::FromHex;

TEST(ReadTapePrograms, TzxBlocksOfOtherKindsArePassedOver) {
  const std::string program = FromHex("00 0A 02 00 FB 0D");
  const std::string tap = BuildTapeImage("cls", program, 10).Bytes();
  // The two .tap blocks as standard-speed blocks, with a text description,
  // a pause and a turbo-speed block (of two data bytes) around them.
  std::string tzx = std::string("ZXTape!\x1A\x01\x14", 10);
  tzx += FromHex("30 03") + "abc";
  tzx += FromHex("10 E8 03") + tap.substr(0, 21);
  tzx += FromHex("20 00 00");
  tzx += FromHex("10 E8 03") + tap.substr(21);
  tzx += FromHex("11 00 00 00 00 00 00 00 00 00 00 00 00 00 00 08 02 00 00") +
         "xy";
  std::string error;
  const std::optional<TapeContents> contents = ReadTapePrograms(tzx, error);
  ASSERT_TRUE(contents) << error;
  ASSERT_EQ(1u, contents->programs.size());
  EXPECT_EQ("cls       ", contents->programs[0].name);
  EXPECT_EQ(10, contents->programs[0].autostart);
  EXPECT_EQ(program, contents->programs[0].program);
  EXPECT_EQ(0u, contents->programs[0].variables_length);
  EXPECT_EQ(
      (std::vector<std::string>{"block 1: TZX text description passed over",
                                "block 3: TZX pause passed over",
                                "block 5: TZX turbo speed data passed over"}),
      contents->notes);
}

TEST(ShownName, PaddingDroppedAndOtherBytesEscaped) {
  EXPECT_EQ("\"game\"", ShownName("game      "));
  EXPECT_EQ("\"a\\{92}\\{127}\\{0} b\"",
            ShownName(std::string("a\\\x7F\0 b ", 7)));
}

}  // namespace
}  // namespace morla
