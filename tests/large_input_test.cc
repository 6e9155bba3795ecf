// Runs morla as a process on large and odd sources and checks each outcome,
// and that memory stays proportionate to the source.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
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

  // At most twice the source, plus 8 MB for the process: a program can never
  // exceed 65,533 bytes, so no stage needs to keep more than the text.
  static void ExpectPeakWithinTwiceTheSource(const ProcessResult& r,
                                             size_t size) {
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(r.peak_memory_kb, static_cast<long>(2 * size / 1024 + 8 * 1024));
#else
    (void)r;
    (void)size;
#endif
  }

  // Converts `source` as NAME.bas, too large for a program: it fails with
  // that message, in memory within bounds.
  void ExpectTooLarge(const std::string& name, const std::string& source) {
    dir_.Write(name + ".bas", source);
    ProcessResult r = Convert(name);
    EXPECT_EQ(1, r.exit_status);
    EXPECT_EQ(std::string(kBanner) + name +
                  ".bas\n\nProgram too large: " + name + ".bas\n",
              r.out);
    ExpectPeakWithinTwiceTheSource(r, source.size());
  }

  ScratchDir dir_;
};

TEST_F(LargeInput, SixteenMegabytesOnOneLine) {
  ExpectTooLarge("wide", "REM " + std::string((16u << 20) - 4, 'x'));
  EXPECT_FALSE(dir_.Read("wide.TAP"));
}

// The long line takes the program's room at once; the line after it must
// not double that room, nor copy what it kept.
TEST_F(LargeInput, SixteenMegabytesOnOneLineThenAShortOne) {
  ExpectTooLarge("tail",
                 "REM " + std::string(16u << 20, 'x') + "\n10 PRINT 1\n");
}

TEST_F(LargeInput, AMillionShortLines) {
  std::string source;
  for (int i = 0; i < 1000000; ++i) source += "PRINT 1\n";
  ExpectTooLarge("long", source);
}

TEST_F(LargeInput, PastTheLargestProgramEveryLineIsStillChecked) {
  // Eight million numbers on one line, then an unterminated string.
  std::string source = "PRINT";
  for (int i = 0; i < 8000000; ++i) source += " 1";
  source += "\nPRINT \"open\n";
  dir_.Write("ones.bas", source);
  ProcessResult r = Convert("ones");
  EXPECT_EQ(1, r.exit_status);
  EXPECT_EQ(std::string(kBanner) +
                "ones.bas\n\nONES.BAS: Unterminated string at line 2\n",
            r.out);
  ExpectPeakWithinTwiceTheSource(r, source.size());
}

// A warning shows its line whole, however long: on a line of 16 MB that
// makes a short program, it goes out in pieces, with no copy of the line
// (also when the line is shown as typed with //utf8).
TEST_F(LargeInput, AWarningOnASixteenMegabyteLine) {
  // One copy of the line: the child starts as a copy of this process, and
  // its peak counts from there.
  const size_t gap = 16u << 20;
  std::string source = "10 PRINT \"a\"";
  source.append(gap, ' ');
  source += "\"b\"\n";
  dir_.Write("apart.bas", source);
  for (const char* utf8 : {"//noopen", "//utf8"}) {
    ProcessOptions options;
    options.cwd = dir_.path();
    ProcessResult r = RunMorla({"apart", "//noopen", utf8}, options);
    EXPECT_EQ(0, r.exit_status) << utf8;
    EXPECT_EQ(std::string(kBanner) + "apart.bas\n", r.out);
    const std::string head = "apart.bas:1:" + std::to_string(13 + gap) +
                             ": warning: two strings are written apart";
    EXPECT_EQ(0u, r.err.rfind(head, 0)) << utf8;
    // The line as written, then the caret under the second string.
    const size_t line_at = r.err.find('\n') + 1;
    EXPECT_TRUE(r.err.compare(line_at, source.size(), source) == 0) << utf8;
    EXPECT_TRUE(r.err.substr(line_at + source.size()) ==
                std::string(12 + gap, ' ') + "^\n")
        << utf8;
    ExpectPeakWithinTwiceTheSource(r, source.size());
  }
}

