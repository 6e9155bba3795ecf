// Covers the switch table: values each switch accepts and refuses, and the
// help lines built from its rows.
#include "driver/switches.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace morla {
namespace {

// An argument that names no switch is kUnknown, while a known switch with a missing or malformed
// value is kBadValue. So "//noopen=1" is unknown, but "//out" is a bad value. An empty value is
// accepted by "//name=" and refused by "//out=".
TEST(ApplySwitch, ValuesAcceptedAndRefused) {
  static const struct {
    const char* argument;
    SwitchOutcome outcome;
  } kCases[] = {
      {"//noopen", SwitchOutcome::kApplied},
      {"//noopen=1", SwitchOutcome::kUnknown},
      {"//noopne", SwitchOutcome::kUnknown},
      {"//", SwitchOutcome::kUnknown},
      {"//NOOPEN", SwitchOutcome::kUnknown},
      {"//out=x.tap", SwitchOutcome::kApplied},
      {"//out=", SwitchOutcome::kBadValue},
      {"//out", SwitchOutcome::kBadValue},
      {"//name=", SwitchOutcome::kApplied},
      {"//autostart=0", SwitchOutcome::kApplied},
      {"//autostart=9999", SwitchOutcome::kApplied},
      {"//autostart=none", SwitchOutcome::kApplied},
      {"//autostart=10000", SwitchOutcome::kBadValue},
      {"//autostart=x", SwitchOutcome::kBadValue},
      {"//autostart=", SwitchOutcome::kBadValue},
      {"//autostart=-1", SwitchOutcome::kBadValue},
      {"//autostart=+1", SwitchOutcome::kBadValue},
      {"//autostart= 1", SwitchOutcome::kBadValue},
      {"//autostart=1 ", SwitchOutcome::kBadValue},
      {"//autostart=99999999999999999999", SwitchOutcome::kBadValue},
      {"//autostart=NONE", SwitchOutcome::kBadValue},
      {"//open=fuse", SwitchOutcome::kApplied},
      {"//open=", SwitchOutcome::kBadValue},
      {"//help", SwitchOutcome::kApplied},
      {"//version", SwitchOutcome::kApplied},
  };
  for (const auto& c : kCases) {
    // A fresh object for each row keeps one row's value from reaching the next.
    Switches switches;
    EXPECT_EQ(c.outcome, ApplySwitch(c.argument, switches))
        << "argument: " << c.argument;
  }
}

// All the arguments go into one object, so a later value replaces an earlier one: "0010" after
// "20" leaves 10, read as decimal despite its leading zeros. "//name=x=y" is split at its first
// "=" only, and blanks inside a value are kept.
TEST(ApplySwitch, SetsItsFieldAndTheLastOneCounts) {
  Switches s;
  for (const char* argument :
       {"//autostart=20", "//autostart=0010", "//out=a b.tap", "//name=x=y",
        "//open=emu", "//open=./my emu", "//noopen"}) {
    ASSERT_EQ(SwitchOutcome::kApplied, ApplySwitch(argument, s)) << argument;
  }
  EXPECT_EQ(10, s.autostart);
  EXPECT_EQ("a b.tap", s.out);
  EXPECT_EQ("x=y", s.name);
  EXPECT_EQ("./my emu", s.open_program);
  EXPECT_FALSE(s.open);
  // "none" replaces the 10 with 32768, which is above 9999, the largest line accepted, and so
  // cannot be mistaken for one.
  ASSERT_EQ(SwitchOutcome::kApplied, ApplySwitch("//autostart=none", s));
  EXPECT_EQ(32768, s.autostart);
}

TEST(SwitchHelpLines, OneLinePerRowNamingTheValue) {
  std::vector<std::string> lines = SwitchHelpLines();
  // Line i is checked against rule i below, so the counts must agree before indexing.
  ASSERT_EQ(SwitchRules().size(), lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    const SwitchRule& rule = SwitchRules()[i];
    std::string start = "  //" + std::string(rule.name);
    EXPECT_EQ(start, lines[i].substr(0, start.size()));
    // Columns, not bytes: a UTF-8 continuation byte takes none.
    size_t columns = 0;
    // For "£", stored as C2 A3, the C2 adds 1 and the A3 adds 0.
    for (char c : lines[i]) columns += (c & 0xC0) != 0x80;
    EXPECT_LE(columns, 80u) << lines[i];
  }
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "  //out=PATH          write the tape image to PATH, not "
                      "beside the source"),
            lines.end());
}

}  // namespace
}  // namespace morla
