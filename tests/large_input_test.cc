// Runs morla as a process on large and odd sources and checks each outcome,
// and that memory stays proportionate to the source.
#include <gtest/gtest.h>

#include <string>

#include "test_util.h"

namespace morla::test {
namespace {

constexpr char kBanner[] = "MORLA 1.22\n\n";

class LargeInput : public ::testing::Test {
 protected:
  ProcessResult Convert(const std::string& name) {
    ProcessOptions options;
    options.cwd = dir_.path();
    return RunMorla({name, "//noopen"}, options);
  }
  // The program bytes of NAME.TAP: the data block less its flag and checksum.
  std::string Program(const std::string& name) {
    std::string tape = dir_.Read(name + ".TAP").value_or("");
    return tape.size() < 25 ? "" : tape.substr(24, tape.size() - 25);
  }

  ScratchDir dir_;
};

TEST_F(LargeInput, SixteenMegabytesOnOneLine) {
  const size_t size = 16u << 20;
  dir_.Write("wide.bas", "REM " + std::string(size - 4, 'x'));
  ProcessResult r = Convert("wide");
  EXPECT_EQ(1, r.exit_status);
  EXPECT_EQ(std::string(kBanner) + "wide.bas\n\nProgram too large: wide.bas\n",
            r.out);
  EXPECT_FALSE(dir_.Read("wide.TAP"));
#if !defined(__SANITIZE_ADDRESS__)
  // At most ten times the source, plus a few megabytes for the process.
  EXPECT_LT(r.peak_memory_kb, static_cast<long>(10 * size / 1024 + 8 * 1024));
#endif
}

TEST_F(LargeInput, AMillionShortLines) {
  std::string source;
  for (int i = 0; i < 1000000; ++i) source += "PRINT 1\n";
  dir_.Write("long.bas", source);
  ProcessResult r = Convert("long");
  EXPECT_EQ(1, r.exit_status);
  EXPECT_EQ(std::string(kBanner) + "long.bas\n\nProgram too large: long.bas\n",
            r.out);
}

TEST_F(LargeInput, AMillionLinesOfWhichFewArePrograms) {
  std::string source(999997, '\n');
  source += "@end\n  \t\nGO TO @end\n";
  dir_.Write("sparse.bas", source);
  ProcessResult r = Convert("sparse");
  EXPECT_EQ(0, r.exit_status);
  EXPECT_EQ("00 0A 0A 00 EC 31 30 0E 00 00 0A 00 00 0D",
            Hex(Program("sparse")));
}

TEST_F(LargeInput, NulBytesAreOrdinaryBytes) {
  dir_.Write("nul.bas", std::string(1000, '\0'));
  ProcessResult r = Convert("nul");
  EXPECT_EQ(0, r.exit_status);
  std::string program = Program("nul");
  ASSERT_EQ(4u + 1001u, program.size());
  EXPECT_EQ("00 0A E9 03", Hex(program.substr(0, 4)));
  EXPECT_EQ(std::string(1000, '\0') + "\x0D", program.substr(4));
}

TEST_F(LargeInput, ValidButForTheLastLine) {
  std::string source;
  for (int i = 0; i < 500; ++i)
    source += "PRINT \"line\";" + std::to_string(i) + "\r\n";
  source += "PRINT \"open";
  dir_.Write("last.bas", source);
  dir_.Write("last.TAP", "earlier image");
  ProcessResult r = Convert("last");
  EXPECT_EQ(1, r.exit_status);
  EXPECT_EQ(std::string(kBanner) +
                "last.bas\n\nLAST.BAS: Unterminated string at line 501\n",
            r.out);
  EXPECT_EQ("earlier image", dir_.Read("last.TAP"));
}

TEST_F(LargeInput, TwoThousandLabels) {
  std::string source;
  for (int i = 0; i < 2000; ++i) {
    source += "@s" + std::to_string(i) + "\nGO SUB @s" +
              std::to_string(i * 7 % 2000) + "\n";
  }
  dir_.Write("labels.bas", source);
  ASSERT_EQ(0, Convert("labels").exit_status);
  std::string program = Program("labels");
  // Line 10 * (i + 1) calls the line of label s(7i mod 2000).
  size_t at = 0;
  for (int i = 0; i < 2000; ++i) {
    ASSERT_LT(at + 4, program.size());
    size_t length =
        static_cast<unsigned char>(program[at + 2]) |
        static_cast<size_t>(static_cast<unsigned char>(program[at + 3])) << 8;
    std::string target = std::to_string(10 * (i * 7 % 2000 + 1));
    int line = 10 * (i + 1);
    EXPECT_EQ(line, static_cast<unsigned char>(program[at]) << 8 |
                        static_cast<unsigned char>(program[at + 1]));
    EXPECT_EQ("\xED" + target, program.substr(at + 4, 1 + target.size()))
        << "line " << line;
    at += 4 + length;
  }
  EXPECT_EQ(program.size(), at);
}

TEST_F(LargeInput, LineNumbersAbove65535AndWithFractions) {
  dir_.Write("odd.bas",
             "70000 STOP\n10.5 STOP\nSTOP\n65536 STOP\n65791.75 STOP\n");
  ASSERT_EQ(0, Convert("odd").exit_status);
  EXPECT_EQ(
      "11 70 02 00 E2 0D 00 0A 02 00 E2 0D 00 14 02 00 E2 0D "
      "00 00 02 00 E2 0D 00 FF 02 00 E2 0D",
      Hex(Program("odd")));
}

}  // namespace
}  // namespace morla::test
