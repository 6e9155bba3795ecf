// A failure that ends a run, found at one line of the source, as a value:
// the stage that finds it hands it back and the driver prints it. No stage
// prints.
#ifndef MORLA_TEXT_LINE_ERROR_H_
#define MORLA_TEXT_LINE_ERROR_H_

#include <cstdint>
#include <string>

namespace morla {

struct LineError {
  std::string text;         // in the system's own words: "Number too big"
  std::int64_t line_index;  // 1-based, as the line split counts lines
  size_t column;            // 0-based byte offset in the line, as the stage
                            // that found it read the line, where the fault
                            // begins
  bool operator==(const LineError&) const = default;
};

}  // namespace morla

#endif  // MORLA_TEXT_LINE_ERROR_H_
