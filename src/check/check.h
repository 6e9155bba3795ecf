// The syntax check. Reads the program bytes exactly as the Spectrum holds
// them and reports, for each line record, the first fault that the 48K ROM's
// own line check would refuse (with the byte where its flashing marker would
// stand), and what goes wrong on a Spectrum although the ROM accepts the line
// (line numbers out of range or not rising, a DEF FN that is not first in its
// line, an "@" reference no label defined, UTF-8 text in strings and REM).
// It changes nothing and never fails.
//
// How findings combine in one record, in the order of their body offsets:
// - line number out of 1..9999, and line number not above the one before:
//   each its own finding at body offset 0 (the line number has no byte in
//   the body; the driver points at the line's first token);
// - the ROM's fault, at most one;
// - each "@" reference left in the text outside strings and REM, at its "@";
//   when the ROM's fault stands at or after the first such "@", the ROM's
//   finding is left out: the reference is the cause, and one cause gives one
//   warning;
// - each DEF FN that is not the first statement of its line, at its token;
// - the first UTF-8 character in a string or REM, naming how many follow;
// - what is sure to stop the program when the line runs (runtime.h).
#ifndef MORLA_CHECK_CHECK_H_
#define MORLA_CHECK_CHECK_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "text/number.h"

namespace morla {

// What a finding is about, where the line as written says more than the
// stored bytes: the line number has no byte in the body, and a reference's
// spaces are not stored.
enum class Subject { kBody, kLineNumber, kLabelReference };

struct Finding {
  size_t record;       // 0-based index of the line record in the program
  size_t body_offset;  // the byte of the stored body (hidden numbers
                       // included) where the marker stands
  std::string text;    // what is wrong, in the Spectrum's own terms
  Subject subject = Subject::kBody;
};

// The text of a finding about `reference`, an "@" that no label took.
std::string UndefinedLabelText(std::string_view reference);

// What the checks of a running program (runtime.h) know besides the bytes.
struct Running {
  // The line the tape starts the program at: 0 for its first line, 32768
  // and up for none.
  std::uint16_t autostart = 0;
  // Whether the source had white space right before the token that starts
  // at `body_offset` of record `record`; empty where the source is not
  // known.
  std::function<bool(size_t record, size_t body_offset)> spaced_before;
  // The program stops short of a line that failed to compile: what needs
  // every line (names given a value somewhere, the tape) is not judged.
  bool cut_short = false;
};

// The findings in record order, at most one from the ROM's check per record.
// `written_numbers` (one per record, the line numbers as the source wrote
// them) adds what only the source knows, such as line numbers above 65535;
// it may be empty. `running` tells what the checks of a running program
// know besides the bytes.
std::vector<Finding> CheckProgram(std::string_view program,
                                  std::span<const Number> written_numbers,
                                  const Running& running = {});

}  // namespace morla

#endif  // MORLA_CHECK_CHECK_H_
