// Runs the built morla as a process with the "//" switches: the tape path,
// name and autostart fields, the opener programs, //help and //version, and
// the notes and hints on standard error.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>

#include "test_util.h"

namespace morla::test {
namespace {

// Runs the built morla once per table row and compares exit status, standard output, standard
// error, the tape's bytes and the opener's log with exact expected values. The fixture puts a
// small source and fake opener programs into a scratch directory; Run starts morla there, and
// Opened then reads what a fake opener logged. Each Run first deletes that log, so Opened speaks
// for the latest run only and must be called before the next one. Tapes stay in the directory
// between runs, so tests that check for a missing tape depend on what earlier rows wrote.
constexpr char kBanner[] = "MORLA 1.22\n\n";
constexpr char kHelloSource[] = "10 PRINT \"HI\"\r\n";
// The data block without its length word: flag FF, line number 10 high byte first, body length 6
// low byte first, the six body bytes, and the checksum. XOR of all the bytes before the last gives
// 0A.
constexpr char kHelloProgram[] = "FF 00 0A 06 00 F5 22 48 49 22 0D 0A";
// How a note on an opener that did not open the tape ends.
constexpr char kOpenerHint[] =
    "; choose a program with //open=PROGRAM (or MORLA_OPEN), or convert only "
    "with //noopen\n";

// The recording programs append to the log named in MORLA_OPENER_LOG, giving the argument count,
// each argument in angle brackets and then the program's own name, so one string shows both what
// was opened and by which program.
class CliSwitches : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("hello.bas", kHelloSource);
    // Three names let a test tell the default opener, xdg-open, from one chosen by switch or
    // environment.
    for (const char* program : {"xdg-open", "emu", "other"}) {
      WriteRecordingProgram(
          dir_, program,
          "echo " + std::string(program) + " >> \"$MORLA_OPENER_LOG\"");
    }
    // The scratch bin comes first, so the fake xdg-open is found before any installed one. The
    // system directories stay on the path behind it.
    options_.path_env = dir_ / "bin" + ":/usr/bin:/bin";
    // This must stay the first entry: OpenProgramAndMorlaOpen cuts the list back to one element
    // before each row and would otherwise lose the log's path.
    options_.extra_env = {"MORLA_OPENER_LOG=" + dir_ / "opener.log"};
  }
  ProcessResult Run(const std::vector<std::string>& args) {
    // The programs append, so an old log would add to this run's record. Deleting it also keeps
    // opener.log out of the directory listings that tests compare after a run that opened nothing.
    std::remove((dir_ / "opener.log").c_str());
    ProcessOptions options = options_;
    // Relative paths in the arguments, such as hello or build/game.tap, resolve in the scratch
    // directory.
    options.cwd = dir_.path();
    return RunMorla(args, options);
  }
  // What the opener programs recorded: count, arguments, which one ran.
  std::string Opened() { return dir_.Read("opener.log").value_or(""); }

  ScratchDir dir_;
  ProcessOptions options_;
};

// The rows also show that the last of two equal switches wins, that a name is padded with spaces
// or cut to ten bytes ("a long name" loses its final e), and that no autostart is stored as
// 0x8000, low byte first. The checksum follows the fields: with //name= the ten spaces cancel out
// and so do the two 0A length bytes, leaving 00.
TEST_F(CliSwitches, NameAndAutostartFields) {
  // A start past the program's only line, 10, runs nothing: a warning.
  auto past = [](const char* line) {
    // The warning points at column 4, the P of PRINT just after "10 ", so the caret line has three
    // spaces before its mark.
    return std::string(
               "hello.bas:1:4: warning: the tape starts the program "
               "at line ") +
           line +
           ", past its last line 10: nothing runs, and the Spectrum stops "
           "with \"0 OK\"\n10 PRINT \"HI\"\n   ^\n";
  };
  const struct {
    std::vector<std::string> switches;
    const char* header;  // the whole header block, checksum included
    std::string err;
  } kCases[] = {
      {{},
       "13 00 00 00 68 65 6C 6C 6F 20 20 20 20 20 0A 00 00 00 0A 00 42",
       ""},
      {{"//name=GAME", "//autostart=20"},
       "13 00 00 00 47 41 4D 45 20 20 20 20 20 20 0A 00 14 00 0A 00 1A",
       past("20")},
      {{"//autostart=none"},
       "13 00 00 00 68 65 6C 6C 6F 20 20 20 20 20 0A 00 00 80 0A 00 C2",
       ""},
      {{"//name=x", "//autostart=1", "//name=a long name", "//autostart=9999"},
       "13 00 00 00 61 20 6C 6F 6E 67 20 6E 61 6D 0A 00 0F 27 0A 00 21",
       past("9999")},
      {{"//name="},
       "13 00 00 00 20 20 20 20 20 20 20 20 20 20 0A 00 00 00 0A 00 00",
       ""},
  };
  for (const auto& c : kCases) {
    std::vector<std::string> args = {"hello", "//noopen"};
    args.insert(args.end(), c.switches.begin(), c.switches.end());
    ProcessResult r = Run(args);
    std::string shown = c.switches.empty() ? "(none)" : c.switches[0];
    EXPECT_EQ(0, r.exit_status) << shown;
    EXPECT_EQ(std::string(kBanner) + "hello.bas\n", r.out) << shown;
    EXPECT_EQ(c.err, r.err) << shown;
    // The whole tape is compared: the header block, then the length word 0C 00, which is 12 for
    // the flag, ten program bytes and checksum.
    EXPECT_EQ(std::string(c.header) + " 0C 00 " + kHelloProgram,
              Hex(dir_.Read("hello.TAP").value_or("")))
        << shown;
  }
}

