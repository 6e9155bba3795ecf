#include "driver/warnings.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <optional>

#include "format/line_record.h"
#include "text/bytes.h"
#include "text/utf8.h"

namespace morla {
namespace {

size_t BodySize(std::string_view program, size_t record_offset) {
  if (program.size() < record_offset + kRecordHeaderSize) return 0;
  return RecordAt(program, record_offset).length;
}

// The 0-based column in the source line: in the last token that begins at or
// before the marker, the marker's own byte when the token is stored as
// written (a string, the text of a REM), else the token's start; just past
// the body when the marker is on the final 0x0D (or no token is known).
size_t MarkerColumn(const LineOrigin& origin, size_t body_size, size_t marker,
                    const Reading& reading) {
  if (marker + 1 < body_size) {
    if (const std::optional<TokenOrigin> at =
            TokenAt(origin, marker, reading)) {
      if (at->kind == TokenKind::kString || at->kind == TokenKind::kRemText)
        return at->column + (marker - at->body_offset);
      return at->column;
    }
  }
  std::string_view body = Trim(origin.source_line);
  return static_cast<size_t>(body.data() + body.size() -
                             origin.source_line.data());
}

// Hands a message's bytes to a sink in pieces of bounded size: a short
// message is one write, and one about a huge line takes little room. The
// piece is gathered in place, without asking for memory.
class Pieces {
 public:
  explicit Pieces(ByteSink& out) : out_(out) {}
  Pieces(const Pieces&) = delete;
  Pieces& operator=(const Pieces&) = delete;
  ~Pieces() { Flush(); }

  void Add(std::string_view bytes) {
    if (bytes.size() > kPiece - size_) {
      Flush();
      if (bytes.size() > kPiece) {
        out_.Write(bytes);
        return;
      }
    }
    std::memcpy(buffer_.data() + size_, bytes.data(), bytes.size());
    size_ += bytes.size();
  }
  void Add(char byte) {
    if (size_ == kPiece) Flush();
    buffer_[size_++] = byte;
  }
  // `count` copies of `byte`.
  void Add(size_t count, char byte) {
    while (count > 0) {
      if (size_ == kPiece) Flush();
      const size_t part = std::min(count, kPiece - size_);
      std::memset(buffer_.data() + size_, byte, part);
      size_ += part;
      count -= part;
    }
  }
  // `n` in decimal.
  void AddInteger(std::int64_t n) {
    char digits[24];
    const std::to_chars_result end =
        std::to_chars(digits, digits + sizeof digits, n);
    Add(std::string_view(digits, static_cast<size_t>(end.ptr - digits)));
  }
  void Flush() {
    if (size_ == 0) return;
    out_.Write(std::string_view(buffer_.data(), size_));
    size_ = 0;
  }

 private:
  static constexpr size_t kPiece = 64 * 1024;
  ByteSink& out_;
  size_t size_ = 0;
  std::array<char, kPiece> buffer_;
};

// Where the run of ASCII bytes but tabs that starts at `at` of `text` ends,
// at `stop` at the latest; eight bytes a step.
size_t PlainRunEnd(std::string_view text, size_t at, size_t stop) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHighBits = 0x8080808080808080;
  for (; at + 8 <= stop; at += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + at, sizeof word);
    const std::uint64_t tabs = word ^ (kOnes * '\t');  // a zero byte for a tab
    if (((word | ((tabs - kOnes) & ~tabs)) & kHighBits) != 0) break;
  }
  while (at < stop && static_cast<unsigned char>(text[at]) < 0x80 &&
         text[at] != '\t') {
    ++at;
  }
  return at;
}

// Spaces up to the caret, a tab for each tab of `before` and one space for
// each UTF-8 character (or lone byte), so that the caret lines up in a
// terminal. Up to `before.size() - 4` a UTF-8 character is read as in the
// whole text after `before`; with `whole` the rest too. Gives where it
// stopped.
size_t AddCaretPadding(Pieces& text, std::string_view before,
                       bool whole = true) {
  const size_t stop = whole
                          ? before.size()
                          : before.size() - std::min<size_t>(before.size(), 4);
  size_t at = 0;
  while (at < stop) {
    // A run of ASCII bytes but tabs: a space each.
    const size_t run = at;
    at = PlainRunEnd(before, at, stop);
    text.Add(at - run, ' ');
    if (at == stop) break;
    if (static_cast<unsigned char>(before[at]) < 0x80 ||
        DecodeUtf8(before, at) == kNotUtf8) {
      ++at;
    }
    text.Add(before[at - 1] == '\t' ? '\t' : ' ');
  }
  return at;
}

// `line` as the user wrote it, handed to `take` in pieces: with //utf8, the
// bytes that it made of the Spectrum's own characters become those
// characters again, but for "^", which is far more often typed than "↑".
template <typename Take>
void ForTypedPieces(std::string_view line, bool utf8, Take&& take) {
  if (!utf8) {
    take(line);
    return;
  }
  constexpr size_t kPiece = 64 * 1024;
  std::string piece;
  for (char byte : line) {
    std::optional<std::string> character =
        byte != '^' ? Utf8FromSpectrumByte(static_cast<std::uint8_t>(byte))
                    : std::nullopt;
    if (character) {
      piece += *character;
    } else {
      piece += byte;
    }
    if (piece.size() >= kPiece) {
      take(std::string_view(piece));
      piece.clear();
    }
  }
  take(std::string_view(piece));
}

