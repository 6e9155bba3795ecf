// Runs the built morla as a process in a scratch directory, as a user would,
// and checks standard output, exit status and the tape image bytes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "test_util.h"

namespace morla::test {
namespace {

// Drives the morla executable end to end: a test writes sources into a scratch directory, runs the
// program there, then compares exit status, both output streams and the resulting files. Run
// copies the fixture's options and points them at that directory; Convert goes through Run but
// adds the switch that suppresses the opener. Tests change options_ before a run to set limits,
// search path or user. Two derived fixtures put recording openers first on the path, so a log file
// shows whether an opener ran. Many tests are tables of cases sharing one directory, so files left
// by one case are visible to the next.
constexpr char kBanner[] = "MORLA 1.22\n\n";
constexpr char kHelloSource[] = "10 PRINT \"HI\"\r\n";
// A header block of 19 bytes (13 00), then a data block of 12 (0C 00), each ending in the XOR of
// its flag and contents. With the length words that makes 2 + 19 + 2 + 12 = 35 bytes. The name
// starts at offset 4 and the program at offset 24, offsets that later tests cut out by number. The
// record 00 0A 06 00 holds line number 10 high byte first and length 6 low byte first.
constexpr char kHelloTape[] =
    "13 00 00 00 68 65 6C 6C 6F 20 20 20 20 20 0A 00 00 00 0A 00 42 0C 00 "
    "FF 00 0A 06 00 F5 22 48 49 22 0D 0A";

class Cli : public ::testing::Test {
 protected:
  // Works on a copy of options_, so the working directory is filled in for each run while limits,
  // path and user set by a test persist across its runs.
  ProcessResult Run(const std::vector<std::string>& args) {
    ProcessOptions options = options_;
    options.cwd = dir_.path();
    return RunMorla(args, options);
  }
  // Runs without the opener, as scripts do.
  ProcessResult Convert(std::vector<std::string> args) {
    // The switch goes last, after the test's own arguments, so the first argument keeps its place.
    args.push_back("//noopen");
    return Run(args);
  }