// //autostart=@LABEL starts at the line of the label's last definition;
// a label that is not defined, or whose line is past 9999, is a bad switch.
TEST_F(CliSwitches, AutostartAtALabel) {
  // Unnumbered lines count up by ten from 10, so the thousand PRINT lines end at 10000 and the
  // line after @far becomes 10010, just beyond the limit.
  std::string far;
  for (int i = 0; i < 1000; ++i) far += "PRINT 1\n";
  far += "@far\nGO TO @far\n";
  const struct {
    std::string source;
    const char* label;
    int status;
    const char* autostart;  // the header's field, or the bad switch's note
  } kCases[] = {
      {"@top\n10 PRINT 1\n@top\nPRINT 2: GO TO @top\n", "@top", 0, "14 00"},
      {"@a\n@ab\nPRINT 1\nGO TO @ab\n", "@a", 0, "0A 00"},
      {"@top\nPRINT 1\n", "@nowhere", 1, "the source defines no such label"},
      {far, "@far", 1, "the label's line 10010 is past 9999"},
  };
  for (const auto& c : kCases) {
    dir_.Write("p.bas", c.source);
    // A tape left by an earlier row would make the check for no tape fail, or let a successful row
    // read old bytes.
    std::remove((dir_ / "p.TAP").c_str());
    const std::string given = "//autostart=" + std::string(c.label);
    ProcessResult r = Run({"p", "//noopen", given});
    EXPECT_EQ(c.status, r.exit_status) << c.label;
    if (c.status == 0) {
      EXPECT_EQ(std::string(kBanner) + "p.bas\n", r.out) << c.label;
      EXPECT_EQ("", r.err) << c.label;
      EXPECT_EQ(c.autostart, Hex(dir_.Read("p.TAP").value_or("").substr(16, 2)))
          << c.label;
    } else {
      // The bad switch is reported after the source's name, unlike the values in
      // BadValuesStopBeforeAnything, because the label can only be looked up once the source has
      // been read.
      EXPECT_EQ(std::string(kBanner) + "p.bas\n\nBad switch: " + given + "\n",
                r.out)
          << c.label;
      EXPECT_EQ("morla: " + given + ": " + c.autostart + "\n", r.err)
          << c.label;
      EXPECT_FALSE(dir_.Read("p.TAP")) << c.label;
    }
  }
}

