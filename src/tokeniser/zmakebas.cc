#include "tokeniser/zmakebas.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>

#include "text/bytes.h"
#include "text/number.h"
#include "tokeniser/escapes.h"
#include "tokeniser/getcode.h"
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
  // A view into the source, or, for lines joined, into the joined text.
  std::string_view text;
  std::int64_t first_index;  // of the source line it begins with
  // Where each source line joined after the first starts in `text`, and its
  // line index; empty for a line that joins none.
  std::vector<std::pair<size_t, std::int64_t>> joined;

  std::int64_t index() const { return first_index; }
  // The source line and column of the byte at `at` of `text`.
  SourcePosition Where(size_t at) const {
    auto it = std::upper_bound(
        joined.begin(), joined.end(), at,
        [](size_t a, const std::pair<size_t, std::int64_t>& s) {
          return a < s.first;
        });
    if (it == joined.begin()) return {first_index, at};
    --it;
    return {it->second, at - it->first};
  }
};

// The program lines, and the texts of those joined from several source
// lines, which they view: a deque, so that a text stays where it is.
struct LogicalText {
  std::vector<LogicalLine> lines;
  std::deque<std::string> joined;
};

// The source's program lines, comments and blank lines dropped and lines
// ending in a backslash joined to the next (a backslash on the last line
// joins nothing).
LogicalText LogicalLines(std::string_view text) {
  const std::vector<std::string_view> lines = SplitLines(text);
  LogicalText logical;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string_view lead = TrimLeading(lines[i]);
    if (lead.empty() || lead.front() == kComment) continue;
    LogicalLine line{lines[i], static_cast<std::int64_t>(i + 1), {}};
    if (!line.text.empty() && line.text.back() == kJoin) {
      std::string& joined = logical.joined.emplace_back(lines[i]);
      while (!joined.empty() && joined.back() == kJoin) {
        joined.pop_back();
        if (i + 1 == lines.size()) break;
        ++i;
        line.joined.push_back(
            {joined.size(), static_cast<std::int64_t>(i + 1)});
        joined += lines[i];
      }
      line.text = joined;
    }
    if (!IsBlank(line.text)) logical.lines.push_back(std::move(line));
  }
  return logical;
}

// Bytes [begin, end) of a line that the text given back holds otherwise.
struct Rewrite {
  size_t begin;
  size_t end;
  std::string with;
};

// Each byte of `bytes` as an escape of its own, which the lexer then reads
// as that byte and nothing else.
std::string Escaped(std::string_view bytes) {
  std::string text;
  for (char c : bytes)
    text += "\\{" + IntegerText(static_cast<unsigned char>(c)) + "}";
  return text;
}

// The words that zmakebas reads as keywords and the line compiler would not
// (besides "OPEN#" and "CLOSE#", given their space, and BIN 0x below):
// "randomise", and "pi" in any letter case, and the 128's SPECTRUM and PLAY,
// whose bytes are given as escapes (no word of the Spectrum's own has them).
constexpr struct {
  std::string_view word;  // upper case
  std::string_view with;
} kZmakebasWords[] = {
    {"RANDOMISE", "RANDOMIZE"},
    {"PI", "PI"},
    {"SPECTRUM", "\\{0xA3}"},
    {"PLAY", "\\{0xA4}"},
};

// "BIN 0x1234" as zmakebas writes it, the keyword at [begin, end) of
// `line`: the keyword, the text as written and the hidden number of its
// hexadecimal value, every byte escaped, so that no BIN flag is set for a
// later number. nullopt where "0x" does not follow, or the digits are not
// zmakebas's form (more than 16, or a letter after them, which zmakebas
// refuses).
std::optional<Rewrite> HexAfterBin(std::string_view line, size_t begin,
                                   size_t end) {
  const size_t at = line.size() - TrimLeading(line.substr(end)).size();
  const std::string_view rest = line.substr(at);
  if (!PrefixEqual(rest, "0x") && !PrefixEqual(rest, "0X")) return std::nullopt;
  size_t past = 2;
  std::uint64_t value = 0;
  for (; past < rest.size(); ++past) {
    const char c = UpperByte(rest[past]);
    const bool hex = IsDigit(c) || (c >= 'A' && c <= 'F');
    if (!hex) break;
    value = value << 4 |
            static_cast<std::uint64_t>(IsDigit(c) ? c - '0' : c - 'A' + 10);
  }
  if (past - 2 > 16 || (past < rest.size() && IsLetter(rest[past])))
    return std::nullopt;
  const Number number = value > static_cast<std::uint64_t>(INT64_MAX)
                            ? Number::Real(static_cast<double>(value))
                            : Number::Whole(static_cast<std::int64_t>(value));
  const std::optional<std::string> hidden =
      VAL2FLT(number, rest.substr(0, past));
  if (!hidden) return std::nullopt;
  return Rewrite{
      begin, at + past,
      Escaped(std::string(1, static_cast<char>(kBinKeyword)) + *hidden)};
}

// The words of `line` from `body` on (a view into it, escapes as written)
// that zmakebas reads otherwise than the line compiler, and where its REM
// text starts (or its end): neither words nor labels are looked for there.
// Escapes are decoded first, as the line compiler will decode them.
struct BodyWords {
  std::vector<Rewrite> rewrites;
  size_t rem;
};
// Whether `token` is `upper` in any letter case.
bool IsWord(std::string_view token, std::string_view upper) {
  if (token.size() != upper.size()) return false;
  for (size_t i = 0; i < token.size(); ++i)
    if (UpperByte(token[i]) != upper[i]) return false;
  return true;
}