// Label sources built to make a resolver slow or greedy, at about 1 MB
// (the last two took minutes while each label tried every slot of its head).
TEST_F(LargeInput, HostileLabelSources) {
  const int n = 100000;
  std::string same;
  for (int i = 0; i < n; ++i) same += "@a b\n";
  same += "PRINT";
  for (int i = 0; i < n; ++i) same += " @a b";
  std::string distinct;
  for (int i = 0; i < n / 3; ++i) distinct += "@a " + std::to_string(i) + "\n";
  for (int i = 0; i < n / 3; ++i)
    distinct += "GO TO @a " + std::to_string(i) + "\n";
  // Each "@z 10" finds the reference that the one before it wrote.
  std::string cascade = "@z @y\n";
  for (int i = 0; i < 4000; ++i) cascade += "@z 10\n";
  cascade += "PRINT";
  for (int i = 0; i < 4000; ++i) cascade += " @z";
  cascade += " @y " + std::string(1 << 20, 'x') + "\n";
  // The line of " @" defines a label that is the whole of it, and so is
  // itself one reference to it that reaches past every " @".
  std::string at = "@q\n";
  for (int i = 0; i < 5 * n; ++i) at += " @";
  // Many labels that reach past their first word, which every reference
  // begins with: "@s @s0", ... then "GO TO @s @s" again and again; and
  // "@s @s0 @s", ... then "GO TO @s @s @s0", ...
  std::string spaced, reaching;
  for (int i = 0; i < 40000; ++i) {
    spaced += "@s @s" + std::to_string(i) + "\n";
    reaching += "@s @s" + std::to_string(i) + " @s\n";
  }
  for (int i = 0; i < 40000; ++i) {
    spaced += "GO TO @s @s\n";
    reaching += "GO TO @s @s @s" + std::to_string(i) + "\n";
  }
  static const struct {
    const char* name;
    const std::string& source;
    const char* outcome;
    const char* err;
  } kCases[] = {
      {"same", same, "\nProgram too large: same.bas\n", ""},
      {"distinct", distinct, "\nProgram too large: distinct.bas\n", ""},
      {"cascade", cascade, "\nProgram too large: cascade.bas\n", ""},
      {"at", at, "",
       "at.bas:2:2: warning: a statement must begin with a keyword\n 10\n"
       " ^\n"},
      {"spaced", spaced, "\nProgram too large: spaced.bas\n", ""},
      {"reaching", reaching, "\nProgram too large: reaching.bas\n", ""},
  };
  // Each takes a fraction of a second; a resolver that tries every slot of
  // a family took about half a minute on the last two, and is cut short.
  ProcessOptions options;
  options.cwd = dir_.path();
  options.cpu_seconds_limit = 10;
  for (const auto& c : kCases) {
    dir_.Write(std::string(c.name) + ".bas", c.source);
    ProcessResult r = RunMorla({c.name, "//noopen"}, options);
    EXPECT_EQ(std::string(kBanner) + c.name + ".bas\n" + c.outcome, r.out);
    EXPECT_EQ(c.err, r.err);
    ExpectPeakWithinTwiceTheSource(r, c.source.size());
  }
}