TEST_F(CliSwitches, OutWritesThereAndOpensThat) {
  // morla does not create missing directories, as the nodir row below shows, so this one has to
  // exist first.
  ASSERT_EQ(0, mkdir((dir_ / "build").c_str(), 0755));
  // The path is used as given, with no extension added. A leading "-" gets "./" in front only for
  // the opener, so that it cannot be read as an option.
  static const struct {
    const char* out;
    const char* file;    // where the tape lands, in the scratch directory
    const char* opened;  // what the opener is given
  } kCases[] = {
      {"build/game.tap", "build/game.tap", "1\n<build/game.tap>\nxdg-open\n"},
      {"noext", "noext", "1\n<noext>\nxdg-open\n"},
      {"-dash.TAP", "-dash.TAP", "1\n<./-dash.TAP>\nxdg-open\n"},
      {"my tape", "my tape", "1\n<my tape>\nxdg-open\n"},
  };
  for (const auto& c : kCases) {
    ProcessResult r = Run({"//out=" + std::string(c.out), "hello"});
    EXPECT_EQ(0, r.exit_status) << c.out;
    EXPECT_EQ(std::string(kBanner) + "hello.bas\n", r.out) << c.out;
    EXPECT_EQ(c.opened, Opened()) << c.out;
    std::optional<std::string> tape = dir_.Read(c.file);
    ASSERT_TRUE(tape) << c.out;
    // The name in the header still comes from the source file, not from the //out path.
    EXPECT_EQ("hello     ", tape->substr(4, 10)) << c.out;
    EXPECT_FALSE(dir_.Read("hello.TAP")) << "written beside the source";
  }
  // The replacing write, with the path as given in its message; the source
  // itself is never overwritten, named directly or through a link.
  ASSERT_EQ(0, symlink("hello.bas", (dir_ / "link.tap").c_str()));
  static const struct {
    const char* out;
    const char* reason;
  } kRefused[] = {
      {"nodir/x.tap", "No such file or directory"},
      {"hello.bas", "the source file itself"},
      {"./hello.bas", "the source file itself"},
      {"link.tap", "the source file itself"},
  };
  for (const auto& c : kRefused) {
    // There is no //noopen here, so the empty log below shows that a failed write keeps the opener
    // from starting.
    ProcessResult r = Run({"hello", "//out=" + std::string(c.out)});
    EXPECT_EQ(1, r.exit_status) << c.out;
    EXPECT_EQ(std::string(kBanner) +
                  "hello.bas\n\nCannot write file: " + c.out + "\n",
              r.out);
    EXPECT_EQ("morla: " + std::string(c.out) + ": " + c.reason + "\n", r.err);
    EXPECT_EQ("", Opened()) << c.out;
  }
  // Checked after all the refusals, since three of the rows lead to this file, one of them through
  // the link.
  EXPECT_EQ(kHelloSource, dir_.Read("hello.bas"));
}

