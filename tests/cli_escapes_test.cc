// Runs the built morla as a process with //esc: every escape, escapes next to
// keywords, digits and quotes, inside strings and REM text, the unknown ones
// that stop the run, and where a warning on an escaped line points.
#include <gtest/gtest.h>

#include "test_util.h"

namespace morla::test {
namespace {

constexpr char kBanner[] = "MORLA 1.22\n\n";

class CliEscapes : public ::testing::Test {
 protected:
  ProcessResult Convert(std::string_view source,
                        std::vector<std::string> switches) {
    dir_.Write("e.bas", source);
    std::remove((dir_ / "e.TAP").c_str());
    std::vector<std::string> args = {"e", "//noopen"};
    args.insert(args.end(), switches.begin(), switches.end());
    ProcessOptions options;
    options.cwd = dir_.path();
    return RunMorla(args, options);
  }
  // The program bytes of e.TAP: the data block less its flag and checksum.
  std::string Program() {
    const std::string tape = dir_.Read("e.TAP").value_or("");
    return tape.size() < 25 ? "absent" : Hex(tape.substr(24, tape.size() - 25));
  }

  ScratchDir dir_;
};

// The line body after "10 ", and its stored body (without its 0x0D).
TEST_F(CliEscapes, EachEscapeGivesItsByteAsItIs) {
  static const struct {
    const char* body;
    const char* hex;
  } kCases[] = {
      // Every fixed form, in a string.
      {"PRINT "
       "\"\\a\\b\\c\\d\\e\\f\\g\\h\\i\\j\\k\\l\\m\\n\\o\\p\\q\\r\\s\\t\\u\"",
       "F5 22 90 91 92 93 94 95 96 97 98 99 9A 9B 9C 9D 9E 9F A0 A1 A2 A3 A4 "
       "22"},
      {"PRINT "
       "\"\\A\\B\\C\\D\\E\\F\\G\\H\\I\\J\\K\\L\\M\\N\\O\\P\\Q\\R\\S\\T\\U\"",
       "F5 22 90 91 92 93 94 95 96 97 98 99 9A 9B 9C 9D 9E 9F A0 A1 A2 A3 A4 "
       "22"},
      {"PRINT \"\\  \\ '\\' \\''\\ .\\ :\\'.\\':\\. \\.'\\: "
       "\\:'\\..\\.:\\:.\\::\"",
       "F5 22 80 81 82 83 84 85 86 87 88 89 8A 8B 8C 8D 8E 8F 22"},
      {"PRINT \"\\*\\@\\\\\"", "F5 22 7F 40 5C 22"},
      // Any byte between braces: decimal, hexadecimal, octal.
      {"PRINT \"\\{16}\\{2}\\{0x11}\\{0X06}\\{017}\\{0}\\{255}\\{0xff}\"",
       "F5 22 10 02 11 06 0F 00 FF FF 22"},
      // An escaped quote does not end the string; an escaped line end does
      // not end the line.
      {"PRINT \"\\{34}\";1", "F5 22 22 22 3B 31 0E 00 00 01 00 00"},
      {"PRINT \"a\\{13}\\{10}b\"", "F5 22 61 0D 0A 62 22"},
      // Next to keywords: never part of one.
      {"PRINT\\a", "F5 90"},
      {"\\aPRINT", "90 F5"},
      {"GO\\aTO 10", "47 4F 90 CC 31 30 0E 00 00 0A 00 00"},
      {"PRIN\\{84} 1", "50 52 49 4E 54 31 0E 00 00 01 00 00"},
      {"\\{80}RINT 1", "50 52 49 4E 54 31 0E 00 00 01 00 00"},
      // Next to digits: never part of a number.
      {"PRINT 1\\{48}", "F5 31 0E 00 00 01 00 00 30"},
      {"PRINT \\{49}2", "F5 31 32 0E 00 00 02 00 00"},
      {"PRINT 1\\{46}5", "F5 31 0E 00 00 01 00 00 2E 35 0E 00 00 05 00 00"},
      {"PRINT 1E\\{50}", "F5 31 45 0E 00 00 01 00 00 32"},
      // Nor part of "<>" or a compound keyword.
      {"IF a<\\{62}b THEN STOP", "FA 61 3C 3E 62 CB E2"},
      {"OPEN \\{35}4", "4F 50 45 4E 20 23 34 0E 00 00 04 00 00"},
      // In REM text, kept as the rest of it is.
      {"REM \\a \\:.\\* x", "EA 90 20 8E 7F 20 78"},
      {"REM\\a", "EA 90"},
      {"REM\\{32}x", "EA 20 78"},
      // Colour codes where the listing holds them, outside strings too.
      {"PRINT \\{16}\\{2};\"x\"", "F5 10 02 3B 22 78 22"},
      // A DEF FN parameter room goes before a "," or ")" as written only.
      {"DEF FN f(x\\{44})=x", "CE 66 28 78 2C 0E 00 00 00 00 00 29 3D 78"},
      // An escaped "@" starts no label, nor does an escaped digit a line
      // number (the line is numbered 10 after line 10: the record says so).
      {"PRINT \"\\@x\"", "F5 22 40 78 22"},
  };
  for (const auto& c : kCases) {
    const std::string source = "10 " + std::string(c.body) + "\r\n";
    ProcessResult r = Convert(source, {"//esc", "//nocheck"});
    EXPECT_EQ(0, r.exit_status) << c.body;
    EXPECT_EQ(std::string(kBanner) + "e.bas\n", r.out) << c.body;
    const std::string body = c.hex;
    const size_t length = (body.size() + 1) / 3 + 1;
    const std::string header =
        "00 0A " + Hex(std::string{static_cast<char>(length & 0xFF),
                                   static_cast<char>(length >> 8)});
    EXPECT_EQ(header + " " + body + " 0D", Program()) << c.body;
  }
}

TEST_F(CliEscapes, AnEscapedAtOrDigitStartsAPlainLine) {
  static const struct {
    const char* source;
    const char* hex;
  } kCases[] = {
      // Not a label definition: line 10 with the byte "@".
      {"\\@ PRINT\r\n", "00 0A 03 00 40 F5 0D"},
      // Not a line number: line 10 whose body begins with the byte "1".
      {"\\{49}0 PRINT\r\n", "00 0A 0A 00 31 30 0E 00 00 00 00 00 F5 0D"},
  };
  for (const auto& c : kCases) {
    ProcessResult r = Convert(c.source, {"//esc", "//nocheck"});
    EXPECT_EQ(0, r.exit_status) << c.source;
    EXPECT_EQ(c.hex, Program()) << c.source;
  }
}

TEST_F(CliEscapes, WithoutTheSwitchABackslashIsItself) {
  ProcessResult r = Convert("10 PRINT \"\\a\\x\"\r\n", {"//nocheck"});
  EXPECT_EQ(0, r.exit_status);
  EXPECT_EQ("00 0A 08 00 F5 22 5C 61 5C 78 22 0D", Program());
}

TEST_F(CliEscapes, AnUnknownEscapeStopsTheRun) {
  static const struct {
    const char* source;
    const char* shown;  // as the message names it
    int line;
    int column;  // 1-based, as the error names it
  } kCases[] = {
      {"10 PRINT \"\\x\"\r\n", "\\x", 1, 11},
      {"10 PRINT 1\r\n20 PRINT \"\\v\"\r\n", "\\v", 2, 11},
      {"10 PRINT \"\\{256}\"\r\n", "\\{256}", 1, 11},
      {"10 PRINT \"\\{x}\"\r\n", "\\{x}", 1, 11},
      {"10 PRINT \"\\{-1}\"\r\n", "\\{-1}", 1, 11},
      {"10 PRINT \"\\{12\"\r\n20 STOP\r\n", "\\{12\"", 1, 11},
      {"10 PRINT \"\\.x\"\r\n", "\\.x", 1, 11},
      {"10 PRINT \\\r\n20 STOP\r\n", "\\", 1, 10},
      // The escape as written, in UTF-8 under //utf8.
      {"10 PRINT \"\\£\"\r\n", "\\£", 1, 11},
  };
  for (const auto& c : kCases) {
    ProcessResult r = Convert(c.source, {"//esc", "//utf8"});
    const std::string message = "Unknown escape " + std::string(c.shown);
    EXPECT_EQ(1, r.exit_status) << c.source;
    EXPECT_EQ(std::string(kBanner) + "e.bas\n\nE.BAS: " + message +
                  " at line " + std::to_string(c.line) + "\n",
              r.out)
        << c.source;
    EXPECT_EQ(
        0u, r.err.find("e.bas:" + std::to_string(c.line) + ":" +
                       std::to_string(c.column) + ": error: " + message + "\n"))
        << r.err;
    EXPECT_EQ("absent", Program()) << c.source;
  }
}

TEST_F(CliEscapes, MessagesPointIntoTheLineAsWritten) {
  // The UDG outside a string is no expression: the warning's column is that
  // of its escape as written, after others that are longer than their byte.
  ProcessResult r = Convert("10 PRINT \"\\{16}\\{2}\";\\a\r\n", {"//esc"});
  EXPECT_EQ(0, r.exit_status);
  EXPECT_EQ(0u, r.err.find("e.bas:1:22: warning: ")) << r.err;
  EXPECT_NE(std::string::npos, r.err.find("\n10 PRINT \"\\{16}\\{2}\";\\a\n" +
                                          std::string(21, ' ') + "^\n"))
      << r.err;
  // An open string: its column as written.
  r = Convert("10 PRINT \"\\a\"\r\n20 PRINT \"\\a\\{34}\r\n", {"//esc"});
  EXPECT_EQ(1, r.exit_status);
  EXPECT_EQ(
      std::string(kBanner) + "e.bas\n\nE.BAS: Unterminated string at line 2\n",
      r.out);
  EXPECT_EQ(
      "e.bas:2:10: error: Unterminated string\n"
      "20 PRINT \"\\a\\{34}\n"
      "         ^\n",
      r.err);
}

}  // namespace
}  // namespace morla::test
