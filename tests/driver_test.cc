// Covers the driver in-process: which arguments count, when the opener runs,
// what the check's switches do, and how an internal fault ends a run.
#include "driver/driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <sstream>

#include "test_util.h"
#include "text/bytes.h"

namespace morla {
namespace {

// Holds everything one in-process run leaves behind: the returned status, the text of both
// streams, and the paths handed to the opener in the order of the calls.
struct Outcome {
  int status;
  std::string out;
  std::string err;
  std::vector<std::string> opened;
};

// The arguments are views, so the strings behind them must live until the call returns. A
// temporary inside the braces, such as dir / "bad", lasts to the end of the full expression and is
// long enough.
Outcome RunWith(std::vector<std::string_view> args) {
  Outcome outcome;
  std::ostringstream out;
  // Stands in for the real opener: it starts nothing and writes each path straight into outcome,
  // so an empty list proves that the driver never asked to open a tape.
  Opener record = [&](std::string_view path) {
    outcome.opened.emplace_back(path);
    return std::nullopt;
  };
  std::ostringstream err;
  outcome.status = RunCommandLine(args, out, err, record);
  outcome.out = out.str();
  outcome.err = err.str();
  return outcome;
}

TEST(RunCommandLine, ReservedArgumentsAreNotCounted) {
  test::ScratchDir dir;
  dir.Write("hello.bas", "10 PRINT \"HI\"\r\n");
  std::string file = dir / "hello.bas";
  std::string tape = dir / "hello.TAP";

  // The reserved argument comes before the file on purpose: were it counted, //x would be taken
  // for the source name.
  Outcome o = RunWith({"//x", file});
  EXPECT_EQ(0, o.status);
  EXPECT_EQ("MORLA 1.22\n\n" + file + "\n", o.out);
  EXPECT_EQ(std::vector<std::string>{tape}, o.opened);

  // Here /o is the second counted argument and "ignored" the third, which changes nothing;
  // //noopen sits between them without shifting either.
  o = RunWith({file, "//noopen", "/o", "ignored"});
  EXPECT_EQ(0, o.status);
  EXPECT_TRUE(o.opened.empty());

  // Two reserved arguments leave none that count, which gives the same syntax line as an empty
  // command line would need, without a newline at its end.
  o = RunWith({"//only", "//reserved"});
  EXPECT_EQ(1, o.status);
  EXPECT_EQ("MORLA 1.22\n\nSyntax: MORLA.EXE file[.bas] [/o]", o.out);
  EXPECT_TRUE(o.opened.empty());
}

// The flag is set as ever; an options argument that looks like a mistyped
// switch gets a note on how it was read.
TEST(RunCommandLine, OptionsArgumentSetsMemorySavingForms) {
  static const struct {
    std::vector<std::string_view> options;
    bool optimised;
    // Rows without a note keep this empty default, and the check on standard error then expects no
    // output at all.
    const char* note = "";
  } kCases[] = {
      {{"/o"}, true},
      {{"-x/o"}, true},
      {{"a/ob"}, true},
      {{"//o"}, false, "unknown switch //o ignored"},
      {{"o"}, false},
      {{"  "}, false},
      {{}, false},
      {{"//o", "x/o"}, true, "unknown switch //o ignored"},
      {{"/O"},
       false,
       "options argument /O read as no option: it holds no /o (lower case); "
       "switches begin with //"},
      {{"/out=x.tap"},
       true,
       "options argument /out=x.tap read as /o: numbers in memory-saving "
       "forms; switches begin with //, as in //out=x.tap"},
      {{"/noopen"},
       false,
       "options argument /noopen read as no option: it holds no /o (lower "
       "case); switches begin with //, as in //noopen"},
      {{"/autostart"},
       false,
       "options argument /autostart read as no option: it holds no /o (lower "
       "case); switches begin with //, as in //autostart"},
  };
  test::ScratchDir dir;
  dir.Write("zero.bas", "PRINT 0\r\n");
  for (const auto& c : kCases) {
    // The reserved switch goes first and is not counted, so the file is still the first argument
    // and the row's options start at the second.
    std::vector<std::string_view> args = {"//noopen"};
    std::string file = dir / "zero.bas";
    args.push_back(file);
    args.insert(args.end(), c.options.begin(), c.options.end());
    Outcome o = RunWith(args);
    ASSERT_EQ(0, o.status);
    // The program starts at byte 24 of the tape image: 21 bytes of header block, two of length and
    // one flag byte. The byte dropped next is the checksum.
    std::string program = dir.Read("zero.TAP")->substr(24);
    program.pop_back();
    const char* shown = c.options.empty() ? "(none)" : c.options.back().data();
    EXPECT_EQ(c.optimised ? "00 0A 04 00 F5 C3 A7 0D"
                          : "00 0A 09 00 F5 30 0E 00 00 00 00 00 0D",
              test::Hex(program))
        << "options: " << shown;
    EXPECT_EQ(*c.note ? "morla: " + std::string(c.note) + "\n" : "", o.err)
        << "options: " << shown;
  }
}

TEST(RunCommandLine, FailedRunsDoNotOpenAnything) {
  test::ScratchDir dir;
  dir.Write("bad.bas", "PRINT \"x\r\n");
  Outcome o = RunWith({dir / "bad"});
  EXPECT_EQ(1, o.status);
  EXPECT_TRUE(o.opened.empty());
}

TEST(RunCommandLine, CheckWarnsStrictFailsNocheckWins) {
  test::ScratchDir dir;
  // Two lines the Spectrum refuses, the first on source line 3.
  dir.Write("two.bas", "10 PRINT 1\n\n20 FOR ab=1 TO 2\n30 PRINT (1\n");
  dir.Write("fine.bas", "10 PRINT 1\n");
  const std::string two = dir / "two.bas";
  const std::string two_tape = dir / "two.TAP";
  const std::string fine = dir / "fine.bas";
  const std::string converted = "MORLA 1.22\n\n" + two + "\n";

  // Warnings change nothing else.
  Outcome o = RunWith({two});
  EXPECT_EQ(0, o.status);
  EXPECT_EQ(converted, o.out);
  EXPECT_EQ(std::vector<std::string>{two_tape}, o.opened);
  EXPECT_TRUE(PrefixEqual(o.err, two + ":3:10: warning: "));
  EXPECT_TRUE(Contains(o.err, "\n" + two + ":4:"));
  // Two warnings of three lines each: the message, the source line and the caret.
  EXPECT_EQ(6, std::count(o.err.begin(), o.err.end(), '\n'));
  const std::string warnings = o.err;
  const std::optional<std::string> tape = dir.Read("two.TAP");
  ASSERT_TRUE(tape);

  o = RunWith({two, "//nocheck"});
  EXPECT_EQ(0, o.status);
  EXPECT_EQ(converted, o.out);
  EXPECT_EQ("", o.err);
  EXPECT_EQ(tape, dir.Read("two.TAP"));

  // The tape image of the run before stays as it was.
  dir.Write("two.TAP", "old");
  // The file now holds "old", so a strict run that wrote anything to the tape would show. The
  // warnings must equal those of the first run, and standard output names only the first refused
  // line.
  o = RunWith({"//strict", two});
  EXPECT_EQ(1, o.status);
  EXPECT_EQ(converted + "\n" + UpperCase(two) + ": Syntax error at line 3\n",
            o.out);
  EXPECT_EQ(warnings, o.err);
  EXPECT_TRUE(o.opened.empty());
  EXPECT_EQ("old", dir.Read("two.TAP"));

  o = RunWith({two, "//strict", "//nocheck"});
  EXPECT_EQ(0, o.status);
  EXPECT_EQ("", o.err);
  EXPECT_EQ(tape, dir.Read("two.TAP"));

  o = RunWith({fine, "//strict"});
  EXPECT_EQ(0, o.status);
  EXPECT_EQ("", o.err);
  EXPECT_EQ(1u, o.opened.size());
}

TEST(RunCommandLine, WarningsShowAUtf8SourceAsTyped) {
  test::ScratchDir dir;
  dir.Write("u.bas", "10 PRINT \"£5 ▀▄\": PRINT 2^3+\n");
  const std::string file = dir / "u.bas";
  Outcome o = RunWith({file, "//utf8", "//noopen"});
  EXPECT_EQ(0, o.status);
  // The column counts the bytes as typed, the caret one space a character.
  EXPECT_TRUE(PrefixEqual(o.err, file + ":1:34: warning: ")) << o.err;
  // The column is 34, one past the 33 bytes of the line. Those bytes are 28 characters, because
  // "£" takes one extra byte and each block two, hence 28 spaces before the caret.
  EXPECT_TRUE(Contains(o.err, "\n10 PRINT \"£5 ▀▄\": PRINT 2^3+\n" +
                                  std::string(28, ' ') + "^\n"))
      << o.err;
}

TEST(ERRORSYS, InternalFaultBecomesOneLineAndStatusOne) {
  std::ostringstream err;
  // The lambda names its return type because a body that only throws would otherwise be deduced as
  // void.
  EXPECT_EQ(1, ERRORSYS([]() -> int { throw std::bad_alloc(); }, err));
  EXPECT_EQ("morla: internal error: std::bad_alloc\n", err.str());
  EXPECT_EQ(7, ERRORSYS([] { return 7; }, err));
}

}  // namespace
}  // namespace morla