// The label sources above at 16 MB, one whose labels nearly all go
// unreferenced, and labels of few bytes each, where the label table, the
// resolver's tables and the resolved text come on top of the source: each still
// within twice the source and 8 MB. The sources are written out a line at a
// time: a child's peak counts from the memory of this process when it forks.
TEST_F(LargeInput, LabelSourcesOfSixteenMegabytes) {
  static constexpr size_t kSize = 16u << 20;
  using Make = void (*)(std::ostream&);
  const Make same = [](std::ostream& out) {
    for (size_t i = 0; i < kSize / 10; ++i) out << "@a b\n";
    out << "PRINT";
    for (size_t i = 0; i < kSize / 10; ++i) out << " @a b";
    out << "\n";
  };
  const Make distinct = [](std::ostream& out) {
    for (size_t i = 0; i < kSize / 26; ++i) out << "@a " << i << "\n";
    for (size_t i = 0; i < kSize / 26; ++i) out << "GO TO @a " << i << "\n";
  };
  const Make cascade = [](std::ostream& out) {
    const size_t z = kSize / 256;
    out << "@z @y\n";
    for (size_t i = 0; i < z; ++i) out << "@z 10\n";
    out << "PRINT";
    for (size_t i = 0; i < z; ++i) out << " @z";
    out << " @y " << std::string(kSize - 10 * z, 'x') << "\n";
  };
  // Labels that no reference names take no room.
  const Make unused = [](std::ostream& out) {
    for (size_t i = 0; i < kSize / 10; ++i) out << "@a " << i << "\n";
    for (size_t i = 0; i < 100; ++i) out << "GO TO @a " << i << "\n";
  };
  // Labels on few bytes each, where the label table weighs most: short
  // ones, and indented ones (each a reference to itself).
  const Make short_labels = [](std::ostream& out) {
    for (size_t i = 0; i < kSize / 16; ++i) out << "@" << i << "\n";
    out << "PRINT";
    for (size_t i = 0; i < kSize / 16; ++i) out << " @" << i;
    out << "\n";
  };
  const Make indented = [](std::ostream& out) {
    for (size_t i = 0; i < kSize / 12; ++i) out << "  @a " << i << "\n";
    out << "GO TO @a 5\n";
  };
  static const char kTooLarge[] = "\nProgram too large: ";
  const struct {
    const char* name;
    Make make;
    const char* outcome;  // after the banner and the file name
  } cases[] = {
      {"same", same, kTooLarge},          {"distinct", distinct, kTooLarge},
      {"cascade", cascade, kTooLarge},    {"unused", unused, ""},
      {"short", short_labels, kTooLarge}, {"indented", indented, kTooLarge}};
  for (const auto& c : cases) {
    const std::string file = std::string(c.name) + ".bas";
    {
      std::ofstream out(dir_ / file, std::ios::binary);
      c.make(out);
    }
    ProcessResult r = Convert(c.name);
    EXPECT_EQ(
        kBanner + file + "\n" + (*c.outcome ? c.outcome + file + "\n" : ""),
        r.out);
    EXPECT_EQ("", r.err);
    ExpectPeakWithinTwiceTheSource(
        r, static_cast<size_t>(std::filesystem::file_size(dir_ / file)));
  }
}

// A warning on a line with a reference, among 16 MB of labels that few
// references name: the labels that stand in the line are found without a
// table of every label (which took 14 times the source, with //utf8 15).
TEST_F(LargeInput, AWarningAmongSixteenMegabytesOfLabels) {
  static constexpr size_t kLabels = (16u << 20) / 10;
  // With //utf8 too: a text of ASCII alone is not copied to be read so, and
  // one with a "£" (here without the warning) is resolved where it was read.
  static const struct {
    const char* name;
    const char* first_line;
    const char* utf8;
    bool warned;
  } kCases[] = {{"warned", "", "//noopen", true},
                {"warned", "", "//utf8", true},
                {"pound", "REM \u00a3\n", "//utf8", false}};
  for (const auto& c : kCases) {
    const std::string file = std::string(c.name) + ".bas";
    {
      std::ofstream out(dir_ / file, std::ios::binary);
      out << c.first_line;
      for (size_t i = 0; i < kLabels; ++i) out << "@a " << i << "\n";
      for (size_t i = 0; i < 100; ++i) out << "GO TO @a " << i << "\n";
      if (c.warned) out << "PRINT @nowhere\n";
    }
    ProcessOptions options;
    options.cwd = dir_.path();
    ProcessResult r = RunMorla({c.name, "//noopen", c.utf8}, options);
    EXPECT_EQ(std::string(kBanner) + file + "\n", r.out) << c.name << c.utf8;
    EXPECT_EQ(c.warned ? file + ":" + std::to_string(kLabels + 101) +
                             ":7: warning: no label @nowhere is defined: the "
                             "reference stays as text\nPRINT @nowhere\n"
                             "      ^\n"
                       : "",
              r.err)
        << c.name << c.utf8;
    ExpectPeakWithinTwiceTheSource(
        r, static_cast<size_t>(std::filesystem::file_size(dir_ / file)));
  }
}

