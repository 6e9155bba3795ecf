// Covers the driver in-process: which arguments count, when the opener runs,
// and how an internal fault ends a run.
#include "driver/driver.h"

#include <gtest/gtest.h>

#include <new>
#include <sstream>

#include "test_util.h"

namespace morla {
namespace {

struct Outcome {
  int status;
  std::string out;
  std::vector<std::string> opened;
};

Outcome RunWith(std::vector<std::string_view> args) {
  Outcome outcome;
  std::ostringstream out;
  Opener record = [&](std::string_view path) {
    outcome.opened.emplace_back(path);
    return 0;
  };
  outcome.status = RealMain(args, out, record);
  outcome.out = out.str();
  return outcome;
}

TEST(RealMain, ReservedArgumentsAreNotCounted) {
  test::ScratchDir dir;
  dir.Write("hello.bas", "10 PRINT \"HI\"\r\n");
  std::string file = dir / "hello.bas";
  std::string tape = dir / "hello.TAP";

  Outcome o = RunWith({"//x", file});
  EXPECT_EQ(0, o.status);
  EXPECT_EQ("MORLA 1.22\n\n" + file + "\n", o.out);
  EXPECT_EQ(std::vector<std::string>{tape}, o.opened);

  o = RunWith({file, "//noopen", "/o", "ignored"});
  EXPECT_EQ(0, o.status);
  EXPECT_TRUE(o.opened.empty());

  o = RunWith({"//only", "//reserved"});
  EXPECT_EQ(1, o.status);
  EXPECT_EQ("MORLA 1.22\n\nSyntax: MORLA.EXE file[.bas] [/o]", o.out);
  EXPECT_TRUE(o.opened.empty());
}

TEST(RealMain, FailedRunsDoNotOpenAnything) {
  test::ScratchDir dir;
  dir.Write("bad.bas", "PRINT \"x\r\n");
  Outcome o = RunWith({dir / "bad"});
  EXPECT_EQ(1, o.status);
  EXPECT_TRUE(o.opened.empty());
}

TEST(ERRORSYS, InternalFaultBecomesOneLineAndStatusOne) {
  std::ostringstream err;
  EXPECT_EQ(1, ERRORSYS([]() -> int { throw std::bad_alloc(); }, err));
  EXPECT_EQ("morla: internal error: std::bad_alloc\n", err.str());
  EXPECT_EQ(7, ERRORSYS([] { return 7; }, err));
}

}  // namespace
}  // namespace morla
