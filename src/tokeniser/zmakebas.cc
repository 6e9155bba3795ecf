#include "tokeniser/zmakebas.h"

#include <algorithm>
#include <map>

#include "text/bytes.h"
#include "tokeniser/escapes.h"
#include "tokeniser/keywords.h"
#include "tokeniser/lexer.h"

namespace morla {
namespace {

constexpr char kComment = '#';
constexpr char kJoin = '\\';
constexpr char kLabelMark = '@';
constexpr char kLabelEnd = ':';

// A program line: the source lines it was joined from, as one text.
struct LogicalLine {
  std::string text;
  // Where each joined source line starts in `text`, and its line index.
  std::vector<std::pair<size_t, std::int64_t>> starts;

  std::int64_t index() const { return starts.front().second; }
  // The source line and column of the byte at `at` of `text`.
  SourcePosition Where(size_t at) const {
    auto it = std::upper_bound(
        starts.begin(), starts.end(), at,
        [](size_t a, const std::pair<size_t, std::int64_t>& s) {
          return a < s.first;
        });
    --it;
    return {it->second, at - it->first};
  }
};

// The source's program lines, comments and blank lines dropped and lines
// ending in a backslash joined to the next (a backslash on the last line
// joins nothing).
std::vector<LogicalLine> LogicalLines(std::string_view text) {
  const std::vector<std::string_view> lines = SplitLines(text);
  std::vector<LogicalLine> logical;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string_view lead = TrimLeading(lines[i]);
    if (lead.empty() || lead.front() == kComment) continue;
    LogicalLine line{std::string(lines[i]),
                     {{0, static_cast<std::int64_t>(i + 1)}}};
    while (!line.text.empty() && line.text.back() == kJoin) {
      line.text.pop_back();
      if (i + 1 == lines.size()) break;
      ++i;
      line.starts.push_back(
          {line.text.size(), static_cast<std::int64_t>(i + 1)});
      line.text += lines[i];
    }
    if (!IsBlank(line.text)) logical.push_back(std::move(line));
  }
  return logical;
}

// Where REM text starts in `body` (after the REM keyword), or the end: labels
// are not looked for there. Escapes are decoded first, as the line compiler
// will decode them.
size_t RemTextStart(std::string_view body) {
  const DecodedEscapes decoded = DecodeEscapes(body);
  if (!decoded.unknown.empty()) return body.size();  // the compiler reports it
  size_t rem = decoded.bytes.size();
  LexBody(decoded.bytes,
          [&](std::string_view token, size_t start, TokenKind kind) {
            if (kind != TokenKind::kWord || UpperCase(token) != "REM")
              return true;
            rem = start + token.size();
            return false;
          });
  return decoded.SourceOffset(rem);
}

// Builds the text given back, noting where each run came from.
class Output {
 public:
  explicit Output(size_t size) { source_.text.reserve(size); }

  void Add(std::string_view bytes, SourcePosition from) {
    source_.pieces.push_back(
        {source_.text.size(), from.line_index, from.column});
    source_.text.append(bytes);
  }
  // Bytes [begin, end) of `line`, each run from its own source line.
  void AddFrom(const LogicalLine& line, size_t begin, size_t end) {
    while (begin < end) {
      const SourcePosition from = line.Where(begin);
      size_t stop = end;
      for (const auto& [at, index] : line.starts)
        if (at > begin && at < stop) stop = at;
      Add(std::string_view(line.text).substr(begin, stop - begin), from);
      begin = stop;
    }
  }
  // Ends output lines until the next one is line `index`.
  void EndLinesBefore(std::int64_t index) {
    while (lines_ + 1 < index) {
      source_.text.push_back('\n');
      ++lines_;
    }
  }
  ZmakebasSource& source() { return source_; }
  ZmakebasSource Take(std::int64_t line_count) && {
    EndLinesBefore(line_count);
    return std::move(source_);
  }

 private:
  ZmakebasSource source_;
  std::int64_t lines_ = 0;  // line ends written
};

class Reader {
 public:
  Reader(std::string_view text, std::optional<LineError>& failure)
      : failure_(failure),
        line_count_(static_cast<std::int64_t>(SplitLines(text).size())),
        lines_(LogicalLines(text)),
        out_(text.size()) {}

  std::optional<ZmakebasSource> Read() && {
    const bool numbered =
        !lines_.empty() && IsDigitLed(TrimLeading(lines_.front().text));
    if (!(numbered ? Numbered() : Labelled())) return std::nullopt;
    return std::move(out_).Take(line_count_);
  }

 private:
  bool Fail(std::string_view what, SourcePosition where) {
    failure_ = LineError{std::string(what), where.line_index, where.column};
    return false;
  }
  // The position of the first byte of `rest`, a view into `line`.
  static SourcePosition At(const LogicalLine& line, std::string_view rest) {
    return line.Where(static_cast<size_t>(rest.data() - line.text.data()));
  }

