// Runs the built morla //list as a process on tapes written in the test:
// the files it writes and their names, the refusal to replace a file,
// //out=PATH and //out=-, several programs and other blocks on one tape, TZX
// input made by tapeconv, and damaged tapes, which write nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "driver/tape.h"
#include "format/tap.h"
#include "test_util.h"

namespace morla::test {
namespace {

// The tests compare standard output whole, so this text must match the program's banner byte for
// byte, including the blank line that ends it.
constexpr char kBanner[] = "MORLA 1.22\n\n";

// A header block and a data block of the given type, name and data.
std::string Blocks(std::uint8_t type, std::string_view name,
                   std::string_view data, std::uint16_t parameter1 = 0,
                   std::optional<std::uint16_t> parameter2 = std::nullopt) {
  // A header is 17 bytes: the type, the padded name, then three 16-bit numbers. With its length,
  // flag and checksum the block takes 21 bytes on the tape, a size that the cut-short cases below
  // count on.
  std::string header{static_cast<char>(type)};
  std::string padded(name);
  // resize() pads a short name with spaces and would cut a longer one, so the numbers after it
  // stay at fixed positions.
  padded.resize(kTapeNameSize, ' ');
  header += padded;
  // The order is data length, parameter1, parameter2, each low byte first. For a program,
  // parameter1 is the autostart line and parameter2 the length without variables. Left out,
  // parameter2 equals the data length, which means no variables area.
  for (std::uint16_t n :
       {static_cast<std::uint16_t>(data.size()), parameter1,
        parameter2.value_or(static_cast<std::uint16_t>(data.size()))}) {
    header += static_cast<char>(n & 0xFF);
    header += static_cast<char>(n >> 8);
  }
  auto block = [](std::uint8_t flag, std::string_view bytes) {
    std::string b;
    // The stored length counts the flag and the checksum but not its own two bytes: 24 bytes of
    // program give 26.
    const size_t n = bytes.size() + 2;
    b += static_cast<char>(n & 0xFF);
    b += static_cast<char>(n >> 8);
    b += static_cast<char>(flag);
    b += bytes;
    b += static_cast<char>(XorChecksum(flag, bytes));
    return b;
  };
  return block(kHeaderFlag, header) + block(kDataFlag, data);
}

constexpr char kHello[] = "10 PRINT \"HI\"\n20 GO TO 10\n";
// The same program as kHello in its stored form, 24 bytes in two records; change one and the other
// must follow. The 10 after GO TO is stored as its digits 31 30 and again as the hidden number
// after 0E.
const std::string kHelloProgram = FromHex(
    "00 0A 06 00 F5 22 48 49 22 0D 00 14 0A 00 EC 31 30 0E 00 00 0A 00 00 0D");

class ListTape : public ::testing::Test {
 protected:
  // Running inside dir_ lets the tests pass bare file names and find the same bare names in the
  // messages. The arguments are taken by value, so the added switch does not reach the caller's
  // list.
  ProcessResult Run(std::vector<std::string> args) {
    ProcessOptions options;
    options.cwd = dir_.path();
    args.push_back("//noopen");
    return RunMorla(args, options);
  }
  // The program bytes of the tape that converting `source` gives.
  std::string Converted(std::string_view source, std::string_view name) {
    // Leaves the .bas and .TAP files in dir_, where later steps of a test can use them or collide
    // with them.
    dir_.Write(std::string(name) + ".bas", source);
    const ProcessResult r = Run({std::string(name), "//nocheck"});
    EXPECT_EQ(0, r.exit_status) << r.out << r.err;
    const std::string tape = dir_.Read(std::string(name) + ".TAP").value_or("");
    const std::vector<TapBlock> blocks = TapBlocks(tape);
    // Block 0 is the header and block 1 the program. With any other count, a missing tape
    // included, the result is empty, so the caller's comparison fails instead of indexing past the
    // end.
    return blocks.size() == 2 ? std::string(blocks[1].data()) : "";
  }

