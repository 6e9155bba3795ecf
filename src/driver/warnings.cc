#include "driver/warnings.h"

#include "text/bytes.h"

namespace morla {
namespace {

// A line record: number (2 bytes, high first), body length (2 bytes, low
// first), then the body, ending in 0x0D.
constexpr size_t kBodyLengthAt = 2;
constexpr size_t kBodyAt = kBodyLengthAt + 2;

size_t BodySize(std::string_view program, size_t record_offset) {
  if (program.size() < record_offset + kBodyAt) return 0;
  auto byte = [&](size_t i) {
    return static_cast<size_t>(
        static_cast<unsigned char>(program[record_offset + i]));
  };
  return byte(kBodyLengthAt) | byte(kBodyLengthAt + 1) << 8;
}

// The 0-based column in the source line: the start of the last token that
// begins at or before the marker, or just past the body when the marker is on
// the final 0x0D (or no token is known).
size_t MarkerColumn(const LineOrigin& origin, size_t body_size, size_t marker) {
  const TokenOrigin* at = nullptr;
  for (const TokenOrigin& token : origin.tokens) {
    if (token.body_offset > marker) break;
    at = &token;
  }
  if (at == nullptr || marker + 1 >= body_size) {
    std::string_view body = Trim(origin.source_line);
    return static_cast<size_t>(body.data() + body.size() -
                               origin.source_line.data());
  }
  return at->column;
}

}  // namespace

std::string RenderWarning(std::string_view file_name, std::string_view program,
                          const LineOrigin& origin, const Finding& finding) {
  const std::string_view line = origin.source_line;
  const size_t column = MarkerColumn(
      origin, BodySize(program, origin.record_offset), finding.body_offset);
  std::string text(file_name);
  text += ':' + IntegerText(origin.line_index) + ':' +
          IntegerText(static_cast<std::int64_t>(column + 1)) +
          ": warning: " + finding.text + '\n';
  text += line;
  text += '\n';
  // Tabs stay tabs, so that the caret lines up wherever the terminal puts
  // its tab stops.
  for (size_t i = 0; i < column && i < line.size(); ++i)
    text += line[i] == '\t' ? '\t' : ' ';
  text += "^\n";
  return text;
}

}  // namespace morla