// A device or a FIFO at the tape path is written into, as cp would, and
// stays what it was. Device nodes need root; the FIFO does not.
TEST_F(CliSwitches, OutIntoADeviceOrAFifo) {
  const std::string tape =
      std::string(
          "13 00 00 00 68 65 6C 6C 6F 20 20 20 20 20 0A 00 00 00 0A "
          "00 42 0C 00 ") +
      kHelloProgram;
  ASSERT_EQ(0, mkfifo((dir_ / "fifo").c_str(), 0644));
  // The reader is there before the writer, which would wait for one.
  const int reader = open((dir_ / "fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_LE(0, reader);
  ProcessResult r = Run({"hello", "//out=fifo", "//noopen"});
  EXPECT_EQ(0, r.exit_status);
  EXPECT_EQ(std::string(kBanner) + "hello.bas\n", r.out);
  // The tape is 35 bytes, 21 for the header block with its length word and 14 for the data block,
  // so it fits here and in the FIFO's own buffer. That lets morla finish before anything is read.
  char piece[100];
  const ssize_t n = read(reader, piece, sizeof piece);
  close(reader);
  // A failed read returns -1, which must not be turned into a huge unsigned length.
  EXPECT_EQ(tape, Hex(std::string_view(piece, n > 0 ? size_t(n) : 0)));
  struct stat info;
  // lstat looks at the entry itself without following a link, so a tape renamed over the FIFO
  // would show up as a regular file.
  ASSERT_EQ(0, lstat((dir_ / "fifo").c_str(), &info));
  EXPECT_TRUE(S_ISFIFO(info.st_mode));

  // The system's own null and full devices, made afresh in the scratch
  // directory: one takes the tape, the other refuses it with its reason.
  if (mknod((dir_ / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0 ||
      mknod((dir_ / "full").c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) {
    // The FIFO checks above have already run by now; only the device part is skipped.
    GTEST_SKIP() << "cannot make device nodes";
  }
  r = Run({"hello", "//out=null"});
  EXPECT_EQ(0, r.exit_status);
  EXPECT_EQ("1\n<null>\nxdg-open\n", Opened());
  r = Run({"hello", "//out=full"});
  EXPECT_EQ(1, r.exit_status);
  EXPECT_EQ(std::string(kBanner) + "hello.bas\n\nCannot write file: full\n",
            r.out);
  EXPECT_NE(std::string::npos, r.err.find("No space left on device")) << r.err;
  for (const char* node : {"null", "full"}) {
    ASSERT_EQ(0, lstat((dir_ / node).c_str(), &info)) << node;
    EXPECT_TRUE(S_ISCHR(info.st_mode)) << node;
  }
  // The exact list also rules out a leftover temporary file. The log is absent because the last
  // Run deleted it and its failed write opened nothing. The outer parentheses keep the macro from
  // splitting the braced list at its commas.
  EXPECT_EQ(
      (std::vector<std::string>{"bin", "fifo", "full", "hello.bas", "null"}),
      dir_.Entries());
}

TEST_F(CliSwitches, OpenProgramAndMorlaOpen) {
  // //open beats MORLA_OPEN, the last //open wins, and an empty MORLA_OPEN counts as unset. A
  // program that is not found leaves the log empty: xdg-open is not tried in its place.
  static const struct {
    std::vector<std::string> switches;
    const char* morla_open;  // nullptr: not set
    const char* opened;
    const char* not_found = "";  // the program the note names
  } kCases[] = {
      {{}, nullptr, "1\n<hello.TAP>\nxdg-open\n"},
      {{}, "", "1\n<hello.TAP>\nxdg-open\n"},
      {{}, "emu", "1\n<hello.TAP>\nemu\n"},
      {{"//open=emu"}, nullptr, "1\n<hello.TAP>\nemu\n"},
      {{"//open=emu"}, "other", "1\n<hello.TAP>\nemu\n"},
      {{"//open=other", "//open=emu"}, nullptr, "1\n<hello.TAP>\nemu\n"},
      {{"//open=./bin/emu"}, nullptr, "1\n<hello.TAP>\nemu\n"},
      {{"//open=emu", "//out=-x"}, nullptr, "1\n<./-x>\nemu\n"},
      // One program name, not a command.
      {{}, "emu --with-an-option", "", "emu --with-an-option"},
      {{"//open=emu", "//noopen"}, "emu", ""},
      {{"//open=missing"}, nullptr, "", "missing"},
  };
  for (const auto& c : kCases) {
    // Drops the MORLA_OPEN that the previous row may have added and keeps the log's path.
    options_.extra_env.resize(1);
    if (c.morla_open) {
      options_.extra_env.push_back("MORLA_OPEN=" + std::string(c.morla_open));
    }
    std::vector<std::string> args = {"hello"};
    args.insert(args.end(), c.switches.begin(), c.switches.end());
    ProcessResult r = Run(args);
    std::string shown =
        (c.switches.empty() ? "(none)" : c.switches[0]) +
        " MORLA_OPEN=" + (c.morla_open ? c.morla_open : "unset");
    // Whatever became of the program, the run succeeded.
    EXPECT_EQ(0, r.exit_status) << shown;
    // An empty not_found means that no note is expected, so standard error must then be empty.
    EXPECT_EQ(*c.not_found ? "morla: hello.TAP was not opened: " +
                                 std::string(c.not_found) +
                                 " was not found on PATH" + kOpenerHint
                           : "",
              r.err)
        << shown;
    EXPECT_EQ(std::string(kBanner) + "hello.bas\n", r.out) << shown;
    EXPECT_EQ(c.opened, Opened()) << shown;
  }
}

TEST_F(CliSwitches, HelpAndVersionConvertNothing) {
  ProcessResult help = Run({"hello", "//help"});
  EXPECT_EQ(0, help.exit_status);
  // Only the text before the first "  //" is compared exactly, which is where the list of switches
  // starts. The "[//switch ...]" in the usage line does not match, as a bracket stands before its
  // slashes.
  EXPECT_EQ(std::string(kBanner) +
                "Usage: morla file[.bas] [options] [//switch ...]\n"
                "Converts a ZX Spectrum BASIC program in plain text into a "
                ".TAP tape\n"
                "image beside it and hands the image to the desktop's opener.\n"
                "  file                the source; \".bas\" is added unless it "
                "ends so\n"
                "  options             \"/o\" in it stores numbers in "
                "memory-saving forms\n"
                "Switches, anywhere among the arguments:\n",
            help.out.substr(0, help.out.find("  //")));
  for (const char* name : {"noopen", "out=PATH", "name=TEXT", "autostart=N",
                           "open=PROGRAM", "lint", "help", "version"}) {
    EXPECT_NE(std::string::npos, help.out.find("\n  //" + std::string(name)))
        << name;
  }
  // The search starts at the second last character to pass over the final newline, so it finds the
  // one that ends the line before and yields the last line whole.
  EXPECT_EQ(
      "MORLA_OPEN in the environment names the PROGRAM when //open= is "
      "absent.\n",
      help.out.substr(help.out.rfind("\n", help.out.size() - 2) + 1));

  ProcessResult version = Run({"//version", "hello"});
  EXPECT_EQ(0, version.exit_status);
  EXPECT_EQ(std::string(kBanner) + "morla version " MORLA_VERSION "\n",
            version.out);
  // //help comes before //version; neither converts or opens.
  EXPECT_EQ(help.out, Run({"//version", "//help"}).out);
  // No hello.TAP: naming a source beside //help or //version does not convert it.
  EXPECT_EQ((std::vector<std::string>{"bin", "hello.bas"}), dir_.Entries());
  EXPECT_EQ("", Opened());
}

TEST_F(CliSwitches, NotesAndHintsOnStandardError) {
  dir_.Write("-o.bas", kHelloSource);
  // The first argument that is no switch is the file, the second the options, and later ones are
  // reported as ignored. The syntax line ends without a newline, so the hint that follows it on
  // standard error begins with one.
  static const struct {
    std::vector<std::string> args;
    const char* out;  // after the banner
    int status;
    const char* err;
  } kCases[] = {
      {{},
       "Syntax: MORLA.EXE file[.bas] [/o]",
       1,
       "\nmorla: morla //help lists the switches\n"},
      {{"--help"},
       "File not found: --help.bas\n",
       1,
       "morla: --help.bas: No such file or directory\n"
       "morla: switches begin with //, see morla //help\n"},
      {{"-x", "-o", "out.tap"},
       "File not found: -x.bas\n",
       1,
       "morla: argument out.tap ignored\n"
       "morla: -x.bas: No such file or directory\n"
       "morla: switches begin with //, see morla //help\n"},
      // A file that begins with "-" and exists is simply converted.
      {{"-o"}, "-o.bas\n", 0, ""},
      {{"nothere"},
       "File not found: nothere.bas\n",
       1,
       "morla: nothere.bas: No such file or directory\n"},
      {{"hello", "game.bas", "-o", "out.tap"},
       "hello.bas\n",
       0,
       "morla: argument -o ignored\nmorla: argument out.tap ignored\n"},
      // A switch written with one "/" is the options argument.
      {{"hello", "/out=x.tap"},
       "hello.bas\n",
       0,
       "morla: options argument /out=x.tap read as /o: numbers in "
       "memory-saving forms; switches begin with //, as in //out=x.tap\n"},
      {{"hello", "/noopen"},
       "hello.bas\n",
       0,
       "morla: options argument /noopen read as no option: it holds no /o "
       "(lower case); switches begin with //, as in //noopen\n"},
      {{"//noopne", "hello", "//", "//Help"},
       "hello.bas\n",
       0,
       "morla: unknown switch //noopne ignored\n"
       "morla: unknown switch // ignored\n"
       "morla: unknown switch //Help ignored\n"},
      {{"//noopen=yes"},
       "Syntax: MORLA.EXE file[.bas] [/o]",
       1,
       "morla: unknown switch //noopen=yes ignored\n"
       "\nmorla: morla //help lists the switches\n"},
  };
  for (const auto& c : kCases) {
    std::vector<std::string> args = c.args;
    // Added last to keep the opener out of it, which also means that the row without arguments
    // still passes one switch.
    args.push_back("//noopen");
    ProcessResult r = Run(args);
    std::string shown = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(kBanner + std::string(c.out), r.out) << shown;
    EXPECT_EQ(c.status, r.exit_status) << shown;
    EXPECT_EQ(c.err, r.err) << shown;
  }
  // "/out=x.tap" was taken as the options argument, so it must not have named a tape.
  EXPECT_FALSE(dir_.Read("x.tap"));
}

TEST_F(CliSwitches, BadValuesStopBeforeAnything) {
  // "//name" is bad for want of its "=", whereas "//name=" is accepted in NameAndAutostartFields
  // and gives a blank name.
  for (const char* bad : {"//autostart=x", "//autostart=10000",
                          "//autostart=-1", "//autostart=", "//autostart",
                          "//out=", "//out", "//open=", "//name"}) {
    // Given last, first, or before a good value of the same switch.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"hello", bad},
          std::vector<std::string>{bad, "//help", "nothere"},
          std::vector<std::string>{bad, "hello", "//autostart=20",
                                   "//out=x.tap", "//open=emu", "//name=n"}}) {
      ProcessResult r = Run(args);
      EXPECT_EQ(1, r.exit_status) << bad;
      // The bad switch is the only thing reported: it comes before the help text, before the
      // missing file "nothere" is noticed, and a later good value of the same switch does not make
      // up for it.
      EXPECT_EQ(kBanner + std::string("Bad switch: ") + bad + "\n", r.out)
          << bad;
      EXPECT_EQ("", r.err) << bad;
    }
  }
  // One listing after the loops covers every run, because a tape written by any of them would
  // still be there.
  EXPECT_EQ((std::vector<std::string>{"bin", "hello.bas"}), dir_.Entries());
  EXPECT_EQ("", Opened());
}

}  // namespace
}  // namespace morla::test
