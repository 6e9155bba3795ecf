// Runs the built morla with //zmakebas on sources written for zmakebas and
// the installed zmakebas on the same sources, and compares the programs line
// by line, hidden numbers by value (the two round in their own ways). The
// lines where zmakebas is wrong are named, and must differ; every other line
// must be the same. Skipped where zmakebas is not installed. (An indented
// "#" line, a comment to morla, is a program line to zmakebas, which then
// refuses a numbered source: tests/zmakebas_test.cc has it.)
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <map>

#include "test_util.h"

namespace morla::test {
namespace {

constexpr char kZmakebas[] = "/usr/bin/zmakebas";

struct Line {
  int number;
  std::string body;  // with its 0x0D
};

// The program of a tape of one header and one data block, as its lines.
std::vector<Line> ProgramLines(const std::string& tape) {
  std::vector<Line> lines;
  if (tape.size() < 24) return lines;
  const auto tape_byte = [&](size_t i) {
    return size_t{static_cast<unsigned char>(tape[i])};
  };
  const size_t length = tape_byte(14) | tape_byte(15) << 8;
  const std::string program = tape.substr(24, length);
  for (size_t at = 0; at + 4 <= program.size();) {
    const auto byte = [&](size_t i) {
      return size_t{static_cast<unsigned char>(program[at + i])};
    };
    const size_t size = byte(2) | byte(3) << 8;
    lines.push_back({static_cast<int>(byte(0) << 8 | byte(1)),
                     program.substr(at + 4, size)});
    at += 4 + size;
  }
  return lines;
}

// The value of a hidden number's five bytes.
double HiddenValue(std::string_view five) {
  const auto b = [&](size_t i) {
    return std::uint32_t{static_cast<unsigned char>(five[i])};
  };
  if (b(0) == 0) return b(2) | b(3) << 8;
  const double mantissa = static_cast<double>((b(1) | 0x80u) << 24 |
                                              b(2) << 16 | b(3) << 8 | b(4)) /
                          0x1p32;
  return std::ldexp(mantissa, static_cast<int>(b(0)) - 128);
}

// Equal bytes, but for hidden numbers whose values lie within the last bit
// of their 32-bit mantissas.
bool SameBody(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
    if (a[i] == 0x0E && i + 6 <= a.size()) {
      const double x = HiddenValue(a.substr(i + 1, 5));
      const double y = HiddenValue(b.substr(i + 1, 5));
      if (std::fabs(x - y) > std::fabs(x) * 0x1p-31) return false;
      i += 5;
    }
  }
  return true;
}

struct Source {
  const char* name;
  const char* text;
  std::vector<std::string> zmakebas_args;   // besides -o and the source
  std::vector<std::string> morla_switches;  // besides //zmakebas
  // The lines (by number) where zmakebas is wrong, and why.
  std::map<int, std::string> differences;
};

const Source kSources[] = {
    {"numbered",
     "# A program written for zmakebas: comments, joined lines, escapes.\n"
     "10 border 1: paper 1: ink 7: cls\n"
     "\n"
     "20 print at 0,0;\"\\{16}\\{6}yellow\\{16}\\{7} white `5 \\*\"\n"
     "30 print \"\\a\\b\\c\\u \\:.\\.:\\''\\  \\\\ \\@\"; tab 3;\\\n"
     "   \"joined\"\n"
     "40 randomise: let x=rnd*pi: let y=int (x*10)\n"
     "50 for i=0 to 7: read a: poke usr \"a\"+i,a: next i\n"
     "60 data bin 10101010,bin 01010101,bin 0x55,bin 0XaA,0,255,1,2\n"
     "70 if inkey$=\"\" then go to 70\n"
     "80 go sub 200: gosub 200: REM spectrum play \\a is kept\n"
     "90 print val \"1\"; code \"a\"; chr$ 65; str$ 1.5; len \"x\"\n"
     "100 print 65535;65536;0.5;.25;1e10;1E-3;3.14159;100000\n"
     "110 spectrum: play \"a\"\n"
     "120 open#4,\"s\":print\t#4;\t\"tab\":close#4\n"
     "200 return\n",
     {},
     {},
     {{100, "an exponent's \"e\" as written (morla writes \"E\")"}}},
    {"labels",
     "# zmakebas -l: no line numbers, labels.\n"
     "@start:\n"
     "  print \"@start \"; @start\n"
     "  goto @end\n"
     "@loop: print \"loop\"\\\n"
     "; \"joined\": go sub @sub\n"
     "@end:\tgo to @loop\n"
     "@sub: return\n",
     {"-l", "-a", "@loop"},
     {"//autostart=@loop"},
     {}},
    {"crlf",
     "10 print \"a\"\r\n20 stop\r\n",
     {},
     {},
     {{10, "a CR kept in every line"}, {20, "a CR kept in every line"}}},
    {"differences",
     "10 def fn a(x)=x*2\n"
     "20 let is48=1\n"
     "30 print val$ \"a$\"\n"
     "40 print fn a(2)\n",
     {},
     {},
     {{10, "no DEF FN parameter room"},
      {20, "a hidden number after the digits of is48"},
      {30, "VAL$ split into VAL and $"}}},
};

TEST(CliZmakebas, TheProgramsAreZmakebassButWhereItIsWrong) {
  if (access(kZmakebas, X_OK) != 0) GTEST_SKIP() << "no " << kZmakebas;
  for (const Source& source : kSources) {
    ScratchDir dir;
    dir.Write("p.bas", source.text);
    std::vector<std::string> args = {"-o", "z.tap"};
    args.insert(args.end(), source.zmakebas_args.begin(),
                source.zmakebas_args.end());
    args.push_back("p.bas");
    ProcessOptions options;
    options.cwd = dir.path();
    const ProcessResult z = RunProgram(kZmakebas, args, options);
    ASSERT_EQ(0, z.exit_status) << source.name << ": " << z.err;
    std::vector<std::string> switches = {"p", "//zmakebas", "//noopen",
                                         "//nocheck"};
    switches.insert(switches.end(), source.morla_switches.begin(),
                    source.morla_switches.end());
    const ProcessResult m = RunMorla(switches, options);
    ASSERT_EQ(0, m.exit_status) << source.name << ": " << m.out << m.err;

    const std::string theirs = dir.Read("z.tap").value_or("");
    const std::string ours = dir.Read("p.TAP").value_or("");
    // The same autostart line in the header, where the source asks for one
    // (without -a zmakebas writes none; morla runs from the first line).
    ASSERT_GE(theirs.size(), 24u);
    ASSERT_GE(ours.size(), 24u);
    if (!source.morla_switches.empty()) {
      EXPECT_EQ(Hex(theirs.substr(16, 2)), Hex(ours.substr(16, 2)))
          << source.name;
    }
    const std::vector<Line> z_lines = ProgramLines(theirs);
    const std::vector<Line> m_lines = ProgramLines(ours);
    ASSERT_EQ(z_lines.size(), m_lines.size()) << source.name;
    for (size_t i = 0; i < z_lines.size(); ++i) {
      EXPECT_EQ(z_lines[i].number, m_lines[i].number) << source.name;
      const auto known = source.differences.find(m_lines[i].number);
      const bool same = SameBody(z_lines[i].body, m_lines[i].body);
      if (known == source.differences.end()) {
        EXPECT_TRUE(same) << source.name << " line " << m_lines[i].number
                          << "\n zmakebas " << Hex(z_lines[i].body)
                          << "\n morla    " << Hex(m_lines[i].body);
      } else {
        EXPECT_FALSE(same) << source.name << " line " << m_lines[i].number
                           << " no longer differs: " << known->second;
      }
    }
  }
}

// What stops a run, in the framing of every failure at a line, with the
// place as written on standard error; no tape.
TEST(CliZmakebas, FailuresNameTheLineAsWritten) {
  static const struct {
    const char* text;
    std::vector<std::string> switches;
    const char* out;  // after the echoed name
    const char* err;  // its first line
  } kCases[] = {
      {"10 print 1\n\n  print 2\n",
       {},
       "\nP.BAS: Missing line number at line 3\n",
       "p.bas:3:3: error: Missing line number\n"},
      {"print 1\n10 print 2\n",
       {},
       "\nP.BAS: Unexpected line number at line 2\n",
       "p.bas:2:1: error: Unexpected line number\n"},
      {"print 1\ngoto @nowhere\n",
       {},
       "\nP.BAS: Undefined label @nowhere at line 2\n",
       "p.bas:2:6: error: Undefined label @nowhere\n"},
      {"print 1;\\\n  \"\\v\"\n",
       {},
       "\nP.BAS: Unknown escape \\v at line 1\n",
       "p.bas:2:4: error: Unknown escape \\v\n"},
      {"@a: print 1\n",
       {"//autostart=@b"},
       "\nBad switch: //autostart=@b\n",
       "morla: //autostart=@b: the source defines no such label\n"},
  };
  for (const auto& c : kCases) {
    ScratchDir dir;
    dir.Write("p.bas", c.text);
    std::vector<std::string> args = {"p", "//zmakebas", "//noopen"};
    args.insert(args.end(), c.switches.begin(), c.switches.end());
    ProcessOptions options;
    options.cwd = dir.path();
    const ProcessResult r = RunMorla(args, options);
    EXPECT_EQ(1, r.exit_status) << c.text;
    EXPECT_EQ(std::string("MORLA 1.22\n\np.bas\n") + c.out, r.out) << c.text;
    EXPECT_EQ(c.err, r.err.substr(0, r.err.find('\n') + 1)) << c.text;
    EXPECT_FALSE(dir.Read("p.TAP")) << c.text;
  }
}

// A warning on a line joined from two points into the one that holds its
// token, with the line as read in a note; //autostart=@ takes the label's
// line.
TEST(CliZmakebas, WarningsPointIntoTheJoinedLines) {
  ScratchDir dir;
  dir.Write("p.bas", "@a: print 1\ngoto @a:\\\n  print \\a\n");
  ProcessOptions options;
  options.cwd = dir.path();
  const ProcessResult r = RunMorla(
      {"p", "//zmakebas", "//noopen", "//autostart=@a", "//utf8"}, options);
  EXPECT_EQ(0, r.exit_status);
  EXPECT_EQ(
      "p.bas:3:9: warning: expected a number, a string, a variable or a "
      "function here\n"
      "  print \\a\n"
      "        ^\n"
      "p.bas:3:9: note: as read: 12 goto 10:  print \u24b6\n",
      r.err);
  const std::string tape = dir.Read("p.TAP").value_or("");
  ASSERT_GE(tape.size(), 24u);
  EXPECT_EQ("0A 00", Hex(tape.substr(16, 2)));
}

}  // namespace
}  // namespace morla::test
