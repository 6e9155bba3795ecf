// Covers the tape image layout and the replacing write.
#include "driver/tape.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "test_util.h"

namespace morla {
namespace {

using test::FromHex;
using test::Hex;

// The header block's length, 0x13, is 19: a flag, 17 field bytes and a checksum. The data block's,
// 0x0C, is 12: a flag, 10 program bytes and a checksum. Each checksum is the XOR of the flag and
// the bytes after it, here 0x42 and 0x0A.
TEST(BuildTapeImage, HelloProgram) {
  EXPECT_EQ(
      "13 00 00 00 68 65 6C 6C 6F 20 20 20 20 20 0A 00 00 00 0A 00 42 0C 00 "
      "FF 00 0A 06 00 F5 22 48 49 22 0D 0A",
      Hex(BuildTapeImage("hello", FromHex("00 0A 06 00 F5 22 48 49 22 0D"))
              .Bytes()));
}

TEST(BuildTapeImage, NameFieldAndEmptyProgram) {
  EXPECT_EQ(
      "13 00 00 00 20 20 20 20 20 20 20 20 20 20 00 00 00 00 00 00 00 "
      "02 00 FF FF",
      Hex(BuildTapeImage("", "").Bytes()));
  // Offset 4 skips two length bytes, the flag and the type. The name is cut to ten bytes with its
  // directory part left in.
  std::string tape = BuildTapeImage("examples/hello", "").Bytes();
  EXPECT_EQ("examples/h", tape.substr(4, 10));
}

// 65533 program bytes (FD FF) plus flag and checksum make 65535, the most a two-byte block length
// can hold. The 25 extra bytes are the 21-byte header block and the data block's length, flag and
// checksum.
TEST(BuildTapeImage, LengthsAndChecksumsAtTheLargestProgram) {
  std::string program(kMaxProgramBytes, '\x5A');
  std::string tape = BuildTapeImage("big", program).Bytes();
  ASSERT_EQ(kMaxProgramBytes + 25, tape.size());
  EXPECT_EQ("FD FF", Hex(tape.substr(14, 2)));
  EXPECT_EQ("FD FF", Hex(tape.substr(18, 2)));
  EXPECT_EQ("FF FF FF", Hex(tape.substr(21, 3)));
  // The flag at offset 2 is 0, so starting the XOR at 3 gives the same checksum.
  unsigned char header = 0;
  for (size_t i = 3; i < 20; ++i) header ^= static_cast<unsigned char>(tape[i]);
  EXPECT_EQ(header, static_cast<unsigned char>(tape[20]));
  // An odd count of 0x5A bytes XORed into 0xFF.
  EXPECT_EQ(0xFF ^ 0x5A, static_cast<unsigned char>(tape.back()));
}

TEST(ReplaceFile, ReplacesWholeAndLeavesNoTemporaryFile) {
  test::ScratchDir dir;
  dir.Write("x.TAP", std::string(100, 'a'));
  ASSERT_FALSE(ReplaceFile(dir / "x.TAP", "new"));
  EXPECT_EQ("new", dir.Read("x.TAP"));
  const std::string_view pieces[] = {"in ", "", "pieces"};
  ASSERT_FALSE(ReplaceFile(dir / "x.TAP", pieces));
  EXPECT_EQ("in pieces", dir.Read("x.TAP"));
  EXPECT_EQ(std::vector<std::string>{"x.TAP"}, dir.Entries());
}

TEST(ReplaceFile, FailureLeavesTheOldFileAndNoTemporaryFile) {
  test::ScratchDir dir;
  dir.Write("file", "");
  // Each failure comes with the system's reason.
  EXPECT_EQ(std::errc::not_a_directory,
            ReplaceFile(dir / "file/x.TAP", "new"));  // parent is a file
  EXPECT_EQ(std::errc::no_such_file_or_directory,
            ReplaceFile(dir / "missing/x.TAP", "new"));
  ASSERT_EQ(0, mkdir((dir / "x.TAP").c_str(), 0755));
  EXPECT_EQ(std::errc::is_a_directory, ReplaceFile(dir / "x.TAP", "new"));
  // The x.TAP listed here is the directory itself, still in place after the refused write.
  EXPECT_EQ((std::vector<std::string>{"file", "x.TAP"}), dir.Entries());
}

TEST(ReplaceFile, WritesThroughSymbolicLinks) {
  test::ScratchDir dir;
  ASSERT_EQ(0, mkdir((dir / "a").c_str(), 0755));
  ASSERT_EQ(0, mkdir((dir / "b").c_str(), 0755));
  // a/rel -> ../b/chain -> (absolute) b/final, which does not exist yet.
  ASSERT_EQ(0, symlink((dir / "b/final").c_str(), (dir / "b/chain").c_str()));
  ASSERT_EQ(0, symlink("../b/chain", (dir / "a/rel").c_str()));
  // The first round creates b/final through the dangling link and the second replaces it. Reading
  // a/rel alone would not show that the links were followed, since a plain file put in its place
  // would read the same.
  for (const char* bytes : {"first", "second"}) {
    ASSERT_FALSE(ReplaceFile(dir / "a/rel", bytes)) << bytes;
    EXPECT_EQ(bytes, dir.Read("b/final"));
    EXPECT_EQ(bytes, dir.Read("a/rel"));
    EXPECT_EQ(std::vector<std::string>{"rel"}, dir.Entries("a"));
    EXPECT_EQ((std::vector<std::string>{"chain", "final"}), dir.Entries("b"));
  }
  // A loop of links cannot be written.
  ASSERT_EQ(0, symlink("loop2", (dir / "loop1").c_str()));
  ASSERT_EQ(0, symlink("loop1", (dir / "loop2").c_str()));
  EXPECT_TRUE(ReplaceFile(dir / "loop1", "x"));
}

}  // namespace
}  // namespace morla