// Reading stops at 32 MiB, far beyond the text of any program a Spectrum
// holds: a source that never ends is refused, in bounded memory.
constexpr size_t kMostSourceBytes = size_t{32} << 20;

TEST_F(LargeInput, ASourceThatNeverEnds) {
  ASSERT_EQ(0, symlink("/dev/zero", (dir_ / "zero.bas").c_str()));
  ASSERT_EQ(0, mkfifo((dir_ / "yes.bas").c_str(), 0644));
  dir_.Write("sparse.bas", "");
  ASSERT_EQ(0, truncate((dir_ / "sparse.bas").c_str(),
                        static_cast<off_t>(kMostSourceBytes + 1)));
  // `yes` feeds the FIFO until morla stops reading it.
  const pid_t yes = fork();
  ASSERT_LE(0, yes);
  if (yes == 0) {
    const int fifo = open((dir_ / "yes.bas").c_str(), O_WRONLY);
    if (fifo < 0 || dup2(fifo, 1) < 0) _exit(1);
    execl("/usr/bin/yes", "yes", "10 PRINT 1", static_cast<char*>(nullptr));
    _exit(1);
  }
  for (const char* name : {"zero", "yes", "sparse"}) {
    ProcessResult r = Convert(name);
    EXPECT_EQ(1, r.exit_status) << name;
    EXPECT_EQ(std::string(kBanner) + "File too large: " + name + ".bas\n",
              r.out);
    EXPECT_NE(std::string::npos, r.err.find("33554432 bytes")) << r.err;
    ExpectPeakWithinTwiceTheSource(r, kMostSourceBytes);
    EXPECT_FALSE(dir_.Read(std::string(name) + ".TAP")) << name;
  }
  kill(yes, SIGKILL);  // should morla not have opened the FIFO
  waitpid(yes, nullptr, 0);
}

TEST_F(LargeInput, ASourceJustBelowTheBound) {
  ExpectTooLarge("most", "REM " + std::string(kMostSourceBytes - 4, 'x'));
}

// Brackets nested as deep as a line allows: the check keeps its own stack,
// and says where a Spectrum's memory would not hold that nesting. A stack
// of 1 MB, as `ulimit -s 1024` gives, must do.
TEST_F(LargeInput, DeeplyNestedExpressions) {
  const std::string open(20000, '('), close(20000, ')');
  const struct {
    const char* name;
    std::string source;
    const char* warning;  // what standard error begins with
  } cases[] = {
      {"deep", "10 PRINT " + open + "1" + close,
       // 40,009 bytes of body leave room for 423 levels.
       "deep.bas:1:433: warning: nested too deeply for a Spectrum's memory: "
       "the ROM stops with \"4 Out of memory\"\n10 PRINT (((("},
      {"open", "10 PRINT " + open, "open.bas:1:5434: warning: nested too"},
      {"fits", "10 PRINT " + open.substr(0, 3000) + "1" + close.substr(0, 3000),
       ""},
  };
  for (const auto& c : cases) {
    dir_.Write(std::string(c.name) + ".bas", c.source);
    ProcessOptions options;
    options.cwd = dir_.path();
    options.stack_limit = 1 << 20;
    ProcessResult r = RunMorla({c.name, "//noopen"}, options);
    EXPECT_EQ(0, r.exit_status) << c.name;
    EXPECT_EQ(std::string(kBanner) + c.name + ".bas\n", r.out);
    EXPECT_EQ(c.warning, r.err.substr(0, std::string_view(c.warning).size()));
    if (!*c.warning) {
      EXPECT_EQ("", r.err) << c.name;
    }
  }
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
