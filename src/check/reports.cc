/*
 * Turns a report's one-character code into its text by indexing a fixed table, so the order of the
 * entries alone ties a code to its text.
 */
#include "check/reports.h"

#include <array>

namespace morla {
namespace {

// In code order: 0 to 9, then A to R.
constexpr std::array<std::string_view, 28> kReports = {
    "0 OK",
    "1 NEXT without FOR",
    "2 Variable not found",
    "3 Subscript wrong",
    "4 Out of memory",
    "5 Out of screen",
    "6 Number too big",
    "7 RETURN without GO SUB",
    "8 End of file",
    "9 STOP statement",
    "A Invalid argument",
    "B Integer out of range",
    "C Nonsense in BASIC",
    "D BREAK - CONT repeats",
    "E Out of DATA",
    "F Invalid file name",
    "G No room for line",
    "H STOP in INPUT",
    "I FOR without NEXT",
    "J Invalid I/O device",
    "K Invalid colour",
    "L BREAK into program",
    "M RAMTOP no good",
    "N Statement lost",
    "O Invalid stream",
    "P FN without DEF",
    "Q Parameter error",
    "R Tape loading error",
};

}  // namespace

std::string_view ReportText(char code) {
  if (code >= '0' && code <= '9')
    return kReports[static_cast<size_t>(code - '0')];
  // Letters follow the ten digit entries: 'K' gives 10 + 10 = 20, and 'R' gives 27, the last
  // index.
  if (code >= 'A' && code <= 'R')
    return kReports[10 + static_cast<size_t>(code - 'A')];
  // Lower-case letters end here too; StopsWith then has nothing between its quotes.
  return {};
}

}  // namespace morla