  // Every line keeps its number, and needs one.
  bool Numbered() {
    for (const LogicalLine& line : lines_) {
      if (!IsDigitLed(TrimLeading(line.text)))
        return Fail("Missing line number", At(line, TrimLeading(line.text)));
      out_.EndLinesBefore(line.index());
      out_.AddFrom(line, 0, line.text.size());
    }
    return true;
  }

  // Gives the labels in `pending` their number.
  void Name(std::vector<std::string>& pending, std::int64_t number) {
    for (std::string& name : pending) {
      numbers_.find(name)->second = number;
      out_.source().labels.push_back({std::move(name), number});
    }
    pending.clear();
  }

  // The body of each line after the label it defines, if any; nullopt after
  // the failure.
  std::optional<std::vector<size_t>> Definitions() {
    std::vector<size_t> bodies;
    std::vector<std::string> pending;
    std::int64_t number = kLabelModeFirstLine;
    for (const LogicalLine& line : lines_) {
      std::string_view rest = TrimLeading(line.text);
      if (rest.front() == kLabelMark) {
        const size_t end = rest.find(kLabelEnd);
        const std::string_view name =
            rest.substr(1, std::min(end, rest.size()) - 1);
        if (end == std::string_view::npos || name.empty() ||
            std::any_of(name.begin(), name.end(), IsWhite)) {
          Fail("Bad label definition", At(line, rest));
          return std::nullopt;
        }
        if (!numbers_.emplace(name, 0).second) {
          Fail("Label @" + std::string(name) + " defined twice",
               At(line, rest));
          return std::nullopt;
        }
        pending.emplace_back(name);
        rest = TrimLeading(rest.substr(end + 1));
      }
      bodies.push_back(static_cast<size_t>(rest.data() - line.text.data()));
      if (rest.empty()) continue;
      if (IsDigitLed(rest)) {
        Fail("Unexpected line number", line.Where(bodies.back()));
        return std::nullopt;
      }
      Name(pending, number);
      number += kLabelModeStep;
    }
    // A label after the last line names the line after it.
    Name(pending, number);
    return bodies;
  }

  // No line has a number: each gets the next one, and labels are replaced.
  bool Labelled() {
    const std::optional<std::vector<size_t>> bodies = Definitions();
    if (!bodies) return false;
    std::int64_t number = kLabelModeFirstLine;
    for (size_t i = 0; i < lines_.size(); ++i) {
      const LogicalLine& line = lines_[i];
      const size_t body = (*bodies)[i];
      if (body == line.text.size()) continue;
      out_.EndLinesBefore(line.index());
      out_.Add(IntegerText(number) + " ", line.Where(body));
      number += kLabelModeStep;
      if (!ReplaceLabels(line, body)) return false;
    }
    return true;
  }

  // Writes `line` from `body` on with every label replaced by its number.
  bool ReplaceLabels(const LogicalLine& line, size_t body) {
    const std::string_view text = line.text;
    const size_t rem = body + RemTextStart(text.substr(body));
    size_t from = body;
    for (size_t at = body; at < rem;) {
      if (text[at] == kEscapeMark) {
        // "\@" is an "@", and no escape holds one otherwise.
        at += std::min<size_t>(2, text.size() - at);
        continue;
      }
      if (text[at] != kLabelMark) {
        ++at;
        continue;
      }
      size_t end = at + 1;
      while (end < text.size() && !IsWhite(text[end]) && text[end] != kLabelEnd)
        ++end;
      const std::string_view name = text.substr(at + 1, end - at - 1);
      const auto number = numbers_.find(name);
      if (number == numbers_.end()) {
        return Fail("Undefined label @" + std::string(name), line.Where(at));
      }
      out_.AddFrom(line, from, at);
      out_.Add(IntegerText(number->second), line.Where(at));
      from = at = end;
    }
    out_.AddFrom(line, from, text.size());
    return true;
  }

  std::optional<LineError>& failure_;
  const std::int64_t line_count_;
  const std::vector<LogicalLine> lines_;
  std::map<std::string, std::int64_t, std::less<>> numbers_;  // of the labels
  Output out_;
};

}  // namespace

SourcePosition ZmakebasSource::Where(size_t at) const {
  auto it =
      std::upper_bound(pieces.begin(), pieces.end(), at,
                       [](size_t a, const SourcePiece& p) { return a < p.at; });
  if (it == pieces.begin()) return {1, at};
  --it;
  return {it->line_index, it->column + (at - it->at)};
}

std::optional<std::int64_t> ZmakebasSource::LabelNumber(
    std::string_view name) const {
  for (const ZmakebasLabel& label : labels)
    if (label.name == name) return label.number;
  return std::nullopt;
}

std::optional<ZmakebasSource> ReadZmakebas(std::string_view text,
                                           std::optional<LineError>& failure) {
  return Reader(text, failure).Read();
}

}  // namespace morla
