// Sources written for zmakebas 1.2, read as it reads them, in front of the
// line compiler (in place of the label resolver). Lines that begin with "#"
// (after white space) and blank lines are dropped; a backslash as the last
// character of a line joins the next line to it. A source whose first program
// line has no line number is in label mode: no line has a number, lines are
// numbered from 10 in steps of 2, "@name:" at the start of a line names it,
// and "@name" (ended by white space, a colon or the line's end, outside REM
// text, inside strings too) stands for its number. Otherwise every program
// line needs its number. The words that zmakebas reads otherwise than the
// line compiler are given as it reads them: "randomise", "pi" in any case,
// SPECTRUM and PLAY (as escapes of their bytes), "BIN 0x1234" (escaped
// whole, with its hidden number), "OPEN#" and "CLOSE#", and a tab between
// tokens (a space). What comes out is a source for the line compiler with
// escapes as written: one line for every line of the source, blank where a
// line was dropped or joined, every program line with its number.
#ifndef MORLA_TOKENISER_ZMAKEBAS_H_
#define MORLA_TOKENISER_ZMAKEBAS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/line_error.h"

namespace morla {

// The line numbers of label mode.
inline constexpr std::int64_t kLabelModeFirstLine = 10;
inline constexpr std::int64_t kLabelModeStep = 2;

struct ZmakebasLabel {
  std::string name;  // without its "@"
  std::int64_t number;
  bool operator==(const ZmakebasLabel&) const = default;
};

// Where a run of the text given back came from: it starts at `at` and
// follows the source from `column` (0-based) of line `line_index` on, until
// the next piece.
struct SourcePiece {
  size_t at;
  std::int64_t line_index;
  size_t column;
};

struct SourcePosition {
  std::int64_t line_index;
  size_t column;
  bool operator==(const SourcePosition&) const = default;
};

struct ZmakebasSource {
  std::string text;
  std::vector<ZmakebasLabel> labels;  // label mode: in order of definition
  std::vector<SourcePiece> pieces;    // by ascending `at`

  // Where the byte at `at` of `text` came from. A number put in for a label
  // (or in front of a line in label mode) points at what it stands for.
  SourcePosition Where(size_t at) const;
  // The number of label `name` (without "@"), or nullopt.
  std::optional<std::int64_t> LabelNumber(std::string_view name) const;
};

// `text` read as zmakebas reads it. On a program line without a number where
// lines have them, a number where they have none, a label defined twice or
// badly, or an undefined label, sets `failure` (its column in the source
// line) and gives nullopt.
[[nodiscard]] std::optional<ZmakebasSource> ReadZmakebas(
    std::string_view text, std::optional<LineError>& failure);

}  // namespace morla

#endif  // MORLA_TOKENISER_ZMAKEBAS_H_
