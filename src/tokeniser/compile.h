// The line compiler. COMPILE cuts the resolved source text into lines, skips
// blank lines and label definitions, numbers the rest (explicit numbers, or
// 10 more than the line before), and frames each body that GETBLOCK encodes as
// a line record: number (2 bytes, high first), body length (2 bytes, low
// first), body ending in 0x0D. The first line that fails ends the whole
// conversion; its message has already been written.
#ifndef MORLA_TOKENISER_COMPILE_H_
#define MORLA_TOKENISER_COMPILE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "text/number.h"
#include "tokeniser/getcode.h"

namespace morla {

// A line without a number of its own is numbered this much after the line
// before; the first such line of a source is line 10. Labels count the same.
constexpr std::int64_t kLineStep = 10;

// The program bytes, or nullopt after the tokeniser's message.
[[nodiscard]] std::optional<std::string> COMPILE(RunContext& run,
                                                 std::string_view file_name,
                                                 std::string_view text,
                                                 bool optimise);

// One body, encoded token by token and ended with 0x0D; a body whose first
// token begins with "DEF FN" gets a six-byte parameter placeholder before
// each "," and before the first ")". nullopt after the tokeniser's message.
[[nodiscard]] std::optional<std::string> GETBLOCK(RunContext& run,
                                                  std::string_view file_name,
                                                  std::string_view body,
                                                  std::int64_t line_index,
                                                  bool optimise);

// The two line-number bytes of a running line number, high byte first: the
// low 16 bits of a whole number; 00 00 for an infinite or NaN value.
std::string LineNumberBytes(Number line);

}  // namespace morla

#endif  // MORLA_TOKENISER_COMPILE_H_
