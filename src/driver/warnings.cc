#include "driver/warnings.h"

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
  const std::vector<TokenOrigin> tokens = TokenOrigins(origin, reading);
  const TokenOrigin* at = nullptr;
  for (const TokenOrigin& token : tokens) {
    if (token.body_offset > marker) break;
    at = &token;
  }
  if (at == nullptr || marker + 1 >= body_size) {
    std::string_view body = Trim(origin.source_line);
    return static_cast<size_t>(body.data() + body.size() -
                               origin.source_line.data());
  }
  if (at->kind == TokenKind::kString || at->kind == TokenKind::kRemText)
    return at->column + (marker - at->body_offset);
  return at->column;
}

// `line` as the user wrote it: with //utf8, the bytes that it made of the
// Spectrum's own characters become those characters again, but for "^",
// which is far more often typed than "↑".
std::string AsTyped(std::string_view line, bool utf8) {
  std::string typed;
  for (char byte : line) {
    std::optional<std::string> character =
        utf8 && byte != '^'
            ? Utf8FromSpectrumByte(static_cast<std::uint8_t>(byte))
            : std::nullopt;
    if (character) {
      typed += *character;
    } else {
      typed += byte;
    }
  }
  return typed;
}

// Spaces up to the caret, a tab for each tab of `before` and one space for
// each UTF-8 character (or lone byte), so that the caret lines up in a
// terminal.
std::string CaretPadding(std::string_view before) {
  std::string padding;
  for (size_t at = 0; at < before.size();) {
    if (DecodeUtf8(before, at) == kNotUtf8) ++at;
    padding += before[at - 1] == '\t' ? '\t' : ' ';
  }
  return padding;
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
// `line`; `what` gives its text from the line shown and the caret's place
// in it.
template <typename What>
std::string Render(std::string_view file_name, std::int64_t line_index,
                   std::string_view line, size_t column, std::string_view kind,
                   What&& what, SourceMap* map, bool utf8) {
  const std::optional<WrittenLine> written =
      map ? map->Find(line_index, line) : std::nullopt;
  // Without the line as written, the line as compiled stands in for it.
  // Joined from lines (//zmakebas), it is shown as the line that holds the
  // caret's byte.
  const std::int64_t shown_index =
      written && !written->line.empty() ? written->line[column] : line_index;
  const std::string shown = !written ? AsTyped(line, utf8)
                            : shown_index == line_index && written->line.empty()
                                ? std::string(written->text)
                                : std::string(map->Written(shown_index));
  const size_t at = written ? written->column[column]
                            : AsTyped(line.substr(0, column), utf8).size();
  const std::string place = std::string(file_name) + ':' +
                            IntegerText(shown_index) + ':' +
                            IntegerText(static_cast<std::int64_t>(at + 1));
  std::string text =
      place + ": " + std::string(kind) + ": " +
      what(written ? std::optional<std::string_view>(shown) : std::nullopt,
           at) +
      '\n';
  text += shown + '\n';
  text += CaretPadding(std::string_view(shown).substr(0, at)) + "^\n";
  if (written && written->relabelled) {
    text += place + ": note: " +
            (written->line.empty() ? "with labels replaced: " : "as read: ") +
            AsTyped(line, utf8) + '\n';
  }
  return text;
}

}  // namespace

std::string RenderWarning(std::string_view file_name, std::string_view program,
                          const LineOrigin& origin, const Finding& finding,
                          SourceMap* map, bool utf8, const Reading& reading) {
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
  return Render(
      file_name, origin.line_index, line, column, "warning",
      [&](std::optional<std::string_view> written, size_t at) {
        // The body keeps no spaces: a reference is named as it was written.
        return written && finding.subject == Subject::kLabelReference
                   ? UndefinedLabelText(ReferenceAt(*written, at))
                   : finding.text;
      },
      map, utf8);
}

std::string RenderError(std::string_view file_name, const LineError& error,
                        std::string_view line, SourceMap* map, bool utf8) {
  return Render(
      file_name, error.line_index, line, std::min(error.column, line.size()),
      "error",
      [&](std::optional<std::string_view>, size_t) { return error.text; }, map,
      utf8);
}

}  // namespace morla
