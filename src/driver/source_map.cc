#include "driver/source_map.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <numeric>
#include <optional>
#include <unordered_map>
#include <utility>

#include "text/bytes.h"
#include "text/utf8.h"
#include "tokeniser/compile.h"
#include "tokeniser/escapes.h"

namespace morla {
namespace {

// Where " @" stands in `line`: every reference starts at one of these.
std::vector<size_t> ReferenceStarts(std::string_view line) {
  std::vector<size_t> starts;
  for (size_t at = line.find(" @"); at != std::string_view::npos;
       at = line.find(" @", at + 1)) {
    starts.push_back(at);
  }
  return starts;
}

}  // namespace

StagedLine Utf8Stage(std::string_view line) {
  StagedLine staged;
  staged.text.reserve(line.size());
  staged.from.reserve(line.size() + 1);
  for (size_t at = 0; at < line.size();) {
    // A run of ASCII bytes stands as it is.
    const size_t run = at;
    while (at < line.size() && static_cast<unsigned char>(line[at]) < 0x80)
      ++at;
    staged.text.append(line.substr(run, at - run));
    for (size_t k = run; k < at; ++k) staged.from.push_back(k);
    if (at == line.size()) break;
    const size_t start = at;
    const char32_t c = DecodeUtf8(line, at);
    // The run read every line whole, so both fallbacks are only for safety.
    if (c == kNotUtf8) ++at;
    const std::optional<std::uint8_t> byte =
        c == kNotUtf8 ? std::nullopt : SpectrumByte(c);
    staged.text += byte ? static_cast<char>(*byte) : line[start];
    staged.from.push_back(start);
  }
  staged.from.push_back(line.size());
  return staged;
}

StagedLine EscapeStage(std::string_view line) {
  const DecodedEscapes decoded = DecodeEscapes(line);
  StagedLine staged{decoded.bytes, {}};
  staged.from.reserve(decoded.bytes.size() + 1);
  for (size_t at = 0; at <= decoded.bytes.size(); ++at)
    staged.from.push_back(decoded.SourceOffset(at));
  return staged;
}

// Label after label, each replacing its references left to right, as the
// resolver does over the whole text; a reference never spans a line end, so
// one line gives the same. Only labels that stand in the line are tried:
// a number put in holds no "@", so each reference starts at a " @" that the
// line had, and the label is what follows it there.
StagedLine LabelStage(std::string_view line, const LabelIndex& index) {
  StagedLine staged{std::string(line), std::vector<size_t>(line.size() + 1)};
  std::iota(staged.from.begin(), staged.from.end(), size_t{0});
  if (line.find(" @") == std::string_view::npos) return staged;
  // The first label from `from` on in resolving order that stands in the
  // line, or index.size().
  auto next_label = [&](size_t from) {
    size_t best = index.size();
    const std::string_view now = staged.text;
    for (size_t at : ReferenceStarts(now))
      best = std::min(best, index.FirstAt(now, at, from));
    return best;
  };
  for (size_t k = next_label(0); k < index.size(); k = next_label(k + 1)) {
    const std::string pattern = " " + std::string(index.text(k));
    const std::string number = " " + IntegerText(index.number(k));
    StagedLine next;
    const std::string_view now = staged.text;
    // Bytes [from, to) of the line as they are.
    auto keep = [&](size_t from, size_t to) {
      next.text.append(now.substr(from, to - from));
      for (size_t i = from; i < to; ++i) next.from.push_back(staged.from[i]);
    };
    size_t done = 0;
    for (size_t at = now.find(pattern); at != std::string_view::npos;
         at = now.find(pattern, done)) {
      keep(done, at);
      next.text += number;
      next.from.push_back(staged.from[at]);
      next.from.insert(next.from.end(), number.size() - 1, staged.from[at + 1]);
      done = at + pattern.size();
    }
    keep(done, now.size());
    next.from.push_back(staged.from[now.size()]);
    staged = std::move(next);
  }
  return staged;
}

std::pair<size_t, size_t> LineCutter::From(size_t at) {
  if (cr_ < at || cr_ == kUnknown) cr_ = Next(at, '\r');
  if (lf_ < at || lf_ == kUnknown) lf_ = Next(at, '\n');
  const size_t end = std::min(cr_, lf_);
  if (end == text_.size()) return {end, end + 1};
  const bool pair = end == cr_ && lf_ == end + 1 && lf_ < text_.size();
  return {end, end + (pair ? 2 : 1)};
}

size_t LineCutter::Next(size_t at, char c) const {
  if (at >= text_.size()) return text_.size();
  const void* found = std::memchr(text_.data() + at, c, text_.size() - at);
  return found ? static_cast<size_t>(static_cast<const char*>(found) -
                                     text_.data())
               : text_.size();
}

std::string_view LineAt(std::string_view text, std::int64_t line_index) {
  LineCutter lines(text);
  size_t at = 0;
  for (std::int64_t k = 1; k < line_index; ++k) {
    at = lines.From(at).second;
    if (at > text.size()) return text.substr(text.size());
  }
  return text.substr(at, lines.From(at).first - at);
}

void SourceMap::AddStage(LineStage stage) {
  stages_.push_back({std::move(stage), false});
}

void SourceMap::AddLabels() {
  struct Table {
    LabelIndex none{std::string_view(), false};
    std::optional<LabelIndex> index;  // once made
  };
  auto table = std::make_shared<Table>();
  const size_t before = stages_.size();
  LineStage redo = [this, before, table](std::string_view line) {
    // A line without a reference needs no table.
    if (line.find(" @") == std::string_view::npos)
      return LabelStage(line, table->none);
    if (!table->index) {
      // The written text itself when no stage came before.
      const std::string staged = before == 0 ? std::string() : Staged(before);
      // Its label texts point into the written text, which outlives the
      // map, or are copied out of the staged one.
      table->index.emplace(before == 0 ? written_ : std::string_view(staged),
                           before != 0);
    }
    return LabelStage(line, *table->index);
  };
  stages_.push_back({std::move(redo), true});
}

std::string SourceMap::Staged(size_t count) {
  // The stages before the labels keep a line as long or make it shorter:
  // room for the written text, asked once, takes no second copy to grow.
  std::string text;
  text.reserve(written_.size());
  ForEachLine(written_, [&](std::string_view line) {
    std::string staged(line);
    for (size_t k = 0; k < count; ++k) staged = stages_[k].redo(staged).text;
    text += staged;
    text += '\n';
  });
  text.pop_back();
  return text;
}

void SourceMap::AddZmakebas(const ZmakebasSource* source) {
  zmakebas_ = source;
  zmakebas_after_ = stages_.size();
}

std::string_view SourceMap::Written(std::int64_t line_index) const {
  return LineAt(written_, line_index);
}

StagedLine SourceMap::LineThrough(std::int64_t line_index,
                                  size_t stages) const {
  const std::string_view line = Written(line_index);
  StagedLine through{std::string(line), std::vector<size_t>(line.size() + 1)};
  std::iota(through.from.begin(), through.from.end(), size_t{0});
  for (size_t k = 0; k < stages; ++k) {
    StagedLine staged = stages_[k].redo(through.text);
    for (size_t& from : staged.from) from = through.from[from];
    through = std::move(staged);
  }
  return through;
}

namespace {

// Whether `line` is a view into `text` that begins and ends where a line of
// it does (as ForEachLine cuts).
bool IsLineOf(std::string_view text, std::string_view line) {
  const std::less_equal<const char*> not_after;
  const char* const begin = line.data();
  const char* const end = begin + line.size();
  const char* const text_end = text.data() + text.size();
  if (!not_after(text.data(), begin) || !not_after(end, text_end)) return false;
  auto line_end = [](char c) { return c == '\r' || c == '\n'; };
  return (begin == text.data() || line_end(begin[-1])) &&
         (end == text_end || line_end(*end));
}

}  // namespace

std::optional<WrittenLine> SourceMap::Find(std::int64_t line_index,
                                           std::string_view compiled) {
  // Compiled from the written text itself: the line as written.
  if (stages_.empty() && zmakebas_ == nullptr && IsLineOf(written_, compiled)) {
    if (compiled.size() > kMaxProgramBytes) return std::nullopt;
    return WrittenLine{compiled, {}, false, {}};
  }
  if (line_index < cursor_index_) {
    cursor_index_ = 1;
    cursor_at_ = 0;
    lines_.reset();
  }
  if (!lines_) lines_.emplace(written_);
  for (; cursor_index_ < line_index; ++cursor_index_) {
    cursor_at_ = lines_->From(cursor_at_).second;
    if (cursor_at_ > written_.size()) return std::nullopt;
  }
  WrittenLine written;
  written.text =
      written_.substr(cursor_at_, lines_->From(cursor_at_).first - cursor_at_);
  // Mapping takes a few times the line's size; no line longer than the
  // largest program is one that a Spectrum could hold.
  if (written.text.size() > kMaxProgramBytes) return std::nullopt;
  std::string text(written.text);
  size_t first_stage = 0;
  if (zmakebas_) {
    // The line as //zmakebas gave it, each byte traced to its source line
    // and column there, and on through the stages before to the written
    // line's column.
    const std::string_view given = LineAt(zmakebas_->text, line_index);
    const auto begin =
        static_cast<size_t>(given.data() - zmakebas_->text.data());
    if (given.size() > kMaxProgramBytes) return std::nullopt;
    std::unordered_map<std::int64_t, StagedLine> sources;
    for (size_t at = 0; at <= given.size(); ++at) {
      const SourcePosition from = zmakebas_->Where(begin + at);
      auto found = sources.find(from.line_index);
      if (found == sources.end()) {
        found = sources
                    .emplace(from.line_index,
                             LineThrough(from.line_index, zmakebas_after_))
                    .first;
      }
      const std::vector<size_t>& column = found->second.from;
      written.column.push_back(
          column[std::min(from.column, column.size() - 1)]);
      written.line.push_back(from.line_index);
    }
    text = std::string(given);
    // Numbered, joined or with labels replaced, the line is not as written.
    written.relabelled = text != LineThrough(line_index, zmakebas_after_).text;
    first_stage = zmakebas_after_;
  } else {
    written.column.resize(text.size() + 1);
    std::iota(written.column.begin(), written.column.end(), size_t{0});
  }
  for (size_t k = first_stage; k < stages_.size(); ++k) {
    const Stage& stage = stages_[k];
    StagedLine staged = stage.redo(text);
    if (stage.labels && staged.text != text) written.relabelled = true;
    std::vector<std::int64_t> line;
    if (!written.line.empty()) {
      for (size_t from : staged.from) line.push_back(written.line[from]);
      written.line = std::move(line);
    }
    for (size_t& from : staged.from) from = written.column[from];
    text = std::move(staged.text);
    written.column = std::move(staged.from);
  }
  if (text != compiled) return std::nullopt;
  return written;
}

}  // namespace morla