// The other words that ZmakebasWords looks at.
constexpr std::string_view kRem = "REM", kOpen = "OPEN", kClose = "CLOSE",
                           kBin = "BIN";

// The sizes and first letters of the words that ZmakebasWords looks at, so
// that most words are turned away at once.
struct WordFilter {
  size_t shortest = SIZE_MAX;
  size_t longest = 0;
  std::uint32_t first = 0;  // a bit for each letter

  constexpr void Add(std::string_view upper) {
    shortest = std::min(shortest, upper.size());
    longest = std::max(longest, upper.size());
    first |= std::uint32_t{1} << (upper.front() - 'A');
  }
  // False where `token` is none of the words in any letter case.
  constexpr bool MayBe(std::string_view token) const {
    if (token.size() < shortest || token.size() > longest) return false;
    const auto letter = static_cast<unsigned>(
        static_cast<unsigned char>(UpperByte(token[0])) - unsigned{'A'});
    return letter < 26 && (first >> letter & 1) != 0;
  }
};
constexpr WordFilter kWordsLookedAt = [] {
  WordFilter filter;
  for (std::string_view word : {kRem, kOpen, kClose, kBin}) filter.Add(word);
  for (const auto& w : kZmakebasWords) filter.Add(w.word);
  return filter;
}();

BodyWords ZmakebasWords(std::string_view line, size_t body) {
  BodyWords words{{}, line.size()};
  // `offset` gives a token's offset in the line from its start in what the
  // lexer read.
  auto visit = [&](std::string_view token, size_t begin, TokenKind kind) {
    // A tab between tokens is white space to zmakebas, as a space is.
    if (kind == TokenKind::kSymbol && token == "\t") {
      words.rewrites.push_back({begin, begin + 1, " "});
      return true;
    }
    if (kind != TokenKind::kWord || !kWordsLookedAt.MayBe(token)) return true;
    const size_t end = begin + token.size();
    if (IsWord(token, kRem)) {
      words.rem = end;
      return false;
    }
    // "OPEN #" and "CLOSE #" need no space before the "#".
    if ((IsWord(token, kOpen) || IsWord(token, kClose)) &&
        PrefixEqual(line.substr(end), "#")) {
      words.rewrites.push_back({end, end, " "});
      return true;
    }
    if (IsWord(token, kBin)) {
      if (std::optional<Rewrite> hex = HexAfterBin(line, begin, end))
        words.rewrites.push_back(std::move(*hex));
      return true;
    }
    for (const auto& w : kZmakebasWords) {
      if (IsWord(token, w.word)) {
        words.rewrites.push_back({begin, end, std::string(w.with)});
        break;
      }
    }
    return true;
  };
  const std::string_view text = line.substr(body);
  if (text.find(kEscapeMark) == std::string_view::npos) {
    LexBody(text, [&](std::string_view token, size_t start, TokenKind kind) {
      return visit(token, body + start, kind);
    });
    return words;
  }
  const DecodedEscapes decoded = DecodeEscapes(text);
  // An unknown escape: the line compiler reports it.
  if (!decoded.unknown.empty()) return words;
  const std::string read =
      LiteralReading(decoded.bytes, decoded.LiteralOffsets());
  LexLiterals(decoded.bytes, read,
              [&](std::string_view token, size_t start, TokenKind kind) {
                return visit(token, body + decoded.SourceOffset(start), kind);
              });
  return words;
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
      for (const auto& [at, index] : line.joined)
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
        logical_(LogicalLines(text)),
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
      if (!Write(line, 0, false)) return false;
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
      if (!Write(line, body, true)) return false;
    }
    return true;
  }

  // Adds to `rewrites` every label of `line` in [body, rem) replaced by its
  // number; false after the failure of an undefined one.
  bool Labels(const LogicalLine& line, size_t body, size_t rem,
              std::vector<Rewrite>& rewrites) {
    const std::string_view text = line.text;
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
      rewrites.push_back({at, end, IntegerText(number->second)});
      at = end;
    }
    return true;
  }

  // Writes `line` from `body` on as the line compiler is to read it: in
  // label mode every label replaced by its number, and everywhere the words
  // that zmakebas reads otherwise (ZmakebasWords), outside REM text.
  bool Write(const LogicalLine& line, size_t body, bool labels) {
    BodyWords words = ZmakebasWords(line.text, body);
    std::vector<Rewrite> rewrites;
    if (labels && !Labels(line, body, words.rem, rewrites)) return false;
    const size_t label_count = rewrites.size();
    for (Rewrite& word : words.rewrites) {
      // A label's name holds no word.
      const bool in_label = std::any_of(
          rewrites.begin(),
          rewrites.begin() + static_cast<std::ptrdiff_t>(label_count),
          [&](const Rewrite& r) {
            return word.begin < r.end && r.begin < word.end;
          });
      if (!in_label) rewrites.push_back(std::move(word));
    }
    std::sort(
        rewrites.begin(), rewrites.end(),
        [](const Rewrite& a, const Rewrite& b) { return a.begin < b.begin; });
    size_t from = body;
    for (const Rewrite& r : rewrites) {
      out_.AddFrom(line, from, r.begin);
      out_.Add(r.with, line.Where(r.begin));
      from = r.end;
    }
    out_.AddFrom(line, from, line.text.size());
    return true;
  }

  std::optional<LineError>& failure_;
  const std::int64_t line_count_;
  const LogicalText logical_;
  const std::vector<LogicalLine>& lines_ = logical_.lines;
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
