// Where a compiled line stands in the source as the user wrote it. The
// reading stages in front of the line compiler (//utf8, the labels, //esc)
// change the bytes of a line but keep every line where it was, so a line that
// gets a message is read again from the written text and taken through the
// same stages, each noting where every byte it gives came from in the line it
// was given. Only lines with a message pay for this.
#ifndef MORLA_DRIVER_SOURCE_MAP_H_
#define MORLA_DRIVER_SOURCE_MAP_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tokeniser/setlabels.h"
#include "tokeniser/zmakebas.h"

namespace morla {

// One line as a stage gave it, and for each of its bytes and for its end the
// offset in the line the stage was given where that byte came from.
struct StagedLine {
  std::string text;
  std::vector<size_t> from;  // text.size() + 1 offsets
};

// A reading stage, done again on one line.
using LineStage = std::function<StagedLine(std::string_view line)>;

// //utf8 on one line that it read whole: each character becomes the
// Spectrum's byte for it.
StagedLine Utf8Stage(std::string_view line);

// //esc on one line that it read whole: each escape becomes its bytes, which
// come from its backslash.
StagedLine EscapeStage(std::string_view line);

// The label resolver on one line, with the run's labels: a number put in for
// a reference comes from its "@" (its space from the space).
StagedLine LabelStage(std::string_view line, const LabelIndex& labels);

// Cuts `text` into lines as ForEachLine does, for starts that rise: the next
// CR and the next LF are each found by a fast search and kept until passed,
// so that going through the whole text costs one search of each.
class LineCutter {
 public:
  explicit LineCutter(std::string_view text) : text_(text) {}
  // The line that begins at `at` (not below the one asked before): its
  // end, and where the next one begins (text.size() + 1 when there is none).
  std::pair<size_t, size_t> From(size_t at);

 private:
  static constexpr size_t kUnknown = SIZE_MAX;
  size_t Next(size_t at, char c) const;

  std::string_view text_;
  size_t cr_ = kUnknown, lf_ = kUnknown;
};

// Line `line_index` (from 1, cut as the line compiler cuts) of `text`, a
// view into it; an empty view at its end when it has fewer lines.
std::string_view LineAt(std::string_view text, std::int64_t line_index);

// A compiled line in the source as written.
struct WrittenLine {
  std::string_view text;  // as written, without its line end
  // For each offset in the compiled line, and for its end, the byte column
  // (from 0) in `text` that it came from; empty when each byte stands where
  // it was written (see Column).
  std::vector<size_t> column;
  bool relabelled = false;  // the labels changed the line
  // Where //zmakebas joined lines: for each offset, and for the end, the
  // line index of the written line that `column` counts in; empty when
  // every byte came from line `text`.
  std::vector<std::int64_t> line;

  // The column in `text` that offset `offset` of the compiled line came from.
  size_t Column(size_t offset) const {
    return column.empty() ? offset : column[offset];
  }
};

class SourceMap {
 public:
  // `written`: the text as read, which must outlive the map.
  explicit SourceMap(std::string_view written) : written_(written) {}
  SourceMap(const SourceMap&) = delete;
  SourceMap& operator=(const SourceMap&) = delete;

  // Adds a stage that the run took on every line, after those added before.
  void AddStage(LineStage stage);
  // Adds the label resolver. Its table is made from the whole text, as the
  // stages before give it, when a line first needs it.
  void AddLabels();
  // Adds //zmakebas, which read the whole text as the stages before gave it
  // and says where each byte it gave came from; `source` must outlive the
  // map. It numbers lines and joins them, so a line that it changed counts
  // as relabelled.
  void AddZmakebas(const ZmakebasSource* source);

  // Line `line_index` of the written text, without its line end.
  std::string_view Written(std::int64_t line_index) const;

  // Line `line_index` (from 1, counted as the line compiler counts) of the
  // written text, with where each byte of `compiled` came from in it;
  // nullopt when the stages do not give `compiled` from that line, or when
  // it is longer than the largest program. Lines are found fastest in rising
  // order, and at once where no stage changed the text and `compiled` is a
  // whole line of it, a view into the written text.
  std::optional<WrittenLine> Find(std::int64_t line_index,
                                  std::string_view compiled);

 private:
  struct Stage {
    LineStage redo;
    bool labels;
  };
  // The written text through the first `count` stages.
  std::string Staged(size_t count);

  // Line `line_index` of the written text through the first `stages`
  // stages, with the column in the written line of each byte.
  StagedLine LineThrough(std::int64_t line_index, size_t stages) const;

  std::string_view written_;
  std::vector<Stage> stages_;
  const ZmakebasSource* zmakebas_ = nullptr;
  size_t zmakebas_after_ = 0;  // the stages before it
  // The line found last, to go on from there.
  std::int64_t cursor_index_ = 1;
  size_t cursor_at_ = 0;
  std::optional<LineCutter> lines_;  // from the cursor on
};

}  // namespace morla

#endif  // MORLA_DRIVER_SOURCE_MAP_H_