// The size of `line` as typed (see ForTypedPieces).
size_t TypedSize(std::string_view line, bool utf8) {
  size_t size = 0;
  ForTypedPieces(line, utf8,
                 [&](std::string_view piece) { size += piece.size(); });
  return size;
}

// AddCaretPadding over `line` as typed, which is read a piece at a time.
void AddTypedCaretPadding(Pieces& text, std::string_view line, bool utf8) {
  if (!utf8) {
    AddCaretPadding(text, line);
    return;
  }
  std::string window;  // typed bytes not yet padded
  ForTypedPieces(line, utf8, [&](std::string_view piece) {
    window += piece;
    window.erase(0, AddCaretPadding(text, window, false));
  });
  AddCaretPadding(text, window);
}

// The reference that starts at `at` of a line as written: up to a space, a
// tab, a colon, a quote or a control byte.
std::string_view ReferenceAt(std::string_view line, size_t at) {
  size_t end = at + 1;
  while (end < line.size() && static_cast<unsigned char>(line[end]) > ' ' &&
         line[end] != ':' && line[end] != '"') {
    ++end;
  }
  return line.substr(at, end - at);
}

// One message at byte `column` of compiled line `line_index`, which reads
// `line`, written to `out`; `what` gives its text from the line shown and
// the caret's place in it (in a string of its own when it makes one).
template <typename What>
void Render(ByteSink& out, std::string_view file_name, std::int64_t line_index,
            std::string_view line, size_t column, std::string_view kind,
            What&& what, SourceMap* map, bool utf8) {
  const std::optional<WrittenLine> written =
      map ? map->Find(line_index, line) : std::nullopt;
  // Without the line as written, the line as compiled stands in for it, as
  // typed. Joined from lines (//zmakebas), it is shown as the line that
  // holds the caret's byte.
  const std::int64_t shown_index =
      written && !written->line.empty() ? written->line[column] : line_index;
  const std::string_view shown =
      !written ? std::string_view()
      : shown_index == line_index && written->line.empty()
          ? written->text
          : map->Written(shown_index);
  const size_t at = written ? written->Column(column)
                            : TypedSize(line.substr(0, column), utf8);
  Pieces text(out);
  auto add = [&text](std::string_view piece) { text.Add(piece); };
  auto add_place = [&] {
    text.Add(file_name);
    text.Add(':');
    text.AddInteger(shown_index);
    text.Add(':');
    text.AddInteger(static_cast<std::int64_t>(at + 1));
  };
  add_place();
  text.Add(": ");
  text.Add(kind);
  text.Add(": ");
  std::string made;
  text.Add(what(written ? std::optional<std::string_view>(shown) : std::nullopt,
                at, made));
  text.Add('\n');
  if (written) {
    text.Add(shown);
    text.Add('\n');
    AddCaretPadding(text, shown.substr(0, at));
  } else {
    ForTypedPieces(line, utf8, add);
    text.Add('\n');
    AddTypedCaretPadding(text, line.substr(0, column), utf8);
  }
  text.Add("^\n");
  if (written && written->relabelled) {
    add_place();
    text.Add(written->line.empty() ? ": note: with labels replaced: "
                                   : ": note: as read: ");
    ForTypedPieces(line, utf8, add);
    text.Add('\n');
  }
}

}  // namespace

void WriteWarning(ByteSink& out, std::string_view file_name,
                  std::string_view program, const LineOrigin& origin,
                  const Finding& finding, SourceMap* map, bool utf8,
                  const Reading& reading) {
  const std::string_view line = origin.source_line;
  const std::string_view trimmed = TrimLeading(line);
  // A line number has no byte in the body: the warning points at it where
  // it was written, else at the line's first token.
  const size_t column =
      finding.subject == Subject::kLineNumber && !trimmed.empty() &&
              IsDigit(trimmed.front())
          ? static_cast<size_t>(trimmed.data() - line.data())
          : MarkerColumn(origin, BodySize(program, origin.record_offset),
                         finding.body_offset, reading);
  Render(
      out, file_name, origin.line_index, line, column, "warning",
      [&](std::optional<std::string_view> written, size_t at,
          std::string& made) -> std::string_view {
        // The body keeps no spaces: a reference is named as it was written.
        if (written && finding.subject == Subject::kLabelReference) {
          made = UndefinedLabelText(ReferenceAt(*written, at));
          return made;
        }
        return finding.text;
      },
      map, utf8);
}

void WriteError(ByteSink& out, std::string_view file_name,
                const LineError& error, std::string_view line, SourceMap* map,
                bool utf8) {
  Render(
      out, file_name, error.line_index, line,
      std::min(error.column, line.size()), "error",
      [&](std::optional<std::string_view>, size_t,
          std::string&) -> std::string_view { return error.text; },
      map, utf8);
}

std::string RenderWarning(std::string_view file_name, std::string_view program,
                          const LineOrigin& origin, const Finding& finding,
                          SourceMap* map, bool utf8, const Reading& reading) {
  StringSink out;
  WriteWarning(out, file_name, program, origin, finding, map, utf8, reading);
  return std::move(out).Take();
}

std::string RenderError(std::string_view file_name, const LineError& error,
                        std::string_view line, SourceMap* map, bool utf8) {
  StringSink out;
  WriteError(out, file_name, error, line, map, utf8);
  return std::move(out).Take();
}

}  // namespace morla
