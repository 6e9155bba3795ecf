// The line compiler. COMPILE cuts the resolved source text into lines, skips
// blank lines and label definitions, numbers the rest (explicit numbers, or
// 10 more than the line before), and frames each body that GETBLOCK encodes as
// a line record (format/line_record.h). The first line that fails ends the
// whole conversion, its failure in the run's context.
#ifndef MORLA_TOKENISER_COMPILE_H_
#define MORLA_TOKENISER_COMPILE_H_

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/tap.h"
#include "text/number.h"
#include "tokeniser/getcode.h"

namespace morla {

// A line without a number of its own is numbered this much after the line
// before; the first such line of a source is line 10. Labels count the same.
constexpr std::int64_t kLineStep = 10;

// Where one encoded token came from: the offset of its first byte in the
// encoded body, the 0-based byte column of its first byte in the source
// line, and its kind (strings and REM text are stored as written).
struct TokenOrigin {
  size_t body_offset;
  size_t column;
  TokenKind kind;
};

// Where one line record came from, for messages that point into the source:
// what COMPILE knows anyway, and what encoding the line again needs (see
// TokenOrigins).
struct LineOrigin {
  std::int64_t line_index;       // 1-based, counting every source line
  std::string_view source_line;  // as compiled (labels resolved), no line end
  Number number;                 // the running line number
  size_t record_offset;          // where the record starts in the program
  bool optimise = false;         // the run's memory-saving forms
  bool bin = false;              // the BIN flag as the line began
};

// A text that escapes gave bytes to, and how the line compiler reads it:
// `read` is `text` with each escaped byte replaced by kLiteralStandIn
// (lexer.h), so that no rule sees it; empty when no byte was escaped.
struct Reading {
  std::string_view text;
  std::string_view read;
  // How `part`, a view into `text`, is read.
  std::string_view Of(std::string_view part) const;
};

// The line numbers of `origins`, as the source wrote them.
std::vector<Number> WrittenNumbers(std::span<const LineOrigin> origins);

// The program bytes, or nullopt after run.failure is set: its column the
// offset in the source line (as compiled) of the token that failed. Once the
// program outgrows kMaxProgramBytes its further bytes are not kept (every
// line is still encoded and checked): the result is then longer than
// kMaxProgramBytes but not the whole program. With `origins`, one entry per
// record is added there, its views into `text`; once the program outgrows
// kMaxProgramBytes nothing more is added. With `read`, some bytes of `text`
// were given by escapes: `read` is the text as the lexer reads it (see
// Reading), from which lines are cut and framed and bodies lexed; the bytes
// stored are those of `text`.
[[nodiscard]] std::optional<std::string> COMPILE(
    RunContext& run, std::string_view text, bool optimise,
    std::vector<LineOrigin>* origins = nullptr, std::string_view read = {});

// One body, encoded token by token and ended with 0x0D; a body whose first
// token begins with "DEF FN" (in any letter case) gets a six-byte parameter
// placeholder before each "," and before the first ")" outside REM text. The
// text of a REM is kept as written. nullopt after run.failure is set, its
// column the offset in `body` of the token that failed.
// With `tokens`, each token's body offset and its offset in `body` (as the
// column) are added there, while the body stays within kMaxProgramBytes.
// With `read`, the body as the lexer reads it (see Reading).
[[nodiscard]] std::optional<std::string> GETBLOCK(
    RunContext& run, std::string_view body, std::int64_t line_index,
    bool optimise, std::vector<TokenOrigin>* tokens = nullptr,
    std::string_view read = {});

// Where each token of a record came from, in body order: its line encoded
// again as COMPILE encoded it (only a line that gets a message needs this).
// Empty past kMaxProgramBytes or if the line no longer encodes. `reading`:
// the run's, when escapes gave bytes.
std::vector<TokenOrigin> TokenOrigins(const LineOrigin& origin,
                                      const Reading& reading = {});

// The last token of TokenOrigins that starts at or before `body_offset` of
// the record of `origin`; nullopt when none does. Where the run wrote no
// memory-saving form and no byte came from an escape, the tokens' sizes are
// known from the tokens themselves: the line is lexed, not encoded, and only
// up to that token.
std::optional<TokenOrigin> TokenAt(const LineOrigin& origin, size_t body_offset,
                                   const Reading& reading = {});

// Whether the source had white space right before the token that starts at
// `body_offset` of the record of `origin` (false where no token starts
// there): two strings or numbers written apart, stored side by side.
bool SpacedBefore(const LineOrigin& origin, size_t body_offset,
                  const Reading& reading = {});

// The two line-number bytes of a running line number, high byte first: the
// low 16 bits of a whole number; 00 00 for an infinite or NaN value.
std::array<char, 2> LineNumberBytes(Number line);

}  // namespace morla

#endif  // MORLA_TOKENISER_COMPILE_H_