  ScratchDir dir_;
};

TEST_F(ListTape, WritesTheStemWithBasAndNamesTheHeader) {
  // The header's name differs from the tape's stem on purpose: the output file follows the stem,
  // and the name comes back only through //name=hello.
  dir_.Write("game.tap", Blocks(0, "hello", kHelloProgram, 10, std::nullopt) +
                             Blocks(3, "screen", std::string(6912, '\0')));
  const ProcessResult r = Run({"//list", "game.tap"});
  EXPECT_EQ(0, r.exit_status);
  EXPECT_EQ(std::string(kBanner) + "game.tap\n\ngame.bas\n", r.out);
  EXPECT_EQ(
      "morla: game.tap: block 3: bytes \"screen\", 6912 bytes, and its data "
      "passed over\n"
      "morla: game.bas: program \"hello\", 2 lines; the same header with "
      "//name=hello //autostart=10\n",
      r.err);
  EXPECT_EQ(kHello, dir_.Read("game.bas"));
  // Converted back with those switches, the same tape.
  const ProcessResult back =
      Run({"game.bas", "//name=hello", "//autostart=10", "//out=back.tap"});
  EXPECT_EQ(0, back.exit_status);
  EXPECT_EQ(Blocks(0, "hello", kHelloProgram, 10), dir_.Read("back.tap"));
}

TEST_F(ListTape, SeveralProgramsOutPathAndTheVariablesArea) {
  const std::string variables = FromHex("61 00 00 05 00 00");  // a=5
  // The data is 30 bytes and parameter2 is 24, so the last 6 are the variables area. The
  // headerless block is number 3 on the tape, yet the second program's file is two-2.bas, because
  // the suffix counts programs and not blocks.
  dir_.Write("two.tap",
             Blocks(0, "first", kHelloProgram + variables, 0x8000,
                    static_cast<std::uint16_t>(kHelloProgram.size())) +
                 FromHex("04 00 FF 01 02 FC") +  // headerless data
                 Blocks(0, "two", FromHex("00 05 02 00 FB 0D")));
  const ProcessResult r = Run({"//list", "two.tap", "//out=mine.bas"});
  EXPECT_EQ(0, r.exit_status) << r.err;
  EXPECT_EQ(std::string(kBanner) + "two.tap\n\nmine.bas\ntwo-2.bas\n", r.out);
  EXPECT_EQ(
      "morla: two.tap: block 3: headerless data, 2 bytes, passed over\n"
      "morla: mine.bas: program \"first\", 2 lines; the same header with "
      "//name=first //autostart=none; a variables area of 6 bytes is not "
      "carried\n"
      "morla: two-2.bas: program \"two\", 1 line; the same header with "
      "//name=two\n",
      r.err);
  EXPECT_EQ(kHello, dir_.Read("mine.bas"));
  EXPECT_EQ("5 CLS\n", dir_.Read("two-2.bas"));
}

TEST_F(ListTape, HeadersThatNoSwitchGivesAreNamed) {
  const std::string cls = FromHex("00 05 02 00 FB 0D");
  // One header for each kind of note: an autostart that comes back as a different number, one that
  // no switch can give, a name equal to its own output stem (h-3), which needs no //name, and a
  // name whose space and byte 7F need shell quoting.
  dir_.Write("h.tap", Blocks(0, "h", cls, 0xFFFF) + Blocks(0, "h", cls, 12000) +
                          Blocks(0, "h-3", cls, 0x8000) +
                          Blocks(0, std::string("a b\x7F", 4), cls));
  const ProcessResult r = Run({"//list", "h.tap"});
  EXPECT_EQ(0, r.exit_status);
  EXPECT_EQ(
      "morla: h.bas: program \"h\", 1 line; the same header with "
      "//autostart=none; //autostart=none writes 32768 where the header "
      "holds 65535\n"
      "morla: h-2.bas: program \"h\", 1 line; the same header with //name=h; "
      "no switch gives its autostart line 12000\n"
      "morla: h-3.bas: program \"h-3\", 1 line; the same header with "
      "//autostart=none\n"
      "morla: h-4.bas: program \"a b\\{127}\", 1 line; the same header with "
      "$'//name=a b\\x7f'\n",
      r.err);
}

TEST_F(ListTape, ToStandardOutputWithoutTheBanner) {
  dir_.Write("game.tap", Blocks(0, "game", kHelloProgram));
  const ProcessResult r = Run({"//list", "game.tap", "//out=-"});
  EXPECT_EQ(0, r.exit_status);
  EXPECT_EQ(kHello, r.out);
  EXPECT_EQ(
      "morla: standard output: program \"game\", 2 lines; the same header "
      "with //name=game\n",
      r.err);
  // The tape is still the only file, so the listing went to standard output alone.
  EXPECT_EQ(std::vector<std::string>{"game.tap"}, dir_.Entries());
  // Failures go to standard error alone.
  const ProcessResult missing = Run({"//list", "none.tap", "//out=-"});
  EXPECT_EQ(1, missing.exit_status);
  EXPECT_EQ("", missing.out);
  EXPECT_EQ("morla: File not found: none.tap: No such file or directory\n",
            missing.err);
}

TEST_F(ListTape, NeverReplacesAFile) {
  dir_.Write("game.tap",
             Blocks(0, "a", kHelloProgram) + Blocks(0, "b", kHelloProgram));
  dir_.Write("game-2.bas", "mine");
  const ProcessResult r = Run({"//list", "game.tap"});
  EXPECT_EQ(1, r.exit_status);
  EXPECT_EQ(std::string(kBanner) + "game.tap\n\nFile exists: game-2.bas\n",
            r.out);
  EXPECT_EQ(
      "morla: game-2.bas: a listing never replaces a file; move it away or "
      "choose another name with //out=PATH\n",
      r.err);
  EXPECT_EQ("mine", dir_.Read("game-2.bas"));
  // The first program's name was free, but nothing was written for it: all the output names are
  // checked before the first write.
  EXPECT_FALSE(dir_.Read("game.bas"));
  // Nor one that this run would write first.
  std::remove((dir_ / "game-2.bas").c_str());
  // //out names the first program's file, and the second program's derived name is also
  // game-2.bas. The old file has to be gone by now, or the refusal would be the one tested above.
  const ProcessResult twice = Run({"//list", "game.tap", "//out=game-2.bas"});
  EXPECT_EQ(1, twice.exit_status);
  EXPECT_EQ(
      std::string(kBanner) + "game.tap\n\nCannot write file: game-2.bas\n",
      twice.out);
  EXPECT_EQ(
      "morla: game-2.bas: programs 1 and 2 would both be listed there; "
      "choose another name with //out=PATH\n",
      twice.err);
  EXPECT_EQ(std::vector<std::string>{"game.tap"}, dir_.Entries());
}

TEST_F(ListTape, DamagedTapesWriteNothing) {
  std::string bad_checksum = Blocks(0, "game", kHelloProgram);
  // Flipping the lowest bit of the last byte, the data block's checksum, turns 240 into 241.
  bad_checksum.back() ^= 1;
  static const struct {
    std::string tape;
    const char* error;
  } kCases[] = {
      {bad_checksum,
       "block 2 has a bad checksum: 241 where its bytes give 240"},
      {Blocks(0, "game", kHelloProgram).substr(0, 30),
       "block 2 is cut short: 26 bytes by its length, 7 bytes on the tape"},
      {Blocks(0, "game", kHelloProgram, 0, 30),
       "block 1: program \"game\" is 30 bytes long by its header, past the "
       "end of its data (24 bytes)"},
      {Blocks(0, "game", kHelloProgram).substr(0, 21),
       "block 1: program \"game\" has no data block after it"},
      {"ZXTape!\x1A\x01\x14\x10\xE8\x03\x13\x00",
       "TZX block 0x10 at byte 10 runs past the end of the image"},
  };
  // The cuts follow from the block sizes: 30 bytes keep the 21-byte header block, the data block's
  // length and 7 of its 26 bytes, while 21 bytes keep the header block alone.
  for (const auto& c : kCases) {
    dir_.Write("game.tap", c.tape);
    const ProcessResult r = Run({"//list", "game.tap"});
    EXPECT_EQ(1, r.exit_status);
    EXPECT_EQ(std::string(kBanner) + "game.tap\n\nBad tape: game.tap\n", r.out);
    EXPECT_EQ("morla: game.tap: " + std::string(c.error) + "\n", r.err);
    EXPECT_EQ(std::vector<std::string>{"game.tap"}, dir_.Entries()) << c.error;
  }
}

// What a listing needs to come back: a rounded hidden form, a DEF FN
// without room for its parameter, a UDG, a colour code, and machine code
// after the last line.
const std::string kOddProgram = FromHex(
    "00 0A 0A 00 F5 2E 35 0E 7F 7F FF FF FF 0D "
    "00 14 10 00 CE 66 28 78 29 3D 78 2A 32 0E 00 00 02 00 00 0D "
    "00 1E 08 00 F5 22 90 10 02 60 22 0D "
    "3E 01 C9");

TEST_F(ListTape, ListingsConvertBackWithEsc) {
  for (const bool utf8 : {false, true}) {
    SCOPED_TRACE(utf8 ? "//utf8" : "plain");
    dir_.Write("odd.tap", Blocks(0, "odd", kOddProgram, 20));
    std::vector<std::string> list = {"//list", "odd.tap"};
    if (utf8) list.push_back("//utf8");
    const ProcessResult r = Run(list);
    EXPECT_EQ(0, r.exit_status) << r.err;
    EXPECT_EQ(std::string(utf8 ? "10 PRINT .5\\{#7F7FFFFFFF}\n"
                                 "20 DEF FN f(x\\{41}=x*2\n"
                                 "30 PRINT \"Ⓐ\\{16}\\{2}£\"\n"
                                 "\\{end 3E01C9}\n"
                               : "10 PRINT .5\\{#7F7FFFFFFF}\n"
                                 "20 DEF FN f(x\\{41}=x*2\n"
                                 "30 PRINT \"\\a\\{16}\\{2}`\"\n"
                                 "\\{end 3E01C9}\n"),
              dir_.Read("odd.bas"));
    EXPECT_EQ(
        "morla: odd.bas: program \"odd\", 3 lines; the same header with "
        "//autostart=20; 3 bytes after the last line record, carried by its "
        "last line, \\{end ...}\n",
        r.err);
    // Reading back needs //esc for the escapes, the autostart from the note, and //utf8 whenever
    // the listing was made with it.
    std::vector<std::string> back = {"odd.bas", "//esc", "//autostart=20",
                                     "//out=back.tap", "//nocheck"};
    if (utf8) back.push_back("//utf8");
    EXPECT_EQ(0, Run(back).exit_status);
    EXPECT_EQ(Blocks(0, "odd", kOddProgram, 20), dir_.Read("back.tap"));
    // A listing never replaces a file, so without this the second pass would be refused.
    std::remove((dir_ / "odd.bas").c_str());
  }
}

TEST_F(ListTape, ReadsTzxMadeByTapeconv) {
  if (access("/usr/bin/tapeconv", X_OK) != 0) GTEST_SKIP() << "no tapeconv";
  // This must run before tapeconv, which reads the hello.TAP it leaves behind.
  const std::string program = Converted(kHello, "hello");
  ProcessOptions options;
  options.cwd = dir_.path();
  const ProcessResult tzx =
      RunProgram("/usr/bin/tapeconv", {"hello.TAP", "hello.tzx"}, options);
  ASSERT_EQ(0, tzx.exit_status) << tzx.err;
  // //out is needed here because Converted has already written hello.bas, the name this listing
  // would otherwise take.
  const ProcessResult r = Run({"//list", "hello.tzx", "//out=listed.bas"});
  EXPECT_EQ(0, r.exit_status) << r.err;
  EXPECT_EQ(kHello, dir_.Read("listed.bas"));
  // Ties the handwritten bytes used throughout these tests to what the converter really produces
  // from kHello.
  EXPECT_EQ(program, kHelloProgram);
}

}  // namespace
}  // namespace morla::test
