/*
 * Runs listing text through the converter's steps in memory, for a whole listing or for one line.
 * ConvertListing starts from a fresh run, while LineEncoder works on a copy of its committed run,
 * so a caller can try several texts for a line and commit one.
 */
#include "listing/encode_line.h"

#include "text/utf8.h"
#include "tokeniser/compile.h"
#include "tokeniser/escapes.h"
#include "tokeniser/lexer.h"
#include "tokeniser/setlabels.h"

namespace morla {
namespace {

// `text` converted as the converter converts a source with //esc (and
// //utf8), in the run `run`: characters, the bytes after the last line
// record, labels, escapes, lines; nullopt when it fails.
std::optional<std::string> Convert(RunContext& run, std::string_view text,
                                   bool utf8) {
  std::string spectrum;
  if (utf8) {
    std::optional<LineError> failure;
    std::optional<std::string> bytes = SpectrumFromUtf8(text, failure);
    if (!bytes) return std::nullopt;
    spectrum = std::move(*bytes);
    // `text` now views `spectrum`, which is why that string is declared outside this block.
    text = spectrum;
  }
  std::string program_end;
  // Taken off before labels and escapes are read, and put back behind the compiled lines
  // unchanged.
  if (std::optional<ProgramEnd> end = SplitProgramEnd(text)) {
    text = end->before;
    program_end = std::move(end->bytes);
  }
  std::optional<std::string> resolved = ResolveLabels(text);
  // No result here is not a failure: the text goes on as it was.
  if (resolved) text = *resolved;
  std::optional<std::string> program;
  if (text.find(kEscapeMark) == std::string_view::npos) {
    program = COMPILE(run, text, false);
  } else {
    const DecodedEscapes decoded = DecodeEscapes(text);
    if (!decoded.unknown.empty()) return std::nullopt;
    const std::string read =
        LiteralReading(decoded.bytes, decoded.LiteralOffsets());
    program = COMPILE(run, decoded.bytes, false, nullptr, read);
  }
  if (program) *program += program_end;
  return program;
}

}  // namespace

std::optional<std::string> ConvertListing(std::string_view text, bool utf8) {
  RunContext run;
  return Convert(run, text, utf8);
}

EncodedLine LineEncoder::Encode(std::string_view line) const {
  EncodedLine encoded{std::nullopt, run_};
  // A failure left by a committed line must not count against this one.
  encoded.after.failure.reset();
  encoded.record = Convert(encoded.after, line, utf8_);
  if (encoded.record && encoded.record->empty()) encoded.record.reset();
  return encoded;
}

}  // namespace morla