  // GoogleTest builds a new fixture object for each test, so files and options never carry over
  // from one test to another.
  ScratchDir dir_;
  ProcessOptions options_;
};

TEST_F(Cli, ConvertsHello) {
  dir_.Write("hello.bas", kHelloSource);
  ProcessResult r = Convert({"hello"});
  EXPECT_EQ(0, r.exit_status);
  EXPECT_EQ(std::string(kBanner) + "hello.bas\n", r.out);
  EXPECT_EQ("", r.err);
  // The fallback text turns a missing tape into a readable mismatch instead of an access to an
  // empty optional.
  EXPECT_EQ(kHelloTape, Hex(dir_.Read("hello.TAP").value_or("missing")));
  // Comparing the whole listing also proves that no temporary file stays behind. Capitals sort
  // before small letters, so hello.TAP precedes hello.bas.
  EXPECT_EQ((std::vector<std::string>{"hello.TAP", "hello.bas"}),
            dir_.Entries());
}

TEST_F(Cli, ConsoleOutcomes) {
  dir_.Write("blank.bas", "\r\n \t\r\n  ");
  dir_.Write("eof.bas", "\x1A");
  dir_.Write("nothing.bas", "");
  // One 1A byte alone counts as no text, but two of them convert successfully, so the two files
  // must give different outcomes.
  dir_.Write("twoeof.bas", "\x1A\x1A");
  dir_.Write("bad.bas", "PRINT 1\r\n\r\nPRINT \"abc\r\n");
  dir_.Write("huge.bas", "PRINT 1E999\n");
  static const struct {
    std::vector<std::string> args;
    std::string out;
    int status;
    // Left empty, the note switches off the check of standard error for that case, as for the two
    // compile errors here, whose diagnostics other tests pin down.
    std::string note = "";  // why the file gave no text
  } kCases[] = {
      {{}, "Syntax: MORLA.EXE file[.bas] [/o]", 1},
      {{"//x", "//noopen"}, "Syntax: MORLA.EXE file[.bas] [/o]", 1},
      {{"nothere"},
       "File not found: nothere.bas\n",
       1,
       "nothere.bas: No such file or directory"},
      {{"blank"},
       "File is empty: blank.bas\n",
       1,
       "blank.bas: nothing but spaces, tabs and line ends"},
      {{"eof.bas"}, "File is empty: eof.bas\n", 1, "eof.bas: no text"},
      {{"nothing"}, "File is empty: nothing.bas\n", 1, "nothing.bas: no text"},
      {{"twoeof"}, "twoeof.bas\n", 0},
      {{"bad"}, "bad.bas\n\nBAD.BAS: Unterminated string at line 3\n", 1},
      {{"huge"}, "huge.bas\n\nHUGE.BAS: Number too big at line 1\n", 1},
  };
  for (const auto& c : kCases) {
    ProcessResult r = Convert(c.args);
    // The table has a case with no arguments, so args[0] may only be read after this test for
    // emptiness.
    std::string shown = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(kBanner + c.out, r.out) << "args: " << shown;
    EXPECT_EQ(c.status, r.exit_status) << "args: " << shown;
    if (!c.note.empty()) {
      EXPECT_EQ("morla: " + c.note + "\n", r.err) << "args: " << shown;
    }
  }
  // Only the one run that succeeded wrote a tape image.
  EXPECT_TRUE(dir_.Read("twoeof.TAP"));
  // Covers sources without text as well as sources that failed to compile; neither kind may leave
  // an image.
  for (const char* tape : {"blank.TAP", "eof.TAP", "bad.TAP", "huge.TAP"}) {
    EXPECT_FALSE(dir_.Read(tape)) << tape;
  }
}

TEST_F(Cli, FailedCompilationLeavesAnEarlierTapeUntouched) {
  dir_.Write("game.bas", "PRINT \"oops\r\n");
  dir_.Write("game.TAP", "earlier image");
  EXPECT_EQ(1, Convert({"game"}).exit_status);
  // Comparing with the optional itself means a deleted tape fails too, since an empty optional
  // equals no string.
  EXPECT_EQ("earlier image", dir_.Read("game.TAP"));
}

TEST_F(Cli, WarningsGoToStandardErrorAndStrictFails) {
  dir_.Write("game.bas",
             "@top\r\nLET s=0\r\nFOR ab=1 TO 10\r\n\tLET s=s+1: NEXT a\r\n"
             "\tIF s>5 THEN GO TO @top: PRINT (s\r\nIF s THEN 100\r\n");
  // Columns count from 1 in bytes. In the FOR line the "=" after "ab" is byte 7, so six spaces
  // precede the caret. In the tabbed line the tab is one byte, which puts the final "a" at column
  // 18, and the caret line repeats the tab so that both lines align at any tab width.
  const std::string warnings =
      "game.bas:3:7: warning: FOR needs a single-letter variable\n"
      "FOR ab=1 TO 10\n"
      "      ^\n"
      "game.bas:4:18: warning: NEXT a has no FOR a anywhere in the program, "
      "and a no value either: this stops with \"2 Variable not found\"\n"
      "\tLET s=s+1: NEXT a\n"
      "\t                ^\n"
      "game.bas:5:34: warning: expected \")\" here\n"
      "\tIF s>5 THEN GO TO @top: PRINT (s\n"
      "\t                                ^\n"
      "game.bas:5:34: note: with labels replaced: "
      "\tIF s>5 THEN GO TO 10: PRINT (s\n"
      "game.bas:6:11: warning: THEN must be followed by a statement\n"
      "IF s THEN 100\n"
      "          ^\n";
  ProcessResult r = Convert({"game", "//strict"});
  EXPECT_EQ(1, r.exit_status);
  EXPECT_EQ(
      std::string(kBanner) + "game.bas\n\nGAME.BAS: Syntax error at line 3\n",
      r.out);
  EXPECT_EQ(warnings, r.err);
  EXPECT_EQ(std::vector<std::string>{"game.bas"}, dir_.Entries());

  // The same source without strict: identical warnings, yet the tape is written and the exit
  // status is 0. This run must follow the strict one, whose directory check expects no tape.
  r = Convert({"game"});
  EXPECT_EQ(0, r.exit_status);
  EXPECT_EQ(std::string(kBanner) + "game.bas\n", r.out);
  EXPECT_EQ(warnings, r.err);
  // Stops the test here if no tape exists, because the next line dereferences the optional.
  ASSERT_TRUE(dir_.Read("game.TAP"));
  const std::string tape = *dir_.Read("game.TAP");

  // With the check turned off there are no warnings for strict to act on, so the run succeeds. The
  // equal tape shows that checking does not influence the bytes written.
  r = Convert({"game", "//nocheck", "//strict"});
  EXPECT_EQ(0, r.exit_status);
  EXPECT_EQ("", r.err);
  EXPECT_EQ(tape, dir_.Read("game.TAP"));
}

// Warnings point into the line as written: labels, tabs and //utf8
// characters before the fault count as typed, bytes for the column and one
// space a character (a tab kept) for the caret.
TEST_F(Cli, WarningPositionsInTheSourceAsWritten) {
  // Worked example for the third case: the two accented characters take two bytes each, so the end
  // of the line is column 23 in bytes but the 21st character, and the caret stands after 20
  // spaces. In the fourth case the label's character takes two bytes and the block graphic three,
  // giving column 27 with a tab and 22 spaces before the caret.
  static const struct {
    const char* source;
    const char* switches;
    const char* warning;  // its first lines, up to the caret
  } kCases[] = {
      {"@a_long_label_name\r\nIF s>5 THEN GO TO @a_long_label_name: PRINT (s",
       "",
       "w.bas:2:47: warning: expected \")\" here\n"
       "IF s>5 THEN GO TO @a_long_label_name: PRINT (s\n"
       "                                              ^\n"
       "w.bas:2:47: note: with labels replaced: "
       "IF s>5 THEN GO TO 10: PRINT (s\n"},
      {"\t PRINT (1", "",
       "w.bas:1:11: warning: expected \")\" here\n\t PRINT (1\n\t         ^\n"},
      {"PRINT \"£©\": PRINT (1", "//utf8",
       "w.bas:1:23: warning: expected \")\" here\n"
       "PRINT \"£©\": PRINT (1\n"
       "                    ^\n"},
      {"@£\n\tGO TO @£: PRINT \"▀\",(1", "//utf8",
       "w.bas:2:27: warning: expected \")\" here\n"
       "\tGO TO @£: PRINT \"▀\",(1\n"
       "\t                      ^\n"
       "w.bas:2:27: note: with labels replaced: "
       "\tGO TO 10: PRINT \"▀\",(1\n"},
      // A warning at a number put in for a label points at the reference.
      {"@top\nPRINT 1\nDIM @top", "",
       "w.bas:3:5: warning: DIM needs an array name\nDIM @top\n    ^\n"},
  };
  for (const auto& c : kCases) {
    dir_.Write("w.bas", c.source);
    // Lint reports without writing or opening a tape, so Run is enough and w.bas can be
    // overwritten for each case.
    std::vector<std::string> args = {"w", "//lint"};
    // An empty string would otherwise reach the program as an argument of its own.
    if (*c.switches) args.push_back(c.switches);
    const ProcessResult r = Run(args);
    // Only the leading part is compared, so a case may list the lines that matter and ignore
    // further output after them.
    EXPECT_EQ(c.warning, r.err.substr(0, std::string_view(c.warning).size()))
        << "source: " << c.source;
  }
}

TEST_F(Cli, ExtensionRuleAndTapePath) {
  // The directory has to exist before the case that writes dir/Hello.Bas into it.
  ASSERT_EQ(0, mkdir((dir_ / "dir").c_str(), 0755));
  // A name ending in .bas in any letter case shown is used as it stands; otherwise .bas is
  // appended, so hello.txt becomes hello.txt.bas. The tape swaps that ending for .TAP and keeps
  // other dots. The name field is the path without the ending, directory included, padded with
  // spaces or cut to 10 characters: "a long program name" gives "a long pro".
  static const struct {
    const char* arg;
    const char* source;  // the file written
    const char* echoed;
    const char* tape;
    const char* name_field;
  } kCases[] = {
      {"hello", "hello.bas", "hello.bas", "hello.TAP", "hello     "},
      {"upper.BAS", "upper.BAS", "upper.BAS", "upper.TAP", "upper     "},
      {"mixed.Bas", "mixed.Bas", "mixed.Bas", "mixed.TAP", "mixed     "},
      {"hello.txt", "hello.txt.bas", "hello.txt.bas", "hello.txt.TAP",
       "hello.txt "},
      {"bas", "bas.bas", "bas.bas", "bas.TAP", "bas       "},
      {"", ".bas", ".bas", ".TAP", "          "},
      {"dir/Hello.Bas", "dir/Hello.Bas", "dir/Hello.Bas", "dir/Hello.TAP",
       "dir/Hello "},
      {"a long program name", "a long program name.bas",
       "a long program name.bas", "a long program name.TAP", "a long pro"},
  };
  for (const auto& c : kCases) {
    dir_.Write(c.source, kHelloSource);
    ProcessResult r = Convert({c.arg});
    EXPECT_EQ(0, r.exit_status) << "arg: " << c.arg;
    EXPECT_EQ(std::string(kBanner) + c.echoed + "\n", r.out)
        << "arg: " << c.arg;
    std::optional<std::string> tape = dir_.Read(c.tape);
    ASSERT_TRUE(tape) << "arg: " << c.arg;
    // Two length bytes, the flag and the type byte come before the name, hence offset 4.
    EXPECT_EQ(c.name_field, tape->substr(4, 10)) << "arg: " << c.arg;
  }
}

TEST_F(Cli, ExistenceTest) {
  dir_.Write("hello.bas", kHelloSource);
  dir_.Write(".secret.bas", kHelloSource);
  dir_.Write("UPPER.BAS", kHelloSource);
  dir_.Write("lev[1].bas", kHelloSource);
  dir_.Write("a\\b.bas", kHelloSource);
  // Directories whose names end in .bas check that a matching name is not enough: the entry must
  // not be a directory.
  ASSERT_EQ(0, mkdir((dir_ / "folder.bas").c_str(), 0755));
  ASSERT_EQ(0, mkdir((dir_ / "dir[1].bas").c_str(), 0755));
  ASSERT_EQ(0, mkdir((dir_ / "sub").c_str(), 0755));
  // The link's own name exists although its target does not, so it passes the existence test and
  // fails on opening, which is reported as an empty file.
  ASSERT_EQ(0, symlink("nowhere.bas", (dir_ / "dangling.bas").c_str()));
  // Followed to its target, this link is a directory and must be refused like one.
  ASSERT_EQ(0, symlink("folder.bas", (dir_ / "linkdir.bas").c_str()));
  ASSERT_EQ(0, symlink("hello.bas", (dir_ / "linked.bas").c_str()));
  static const struct {
    const char* arg;
    const char* outcome;  // what follows the banner
    const char* note;     // on standard error, after "morla: "
  } kCases[] = {
      // A wildcard passes the test through hello.bas, then cannot be opened.
      {"*.bas", "File is empty: *.bas\n", "*.bas: No such file or directory"},
      {"h?llo", "File is empty: h?llo.bas\n",
       "h?llo.bas: No such file or directory"},
      {"[h]ello", "File is empty: [h]ello.bas\n",
       "[h]ello.bas: No such file or directory"},
      {"sub/*", "File not found: sub/*.bas\n",
       "sub/*.bas: No such file or directory"},
      // An entry named exactly as written is found, whatever the pattern
      // would have matched; a directory of that name still is not.
      {"lev[1]", "lev[1].bas\n", ""},
      {"a\\b", "a\\b.bas\n", ""},
      {"dir[1]", "File not found: dir[1].bas\n", "dir[1].bas: Is a directory"},
      {".secret", ".secret.bas\n", ""},
      {".*", "File is empty: .*.bas\n", ".*.bas: No such file or directory"},
      {"folder", "File not found: folder.bas\n", "folder.bas: Is a directory"},
      {"linkdir", "File not found: linkdir.bas\n",
       "linkdir.bas: Is a directory"},
      {"upper", "File not found: upper.bas\n",
       "upper.bas: No such file or directory (UPPER.BAS is "
       "there: names are told apart by case)"},
      {"dangling", "File is empty: dangling.bas\n",
       "dangling.bas: No such file or directory"},
      {"linked", "linked.bas\n", ""},
      {"nodir/hello", "File not found: nodir/hello.bas\n",
       "nodir/hello.bas: No such file or directory"},
      {"hello.bas/x", "File not found: hello.bas/x.bas\n",
       "hello.bas/x.bas: Not a directory"},
  };
  for (const auto& c : kCases) {
    ProcessResult r = Convert({c.arg});
    EXPECT_EQ(kBanner + std::string(c.outcome), r.out) << "arg: " << c.arg;
    // Here an empty note is a real expectation: standard error must then be empty.
    EXPECT_EQ(*c.note ? "morla: " + std::string(c.note) + "\n" : "", r.err)
        << "arg: " << c.arg;
  }
  // Hidden entries only match a pattern that itself begins with ".".
  ScratchDir only_hidden;
  only_hidden.Write(".secret.bas", kHelloSource);
  ProcessOptions options;
  options.cwd = only_hidden.path();
  EXPECT_EQ(std::string(kBanner) + "File not found: *.bas\n",
            RunMorla({"*", "//noopen"}, options).out);
}

// Permission bits do not stop root, so these run morla as nobody then.
TEST_F(Cli, UnreadableFileIsReportedAsEmpty) {
  dir_.Write("locked.bas", kHelloSource);
  ASSERT_EQ(0, chmod((dir_ / "locked.bas").c_str(), 0));
  // The other user must be able to search the scratch directory, or the failure would come from
  // the directory and not from the locked file.
  ASSERT_EQ(0, chmod(dir_.path().c_str(), 0755));
  options_.unprivileged = true;
  ProcessResult r = Convert({"locked"});
  // Has to come before the expectations, since a run that never started has no output to compare.
  if (r.exit_status == kNotStarted) GTEST_SKIP() << "cannot run as nobody";
  EXPECT_EQ(std::string(kBanner) + "File is empty: locked.bas\n", r.out);
  EXPECT_EQ("morla: locked.bas: Permission denied\n", r.err);
  // A directory that cannot be searched hides whether the file is there.
  ASSERT_EQ(0, mkdir((dir_ / "closed").c_str(), 0700));
  r = Convert({"closed/game"});
  EXPECT_EQ(std::string(kBanner) + "File not found: closed/game.bas\n", r.out);
  EXPECT_EQ("morla: closed/game.bas: Permission denied\n", r.err);
}

// A folder that cannot be listed, or no descriptor left to list it with:
// the name itself decides, as reading it does.
TEST_F(Cli, ExistenceTestWithoutAListing) {
  ASSERT_EQ(0, mkdir((dir_ / "locked").c_str(), 0733));
  // mkdir narrows its mode by the umask, so chmod sets the exact bits. Mode 0733 lets others enter
  // the folder and create files in it but not list it.
  ASSERT_EQ(0, chmod((dir_ / "locked").c_str(), 0733));
  dir_.Write("locked/hello.bas", kHelloSource);
  ASSERT_EQ(0, mkdir((dir_ / "locked/folder.bas").c_str(), 0755));
  ASSERT_EQ(0, chmod(dir_.path().c_str(), 0755));
  options_.unprivileged = true;
  // A trial run on a name that does not exist shows whether the program can be started as the
  // other user at all.
  if (Convert({"nothere"}).exit_status == kNotStarted)
    GTEST_SKIP() << "cannot run as nobody";
  // Without root the runner owns the folder, and the owner's bits in 0733 include reading, so the
  // situation under test cannot be set up.
  if (geteuid() != 0) GTEST_SKIP() << "the folder would be listed";
  static const struct {
    const char* arg;
    const char* outcome;
    const char* note;  // on standard error, after "morla: "
  } kCases[] = {
      {"locked/hello", "locked/hello.bas\n", ""},
      {"locked/nothere", "File not found: locked/nothere.bas\n",
       "locked/nothere.bas: No such file or directory"},
      {"locked/folder", "File not found: locked/folder.bas\n",
       "locked/folder.bas: Is a directory"},
      {"locked/*", "File not found: locked/*.bas\n",
       "locked/*.bas: No such file or directory"},
  };
  for (const auto& c : kCases) {
    ProcessResult r = Convert({c.arg});
    EXPECT_EQ(kBanner + std::string(c.outcome), r.out) << "arg: " << c.arg;
    EXPECT_EQ(*c.note ? "morla: " + std::string(c.note) + "\n" : "", r.err)
        << "arg: " << c.arg;
  }
}

TEST_F(Cli, ExistenceTestWithNoDescriptorLeft) {
  dir_.Write("hello.bas", kHelloSource);
  // With descriptors 0 to 2 in use, the next open in the process fails, be it of the directory or
  // of the source.
  options_.open_files_limit = 3;  // standard input, output and error
  ProcessResult r = Convert({"hello"});
  // A dynamically linked build cannot even load its libraries so.
  if (r.exit_status == kNotStarted) GTEST_SKIP() << "morla cannot start";
  EXPECT_EQ(1, r.exit_status);
  // Found, but it cannot be opened: the reason says why.
  EXPECT_EQ(std::string(kBanner) + "File is empty: hello.bas\n", r.out);
  // Searches for the system's reason only, leaving the rest of the wording open.
  EXPECT_NE(std::string::npos, r.err.find("Too many open files")) << r.err;
}

TEST_F(Cli, LfLineEndsAndReplacingAShorterImage) {
  dir_.Write("lf.bas", "10 PRINT \"HI\"\n");
  // The old image is longer than the new one, so overwriting in place without truncating would
  // leave 465 stray bytes and fail the size check below.
  dir_.Write("lf.TAP", std::string(500, 'x'));
  ProcessResult r = Convert({"lf"});
  EXPECT_EQ(0, r.exit_status);
  // Same 35 bytes as the CRLF version of this program: the kind of line end leaves no trace in the
  // tape.
  EXPECT_EQ(35u, dir_.Read("lf.TAP")->size());
  EXPECT_EQ("00 0A 06 00 F5 22 48 49 22 0D",
            Hex(dir_.Read("lf.TAP")->substr(24, 10)));
}

// The program bytes of the tape image `name`.TAP.
std::string ProgramHex(const ScratchDir& dir, const std::string& name) {
  // The program lies between 24 leading bytes and one closing checksum byte. A size of 25 is an
  // empty program and gives an empty string; anything shorter would make the subtraction wrap, so
  // it is caught first.
  std::optional<std::string> tape = dir.Read(name + ".TAP");
  if (!tape || tape->size() < 25) return "no tape";
  return Hex(tape->substr(24, tape->size() - 25));
}

TEST_F(Cli, ByteOrderMarkAtTheStartIsDropped) {
  // The first literal is split because a hex escape takes in all hex digits after it, so "10"
  // directly behind BF would become part of it. Unnumbered lines get 10, 20 and so on, and the
  // blank line before the mark takes no number. Of two marks in a row only the first is dropped.
  static const struct {
    const char* source;
    const char* program;  // or the outcome after the banner
  } kCases[] = {
      {"\xEF\xBB\xBF"
       "10 PRINT \"HI\"\r\n",
       "00 0A 06 00 F5 22 48 49 22 0D"},
      {"\xEF\xBB\xBFPRINT\nSTOP\n", "00 0A 02 00 F5 0D 00 14 02 00 E2 0D"},
      // Anywhere else the three bytes stay.
      {"10 REM \xEF\xBB\xBF\r\n", "00 0A 05 00 EA EF BB BF 0D"},
      {"\r\n\xEF\xBB\xBF\r\n", "00 0A 04 00 EF BB BF 0D"},
      {"\xEF\xBB\xBF\xEF\xBB\xBF", "00 0A 04 00 EF BB BF 0D"},
  };
  for (const auto& c : kCases) {
    dir_.Write("bom.bas", c.source);
    ProcessResult r = Convert({"bom"});
    EXPECT_EQ(std::string(kBanner) + "bom.bas\n", r.out) << c.source;
    EXPECT_EQ(c.program, ProgramHex(dir_, "bom")) << c.source;
    // Without this a later case that wrote no tape would be compared with the tape of the case
    // before.
    std::remove((dir_ / "bom.TAP").c_str());
  }
  // Once the mark is gone only a line end and the 1A byte are left, so the file must count as
  // empty.
  dir_.Write("only.bas", "\xEF\xBB\xBF\r\n\x1A");
  EXPECT_EQ(std::string(kBanner) + "File is empty: only.bas\n",
            Convert({"only"}).out);
}

TEST_F(Cli, Utf8SwitchWritesTheSpectrumsOwnCharacters) {
  dir_.Write("chars.bas",
             "10 PRINT \"£©↑▝▘▀▗▐▚▜▖▞▌▛▄▟▙█\"\r\n20 REM © 1982\r\n");
  ProcessResult r = Convert({"chars", "//utf8"});
  EXPECT_EQ(0, r.exit_status);
  EXPECT_EQ(std::string(kBanner) + "chars.bas\n", r.out);
  EXPECT_EQ(
      "00 0A 16 00 F5 22 60 7F 5E 81 82 83 84 85 86 87 88 89 8A 8B 8C 8D 8E "
      "8F 22 0D 00 14 08 00 EA 7F 20 31 39 38 32 0D",
      ProgramHex(dir_, "chars"));
  // Without the switch bytes stay bytes.
  dir_.Write("raw.bas", "PRINT \"£\"");
  ASSERT_EQ(0, Convert({"raw"}).exit_status);
  // The pound sign's two UTF-8 bytes, C2 A3, pass through unchanged.
  EXPECT_EQ("00 0A 06 00 F5 22 C2 A3 22 0D", ProgramHex(dir_, "raw"));
}

TEST_F(Cli, RemTextAsWrittenPassesStrict) {
  // Keywords in a comment once gave bytes that read as UTF-8 (NOT IN is
  // C3 BF, "ÿ"), and a quote in it an unterminated string.
  dir_.Write("notes.bas", "10 REM not in \"stock\r\n20 rem  at 5 o'clock\r\n");
  ProcessResult r = Convert({"notes", "//strict"});
  EXPECT_EQ(0, r.exit_status);
  EXPECT_EQ(std::string(kBanner) + "notes.bas\n", r.out);
  EXPECT_EQ("", r.err);
  EXPECT_EQ(
      "00 0A 0F 00 EA 6E 6F 74 20 69 6E 20 22 73 74 6F 63 6B 0D "
      "00 14 0F 00 EA 20 61 74 20 35 20 6F 27 63 6C 6F 63 6B 0D",
      ProgramHex(dir_, "notes"));
}

TEST_F(Cli, LabelledSourceWithAndWithoutMemorySavingForms) {
  dir_.Write("loop.bas", "@top\nPRINT 0;1\nGO TO @top\n");
  ASSERT_EQ(0, Convert({"loop"}).exit_status);
  std::string plain = *dir_.Read("loop.TAP");
  ASSERT_EQ(0, Convert({"loop", "/o"}).exit_status);
  std::string saving = *dir_.Read("loop.TAP");
  // In the plain form a number is its digits, then 0E and five bytes of value, so 0 takes 7 bytes.
  // The label has become 10, the number given to the first line after it.
  EXPECT_EQ(
      "00 0A 11 00 F5 30 0E 00 00 00 00 00 3B 31 0E 00 00 01 00 00 0D "
      "00 14 0A 00 EC 31 30 0E 00 00 0A 00 00 0D",
      Hex(plain.substr(24, plain.size() - 25)));
  // With /o, 0 becomes NOT PI (C3 A7), 1 becomes SGN PI (BC A7) and the target becomes VAL "10"
  // (B0 and the quoted digits).
  EXPECT_EQ("00 0A 07 00 F5 C3 A7 3B BC A7 0D 00 14 07 00 EC B0 22 31 30 22 0D",
            Hex(saving.substr(24, saving.size() - 25)));
  // The first record's length falls from 17 to 7 and the second's from 10 to 7, which together
  // save 13 bytes.
  EXPECT_EQ(plain.size() - 13, saving.size());
}

TEST_F(Cli, ExamplesConvert) {
  for (const char* example : {"hello", "labels", "numbers"}) {
    // The examples come from the source tree named by a build-time macro, so a renamed or missing
    // example breaks this test at the dereference.
    dir_.Write(std::string(example) + ".bas",
               *ReadFile(std::string(MORLA_SOURCE_DIR "/examples/") + example +
                         ".bas"));
    ProcessResult r = Convert({example, "/o"});
    EXPECT_EQ(0, r.exit_status) << example;
    EXPECT_EQ(kBanner + std::string(example) + ".bas\n", r.out) << example;
  }
}

// Writing the image fails: the run says so, exits 1, does not open anything,
// and leaves an earlier image byte-identical with no temporary file about.
class CliCannotWrite : public Cli {
 protected:
  void SetUp() override {
    dir_.Write("hello.bas", kHelloSource);
    // A working opener is installed on purpose: the missing log then shows that the program chose
    // not to start it.
    WriteRecordingProgram(dir_, "xdg-open", "exit 0");
    options_.path_env = dir_ / "bin" + ":/usr/bin:/bin";
    options_.extra_env = {"MORLA_OPENER_LOG=" + dir_ / "opener.log"};
  }
  // `reason` is the system's, in the note on standard error.
  void ExpectRefused(const std::string& tape_path, const std::string& reason) {
    // Uses Run, not Convert, because with the opener switched off the check of its log would prove
    // nothing.
    ProcessResult r = Run({"hello"});
    EXPECT_EQ(1, r.exit_status);
    EXPECT_EQ(std::string(kBanner) +
                  "hello.bas\n\nCannot write file: " + tape_path + "\n",
              r.out);
    EXPECT_EQ("morla: " + tape_path + ": " + reason + "\n", r.err);
    EXPECT_FALSE(dir_.Read("opener.log")) << "the opener ran";
  }
};

TEST_F(CliCannotWrite, TapePathIsADirectory) {
  ASSERT_EQ(0, mkdir((dir_ / "hello.TAP").c_str(), 0755));
  ExpectRefused("hello.TAP", "Is a directory");
  EXPECT_EQ((std::vector<std::string>{"bin", "hello.TAP", "hello.bas"}),
            dir_.Entries());
}

// As `ulimit -f` leaves it: SIGXFSZ would end the run, and leave the
// temporary file behind.
TEST_F(CliCannotWrite, WriteCutShort) {
  dir_.Write("hello.TAP", "earlier image");
  // The hello image needs 35 bytes, so a limit of 20 makes the write fail partway.
  options_.file_size_limit = 20;
  ExpectRefused("hello.TAP", "File too large");
  EXPECT_EQ("earlier image", dir_.Read("hello.TAP"));
  EXPECT_EQ((std::vector<std::string>{"bin", "hello.TAP", "hello.bas"}),
            dir_.Entries());
}

TEST_F(CliCannotWrite, DirectoryWithoutWritePermission) {
  dir_.Write("hello.TAP", "earlier image");
  // Mode 0555 allows entering and listing but not creating entries, so neither a temporary file
  // nor a new image can be made.
  ASSERT_EQ(0, chmod(dir_.path().c_str(), 0555));
  options_.unprivileged = true;
  if (Run({"//noopen", "nothere"}).exit_status == kNotStarted) {
    GTEST_SKIP() << "cannot run as nobody";
  }
  ExpectRefused("hello.TAP", "Permission denied");
  // Repeats the refusal for a path chosen with //out, where no earlier image exists.
  ProcessResult r = Run({"hello", "//out=new.tap"});
  EXPECT_EQ(1, r.exit_status);
  EXPECT_EQ("morla: new.tap: Permission denied\n", r.err);
  // Removing entries needs write permission on the directory, so it is given back before the
  // fixture is torn down.
  chmod(dir_.path().c_str(), 0755);
  EXPECT_EQ("earlier image", dir_.Read("hello.TAP"));
  EXPECT_EQ((std::vector<std::string>{"bin", "hello.TAP", "hello.bas"}),
            dir_.Entries());
}

// rename() asks only the directory: an image the user may not write must
// still be refused. The directory is open to all, so only the file refuses.
TEST_F(CliCannotWrite, ImageTheUserMayNotWrite) {
  ASSERT_EQ(0, chmod(dir_.path().c_str(), 0777));
  options_.unprivileged = true;
  if (Run({"//noopen", "nothere"}).exit_status == kNotStarted) {
    GTEST_SKIP() << "cannot run as nobody";
  }
  // Only a test started as root switches user; otherwise the program runs as the owner of the
  // files made here.
  const bool as_nobody = geteuid() == 0;
  // Two ways to lack write permission: the file is the runner's own but read-only, or it belongs
  // to someone else and grants others reading only.
  static const struct {
    mode_t mode;
    bool owned_by_runner;
  } kCases[] = {{0444, true}, {0644, false}};
  for (const auto& c : kCases) {
    // Without root, a file of another user cannot be made.
    if (!c.owned_by_runner && !as_nobody) continue;
    std::string tape = dir_ / "hello.TAP";
    // The previous case may have left the file read-only or with another owner, so each case
    // starts from a fresh one.
    std::remove(tape.c_str());
    dir_.Write("hello.TAP", "earlier image");
    ASSERT_EQ(0, chmod(tape.c_str(), c.mode));
    if (c.owned_by_runner && as_nobody) {
      // Hands the file to the account the program runs under, so that the mode 0444 alone causes
      // the refusal.
      ASSERT_EQ(0, chown(tape.c_str(), 65534, 65534));
    }
    ExpectRefused("hello.TAP", "Permission denied");
    EXPECT_EQ("earlier image", dir_.Read("hello.TAP")) << c.mode;
    EXPECT_EQ((std::vector<std::string>{"bin", "hello.TAP", "hello.bas"}),
              dir_.Entries());
  }
}

TEST_F(Cli, LinkAtTheTapePathIsWrittenThrough) {
  dir_.Write("hello.bas", kHelloSource);
  ASSERT_EQ(0, mkdir((dir_ / "tapes").c_str(), 0755));
  ASSERT_EQ(0, symlink("tapes/game.TAP", (dir_ / "hello.TAP").c_str()));
  // Dangling at first: the target is created; then it is replaced.
  for (const char* before : {"", "earlier image"}) {
    // The first pass writes nothing, leaving the link without a target; the second gives the
    // target old contents to be replaced.
    if (*before) dir_.Write("tapes/game.TAP", before);
    ASSERT_EQ(0, Convert({"hello"}).exit_status) << before;
    struct stat info;
    // lstat looks at the link itself; stat would follow it and could not tell a kept link from one
    // replaced by a plain file.
    ASSERT_EQ(0, lstat((dir_ / "hello.TAP").c_str(), &info));
    EXPECT_TRUE(S_ISLNK(info.st_mode)) << before;
    EXPECT_EQ(kHelloTape, Hex(dir_.Read("tapes/game.TAP").value_or("")));
    // Shows that no temporary file is left beside the link's target; the listing after it shows
    // the same for the link's own directory.
    EXPECT_EQ(std::vector<std::string>{"game.TAP"}, dir_.Entries("tapes"));
    EXPECT_EQ((std::vector<std::string>{"hello.TAP", "hello.bas", "tapes"}),
              dir_.Entries());
  }
}

TEST_F(Cli, NewImageGetsTheUmaskNarrowedBits) {
  dir_.Write("hello.bas", kHelloSource);
  // The child process inherits this umask. From 0666 it takes away group write and all rights of
  // others, which leaves 0640.
  mode_t old = umask(027);
  ProcessResult r = Convert({"hello"});
  // Restored before the first assertion, because a failing ASSERT returns at once and would leave
  // the changed umask to later tests.
  umask(old);
  ASSERT_EQ(0, r.exit_status);
  struct stat info;
  ASSERT_EQ(0, stat((dir_ / "hello.TAP").c_str(), &info));
  EXPECT_EQ(0640u, info.st_mode & 0777);
}

TEST_F(Cli, ProgramTooLarge) {
  // One REM line: a record of 4 + 1 + k + 1 bytes.
  dir_.Write("fits.bas", "1 REM " + std::string(65533 - 6, 'x'));
  dir_.Write("big.bas", "1 REM " + std::string(65534 - 6, 'x'));
  ProcessResult fits = Convert({"fits"});
  EXPECT_EQ(0, fits.exit_status);
  EXPECT_EQ(65533u + 25, dir_.Read("fits.TAP")->size());
  ProcessResult big = Convert({"big"});
  EXPECT_EQ(1, big.exit_status);
  EXPECT_EQ(std::string(kBanner) + "big.bas\n\nProgram too large: big.bas\n",
            big.out);
  EXPECT_FALSE(dir_.Read("big.TAP"));
}

class CliOpener : public Cli {
 protected:
  void SetUp() override {
    // The scratch bin directory comes first, so an opener a test puts there hides an installed
    // one. Unlike the sibling fixture, this one installs none itself.
    options_.path_env = dir_ / "bin" + ":/usr/bin:/bin";
    options_.extra_env = {"MORLA_OPENER_LOG=" + dir_ / "opener.log"};
  }
  // An empty result means no opener has logged anything, which the tests below take as proof that
  // none was started.
  std::string Log() { return dir_.Read("opener.log").value_or(""); }
};

TEST_F(CliOpener, GetsTheTapePathAsItsOneArgument) {
  WriteRecordingProgram(dir_, "xdg-open", "echo opened");
  // The log gives the number of arguments, then each one in angle brackets. Spaces, quotes and
  // "$HOME*" must arrive unexpanded as one argument. A tape name starting with "-" gets "./" in
  // front, so that the opener cannot take it for an option.
  static const struct {
    const char* arg;
    const char* logged;
  } kCases[] = {
      {"hello", "1\n<hello.TAP>\n"},
      {"my game", "1\n<my game.TAP>\n"},
      {"q\"u'o;t$HOME*", "1\n<q\"u'o;t$HOME*.TAP>\n"},
      {"-x", "1\n<./-x.TAP>\n"},
      {"--help", "1\n<./--help.TAP>\n"},
  };
  for (const auto& c : kCases) {
    std::string source = std::string(c.arg) + ".bas";
    dir_.Write(source, kHelloSource);
    // Each case starts without a log, so the comparison sees this run's entry only.
    std::remove((dir_ / "opener.log").c_str());
    ProcessResult r = Run({c.arg});
    EXPECT_EQ(0, r.exit_status) << "arg: " << c.arg;
    // Our output is flushed before the opener writes to the shared stdout.
    EXPECT_EQ(kBanner + source + "\nopened\n", r.out) << "arg: " << c.arg;
    EXPECT_EQ(c.logged, Log()) << "arg: " << c.arg;
  }
}

// An opener that does not open the tape gets one note on standard error;
// standard output, the exit status and the tape are as after a success.
TEST_F(CliOpener, ItsFailureIsNotedAndChangesNothingElse) {
  dir_.Write("hello.bas", kHelloSource);
  WriteRecordingProgram(dir_, "failing", "exit 3");
  WriteRecordingProgram(dir_, "killed", "kill -9 $$");
  WriteRecordingProgram(dir_, "locked", "exit 0");
  // Takes away the execute bits: the program is found but cannot be started, which needs a
  // different message from not being found.
  chmod((dir_ / "bin/locked").c_str(), 0644);
  const std::string path = options_.path_env;
  // The first case replaces the whole path so that an installed xdg-open cannot be found. A name
  // with a slash is a path of its own, so its message does not mention PATH. The program "false"
  // comes from the system directories, which the default path still includes.
  static const struct {
    std::vector<std::string> args;
    std::string path_env;  // empty: bin/ and the system's
    std::string reason;
  } kCases[] = {
      {{"hello"}, "/nonexistent", "xdg-open was not found on PATH"},
      {{"hello", "//open=nosuchprog"}, "", "nosuchprog was not found on PATH"},
      {{"hello", "//open=./nosuch/prog"}, "", "./nosuch/prog was not found"},
      {{"hello", "//open=failing"}, "", "failing ended with exit status 3"},
      {{"hello", "//open=false"}, "", "false ended with exit status 1"},
      {{"hello", "//open=killed"}, "", "killed was ended by signal 9"},
      {{"hello", "//open=locked"},
       "",
       "locked could not be started: Permission denied"},
  };
  for (const auto& c : kCases) {
    options_.path_env = c.path_env.empty() ? path : c.path_env;
    ProcessResult r = Run(c.args);
    EXPECT_EQ(0, r.exit_status) << c.reason;
    EXPECT_EQ(std::string(kBanner) + "hello.bas\n", r.out) << c.reason;
    EXPECT_EQ("morla: hello.TAP was not opened: " + c.reason +
                  "; choose a program with //open=PROGRAM (or MORLA_OPEN), "
                  "or convert only with //noopen\n",
              r.err);
    EXPECT_EQ(kHelloTape, Hex(dir_.Read("hello.TAP").value_or(""))) << c.reason;
  }
}

TEST_F(CliOpener, Utf8FailuresWriteNoTapeAndOpenNothing) {
  WriteRecordingProgram(dir_, "xdg-open", "exit 0");
  static const struct {
    const char* name;
    const char* source;
    const char* message;
  } kCases[] = {
      {"cafe", "10 PRINT 1\r\n\r\n20 PRINT \"café\"\r\n",
       "CAFE.BAS: Character U+00E9 has no Spectrum form at line 3"},
      {"latin", "10 PRINT 1\r20 PRINT \"\xE9\"\r",
       "LATIN.BAS: Not UTF-8 at line 2"},
  };
  for (const auto& c : kCases) {
    dir_.Write(std::string(c.name) + ".bas", c.source);
    // The opener stays enabled, so the empty log at the end means something.
    ProcessResult r = Run({c.name, "//utf8"});
    EXPECT_EQ(1, r.exit_status) << c.name;
    EXPECT_EQ(kBanner + std::string(c.name) + ".bas\n\n" + c.message + "\n",
              r.out);
    EXPECT_FALSE(dir_.Read(std::string(c.name) + ".TAP")) << c.name;
  }
  EXPECT_EQ("", Log());
}

TEST_F(CliOpener, NoOpenSkipsItAnywhereAmongTheArguments) {
  WriteRecordingProgram(dir_, "xdg-open", "exit 0");
  dir_.Write("hello.bas", kHelloSource);
  EXPECT_EQ(0, Run({"//noopen", "hello"}).exit_status);
  // The surplus argument "x" is ignored and does not stop the later switch from working.
  EXPECT_EQ(0, Run({"hello", "/o", "x", "//noopen"}).exit_status);
  EXPECT_EQ("", Log());
  // A switch must match in full: with "2" added it has no effect, and the opener runs. The log was
  // still empty just before, so the entry checked next belongs to this run.
  EXPECT_EQ(0, Run({"hello", "//noopen2"}).exit_status);
  EXPECT_EQ("1\n<hello.TAP>\n", Log());
}

// //lint checks as a run would and stops there: no tape written or opened,
// exit status 1 when anything was found.
TEST_F(CliOpener, LintWritesAndOpensNothing) {
  WriteRecordingProgram(dir_, "xdg-open", "exit 0");
  dir_.Write("good.bas", kHelloSource);
  dir_.Write("warned.bas", "10 PRINT 1\r\n20 FOR ab=1 TO 2\r\n");
  dir_.Write("broken.bas", "10 PRINT \"x\r\n");
  const std::string warning =
      "warned.bas:2:10: warning: FOR needs a single-letter variable\n"
      "20 FOR ab=1 TO 2\n"
      "         ^\n";
  // Lint turns a warning into exit status 1 even without strict; strict only adds the message on
  // standard output. With the check off the same source gives 0. An unterminated string is
  // reported at its opening quote, byte 10 of the line.
  const struct {
    std::vector<std::string> args;
    int status;
    const char* after_name;  // standard output after the echoed name
    std::string err;
  } kCases[] = {
      {{"good", "//lint"}, 0, "", ""},
      {{"//lint", "warned"}, 1, "", warning},
      {{"warned", "//lint", "//nocheck"}, 0, "", ""},
      {{"warned", "//lint", "//strict"},
       1,
       "\nWARNED.BAS: Syntax error at line 2\n",
       warning},
      {{"broken", "//lint"},
       1,
       "\nBROKEN.BAS: Unterminated string at line 1\n",
       "broken.bas:1:10: error: Unterminated string\n10 PRINT \"x\n"
       "         ^\n"},
  };
  for (const auto& c : kCases) {
    ProcessResult r = Run(c.args);
    // The switch may stand before or after the file name, so the name is whichever argument is not
    // the leading switch.
    const std::string& name = c.args[c.args[0] == "//lint" ? 1 : 0];
    EXPECT_EQ(c.status, r.exit_status) << name;
    EXPECT_EQ(kBanner + name + ".bas\n" + c.after_name, r.out) << name;
    EXPECT_EQ(c.err, r.err) << name;
  }
  // Checked once after all the cases: a tape from any of them would show up in this listing.
  EXPECT_EQ(
      (std::vector<std::string>{"bin", "broken.bas", "good.bas", "warned.bas"}),
      dir_.Entries());
  EXPECT_EQ("", Log());
}

// A failure that stops the run comes after the warnings of the lines before
// it, on standard error in their form, at its place in the line as written;
// standard output keeps its own message. The lines before are checked as a
// program cut short: a name given its value only after the failing line is
// no fault of theirs.
TEST_F(Cli, ErrorsAfterTheWarningsOfTheLinesBefore) {
  static const struct {
    const char* source;
    const char* switches;
    const char* out;  // after the banner and the name
    const char* err;
  } kCases[] = {
      {"10 FOR ab=1 TO 2\r\n@x\r\n20 PRINT (1\r\n25 PRINT q\r\n"
       "\tPRINT \"abc\r\n40 LET q=1: PRINT (\r\n",
       "", "\nE.BAS: Unterminated string at line 5\n",
       "e.bas:1:10: warning: FOR needs a single-letter variable\n"
       "10 FOR ab=1 TO 2\n"
       "         ^\n"
       "e.bas:3:12: warning: expected \")\" here\n"
       "20 PRINT (1\n"
       "           ^\n"
       "e.bas:5:8: error: Unterminated string\n"
       "\tPRINT \"abc\n"
       "\t      ^\n"},
      // Labels and //utf8 characters before the fault count as written.
      {"@£\nPRINT \"£\": GO TO @£: PRINT 1E99", "//utf8",
       "\nE.BAS: Number too big at line 2\n",
       "e.bas:2:30: error: Number too big\n"
       "PRINT \"£\": GO TO @£: PRINT 1E99\n"
       "                           ^\n"
       "e.bas:2:30: note: with labels replaced: "
       "PRINT \"£\": GO TO 10: PRINT 1E99\n"},
      {"PRINT 1\nPRINT \"café\"", "//utf8",
       "\nE.BAS: Character U+00E9 has no Spectrum form at line 2\n",
       "e.bas:2:11: error: Character U+00E9 has no Spectrum form\n"
       "PRINT \"café\"\n"
       "          ^\n"},
      // Without the check, the error alone.
      {"10 FOR ab=1 TO 2\nPRINT \"", "//nocheck",
       "\nE.BAS: Unterminated string at line 2\n",
       "e.bas:2:7: error: Unterminated string\nPRINT \"\n      ^\n"},
  };
  for (const auto& c : kCases) {
    dir_.Write("e.bas", c.source);
    std::vector<std::string> args = {"e"};
    if (*c.switches) args.push_back(c.switches);
    const ProcessResult r = Convert(args);
    EXPECT_EQ(1, r.exit_status) << c.source;
    EXPECT_EQ(kBanner + std::string("e.bas\n") + c.out, r.out) << c.source;
    // The full text is compared, so the order of warnings and error counts, and one extra warning
    // is a failure.
    EXPECT_EQ(c.err, r.err) << c.source;
    EXPECT_FALSE(dir_.Read("e.TAP")) << c.source;
  }
}

}  // namespace
}  // namespace morla::test
