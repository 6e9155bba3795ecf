// Covers the line record walker: numbers high byte first, lengths low byte
// first, a record cut short by the end of the program, and stopping early.
#include "format/line_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_util.h"

namespace morla {
namespace {

using test::FromHex;
using test::Hex;

struct Walked {
  size_t offset;
  unsigned number;
  size_t length;
  std::string body;
  bool operator==(const Walked&) const = default;
};

std::vector<Walked> Walk(std::string_view program) {
  std::vector<Walked> records;
  ForEachRecord(program, [&](const LineRecord& r) {
    records.push_back({r.offset, r.number, r.length, Hex(r.body)});
  });
  return records;
}

TEST(ForEachRecord, WalksEveryRecordAsStored) {
  const std::string program = FromHex(
      "00 0A 02 00 FB 0D"    // 10 CLS
      "27 0F 01 00 0D"       // 9999, an empty line
      "FF FF 03 00 E2 3A");  // 65535, cut short: two of its three bytes
  const std::vector<Walked> want = {
      {0, 10, 2, "FB 0D"}, {6, 9999, 1, "0D"}, {11, 65535, 3, "E2 3A"}};
  EXPECT_EQ(want, Walk(program));
}

TEST(ForEachRecord, BytesTooFewForAHeaderAreNoRecord) {
  for (const char* hex : {"", "00", "00 0A", "00 0A 05"}) {
    EXPECT_TRUE(Walk(FromHex(hex)).empty()) << hex;
  }
  EXPECT_EQ(1u, Walk(FromHex("00 0A 00 00 00 0A 05")).size());
}

TEST(ForEachRecord, AVisitThatGivesFalseStopsTheWalk) {
  const std::string program = FromHex("00 01 01 00 0D 00 02 01 00 0D");
  std::vector<unsigned> numbers;
  ForEachRecord(program, [&](const LineRecord& r) {
    numbers.push_back(r.number);
    return false;
  });
  EXPECT_EQ(std::vector<unsigned>{1}, numbers);
}

}  // namespace
}  // namespace morla
