// Covers the tape lister's text for single lines (keywords with LIST's
// spaces, strings and REM text as stored, each kind of escape, hidden numbers
// that differ from the text's, line numbers as stored), the bytes after the
// last record, and the lines that the converter reads back to the same bytes.
#include "listing/list_program.h"

#include <gtest/gtest.h>

#include <string>

#include "format/byte_order.h"
#include "listing/encode_line.h"
#include "test_util.h"

namespace morla {
namespace {

using test::FromHex;

// One line record: `number`, then `body_hex` and ENTER.
std::string Record(std::uint16_t number, std::string_view body_hex) {
  const std::string body = FromHex(body_hex) + "\x0D";
  std::string record{static_cast<char>(number >> 8),
                     static_cast<char>(number & 0xFF)};
  AppendU16LittleEndian(record, body.size());
  return record + body;
}

TEST(ListProgram, SingleLines) {
  static const struct {
    std::uint16_t number;
    const char* body;
    const char* text;
    bool utf8 = false;
  } kCases[] = {
      {10, "F5 22 48 49 22", "10 PRINT \"HI\""},
      // LIST's spaces: none around "<>", one after THEN, none doubled.
      {10, "FA 61 C9 62 CB F1 61 24 3D C2 36 35 0E 00 00 41 00 00",
       "10 IF a<>b THEN LET a$=CHR$ 65"},
      {10, "FA C3 61 CB CB F5 C7 C8 C9 CC 78",
       "10 IF NOT a THEN THEN PRINT <=>=<> TO x"},
      {10, "F5 23 34 0E 00 00 04 00 00 3B 41 3A D3 34 0E 00 00 04 00 00",
       "10 PRINT #4;A: OPEN #4"},
      // A keyword that LIST runs into the name after it gets a space.
      {10, "F5 A5 61 2B A6 62 2B A7 63", "10 PRINT RND a+INKEY$ b+PI c"},
      {10, "F5 61 B2 78", "10 PRINT a SIN x"},
      // Strings and REM text as stored, spaces included.
      {10, "F5 22 61 20 20 62 22", "10 PRINT \"a  b\""},
      {10, "EA 68 69 20 20 74 68 65 72 65 3A 22", "10 REM hi  there:\""},
      {10, "EA 20 68 69", "10 REM  hi"},
      {10, "EA", "10 REM"},
      // Escapes: UDGs, ©, block graphics, a backslash, control codes with
      // their operands, a keyword code inside a string, a stored space
      // outside strings, a space that would end the line.
      {10, "F5 22 90 A4 7F 80 8F 87 5C 22",
       "10 PRINT \"\\a\\u\\*\\  \\::\\':\\\\\""},
      {10, "F5 10 02 11 06 22 78 22", "10 PRINT \\{16}\\{2}\\{17}\\{6}\"x\""},
      {10, "F5 22 F5 22", "10 PRINT \"\\{245}\""},
      {10, "EA 68 69 F5", "10 REM hi\\{245}"},
      {10, "F1 61 3D 20 31 0E 00 00 01 00 00 3A 20 F5 61",
       "10 LET a=\\{32}1:\\{32}PRINT a"},
      {10, "EA 68 69 20", "10 REM hi\\{32}"},
      {10, "F5 90 5C", "10 PRINT \\a\\\\"},
      // £ and ↑ are ASCII ` and ^ to the converter.
      {10, "F5 22 60 5E 22", "10 PRINT \"`^\""},
      // Hidden numbers: the converter's own are not written; others are.
      {10, "F5 2E 35 0E 80 00 00 00 00", "10 PRINT .5"},
      {10, "F5 2E 35 0E 7F 7F FF FF FF", "10 PRINT .5\\{#7F7FFFFFFF}"},
      {10, "FD 30 0E 00 00 51 5F 00", "10 CLEAR 0\\{#0000515F00}"},
      {10, "F5 31 45 33 0E 00 00 E8 03 00", "10 PRINT 1E3"},
      {10, "CE 61 28 78 0E 00 00 00 00 00 2C 79 0E 00 00 00 00 00 29 3D 78",
       "10 DEF FN a(x,y)=x"},
      // Written by another converter: a rounded hidden form, "e" in a
      // number, DEF FN without room for its parameters.
      {10, "F5 31 2E 32 0E 81 19 99 99 9A", "10 PRINT 1.2\\{#811999999A}"},
      {10, "F5 31 65 33 0E 00 00 E8 03 00", "10 PRINT \\{49}e3\\{#0000E80300}"},
      {10, "CE 6D 28 61 2C 62 29 3D 61 2A 62",
       "10 DEF FN m(a\\{44}b\\{41}=a*b"},
      {10, "CE 66 28 29 3D 31 0E 00 00 01 00 00", "10 DEF FN f(\\{41}=1"},
      // Leftovers in a parameter's room; a number run into a name.
      {10, "CE 66 28 78 0E 00 00 05 00 00 29 3D 78",
       "10 DEF FN f(x\\{#0000050000})=x"},
      {10, "F5 61 62 31 32 0E 00 00 0C 00 00", "10 PRINT ab 12"},
      // Bytes that a line's text cannot begin with or hold.
      // A string that nothing closes, which the converter refuses.
      {10, "F5 22 61 20 20", "10 PRINT \\{34}\\{97}\\{32}\\{32}"},
      {10, "20 F5", "10 \\{32}PRINT"},
      {10, "F5 22 0D 0A 22", "10 PRINT \"\\{13}\\{10}\""},
      // Line numbers as stored.
      {0, "F5", "0 PRINT"},
      {9999, "F5", "9999 PRINT"},
      {65535, "F5", "65535 PRINT"},
      // //utf8: the Spectrum's own characters.
      {10, "F5 22 60 7F 90 A4 81 8F 5E 80 22", "10 PRINT \"£©ⒶⓊ▝█↑\\  \"",
       true},
  };
  for (const auto& c : kCases) {
    const std::string program = Record(c.number, c.body);
    const Listing listing = ListProgram(program, ListOptions{c.utf8});
    EXPECT_EQ(std::string(c.text) + "\n", listing.text) << "body: " << c.body;
    EXPECT_EQ(1u, listing.lines);
    EXPECT_EQ(0u, listing.unchecked_lines) << "body: " << c.body;
    EXPECT_TRUE(listing.rest.empty());
    // Read back as the converter reads it with //esc (and //utf8).
    EXPECT_EQ(program, ConvertListing(listing.text, c.utf8))
        << "body: " << c.body;
  }
}

TEST(ListProgram, LinesWithoutEscapesReadBackChecked) {
  const std::string program = Record(10, "F5 22 48 49 22") +
                              Record(20, "EC 31 30 0E 00 00 0A 00 00") +
                              Record(30, "C4 31 30 0E 00 00 02 00 00");
  const Listing listing = ListProgram(program, {});
  EXPECT_EQ("10 PRINT \"HI\"\n20 GO TO 10\n30 BIN 10\n", listing.text);
  EXPECT_EQ(3u, listing.lines);
  EXPECT_EQ(0u, listing.escaped_lines);
  EXPECT_EQ(0u, listing.unchecked_lines);
}

TEST(ListProgram, ALineThatNeedsManyChangesComesBackAsEscapes) {
  // Five thousand numbers without their hidden forms: each would need an
  // escape of its own, and after a bounded number of tries the whole line
  // is written as escapes.
  std::string body = "F5";
  for (int i = 0; i < 5000; ++i) body += " 31 2B";
  const std::string program = Record(10, body);
  const Listing listing = ListProgram(program, {});
  EXPECT_EQ(0u, listing.unchecked_lines);
  EXPECT_EQ("10 \\{245}\\{49}\\{43}", listing.text.substr(0, 19));
  EXPECT_EQ(program, ConvertListing(listing.text, false));
}

TEST(ListProgram, BytesAfterTheLastRecordEndTheListing) {
  static const struct {
    const char* tail;
    const char* end_line;
  } kCases[] = {
      {"", ""},
      {"3E", "\\{end 3E}\n"},
      // A body that runs past the program, one without ENTER, an empty one.
      {"00 14 03 00 C9", "\\{end 00140300C9}\n"},
      {"00 14 02 00 C9 C9", "\\{end 00140200C9C9}\n"},
      {"00 14 01 00 0D 00 1E 02 00 F5 0D", "\\{end 001401000D001E0200F50D}\n"},
  };
  for (const auto& c : kCases) {
    const std::string program = Record(10, "F5") + FromHex(c.tail);
    const Listing listing = ListProgram(program, {});
    EXPECT_EQ(std::string("10 PRINT\n") + c.end_line, listing.text)
        << "tail: " << c.tail;
    EXPECT_EQ(FromHex(c.tail), listing.rest) << "tail: " << c.tail;
    EXPECT_EQ(program, ConvertListing(listing.text, false))
        << "tail: " << c.tail;
  }
}

}  // namespace
}  // namespace morla
