// The tokeniser pipeline on arbitrary source texts, with and without the
// memory-saving forms: labels resolved, then compiled. Checks what must
// always hold: the program splits exactly into line records whose length
// fields match, each body ends in 0x0D; with "/o" the only 0x0E bytes are
// DEF FN placeholders (unless the source itself holds one); a failure names
// the line and the column where its string or number begins, and a success
// has none; the syntax check of the
// program never points outside a record's body, and in a program that fits
// each warning is three lines, its caret at its column. After a first line
// that outgrows the largest program, whose further bytes are not written,
// the text gives the same failure (one line later) or none (a quarter of
// the inputs, for speed). Where the text holds escapes, all of them known,
// the decoded text compiled as the lexer reads it gives the program of that
// reading (each escaped byte a "!" of the text) but for the escaped bytes
// themselves, or the same failure (unless it escapes a hidden form).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "check/check.h"
#include "driver/warnings.h"
#include "format/hidden_number.h"
#include "format/line_record.h"
#include "text/bytes.h"
#include "tokeniser/compile.h"
#include "tokeniser/escapes.h"
#include "tokeniser/lexer.h"
#include "tokeniser/setlabels.h"

namespace {

constexpr char kMarker = static_cast<char>(morla::kHiddenNumberMarker);

// The body lengths of the records.
std::vector<size_t> CheckRecords(std::string_view program, bool optimise,
                                 bool source_has_0e) {
  std::vector<size_t> lengths;
  size_t end = 0;
  morla::ForEachRecord(program, [&](const morla::LineRecord& record) {
    const std::string_view body = record.body;
    if (body.empty() || body.size() != record.length ||
        static_cast<std::uint8_t>(body.back()) != morla::kEnter) {
      std::abort();
    }
    if (optimise && !source_has_0e) {
      for (size_t k = body.find(kMarker); k != std::string_view::npos;
           k = body.find(kMarker, k + morla::kHiddenZero.size())) {
        if (body.substr(k, morla::kHiddenZero.size()) != morla::kHiddenZero)
          std::abort();
      }
    }
    lengths.push_back(record.length);
    end = record.offset + morla::kRecordHeaderSize + record.length;
  });
  if (end != program.size()) std::abort();  // bytes left after the records
  return lengths;
}

// Each warning is "fuzz.bas:LINE:COLUMN: warning: TEXT", the source line
// and a caret line whose padding holds the line's tabs before COLUMN and at
// most one space for each other byte.
void CheckWarning(std::string_view program,
                  const std::vector<morla::LineOrigin>& origins,
                  const morla::Finding& finding) {
  if (finding.record >= origins.size()) std::abort();
  const morla::LineOrigin& origin = origins[finding.record];
  const std::string shown =
      morla::RenderWarning("fuzz.bas", program, origin, finding);
  const std::string line = std::string(origin.source_line) + "\n";
  const std::string prefix =
      "fuzz.bas:" + std::to_string(origin.line_index) + ":";
  const size_t header_end = shown.find('\n') + 1;
  const size_t caret_at = header_end + line.size();
  if (caret_at + 2 > shown.size() || !shown.ends_with("^\n") ||
      shown.compare(0, prefix.size(), prefix) != 0 ||
      shown.substr(header_end, line.size()) != line) {
    std::abort();
  }
  size_t column = 0;
  for (size_t at = prefix.size(); at < header_end && morla::IsDigit(shown[at]);
       ++at) {
    column = column * 10 + static_cast<size_t>(shown[at] - '0');
  }
  if (column < 1 || column > line.size() ||
      shown.find(": warning: ", prefix.size()) !=
          prefix.size() + std::to_string(column).size()) {
    std::abort();
  }
  const std::string_view padding =
      std::string_view(shown).substr(caret_at, shown.size() - caret_at - 2);
  const std::string_view before = std::string_view(line).substr(0, column - 1);
  if (padding.size() > before.size() ||
      padding.find_first_not_of(" \t") != std::string_view::npos ||
      std::count(padding.begin(), padding.end(), '\t') !=
          std::count(before.begin(), before.end(), '\t')) {
    std::abort();
  }
}

// A failure is one of the two the compiler knows, and names a line of the
// text and a column inside it where a string or a number begins.
void CheckFailure(std::string_view text, const morla::LineError& failure) {
  if (failure.text != "Unterminated string" &&
      failure.text != "Number too big") {
    std::abort();
  }
  std::int64_t index = 0;
  std::string_view line;
  morla::ForEachLine(text, [&](std::string_view piece) {
    if (++index == failure.line_index) line = piece;
  });
  if (failure.line_index < 1 || failure.line_index > index ||
      failure.column >= line.size()) {
    std::abort();
  }
  const char first = line[failure.column];
  if (failure.text == "Unterminated string"
          ? first != '"'
          : !morla::IsDigit(first) && first != '.') {
    std::abort();
  }
}

// See the file's head. Only without the memory-saving forms: they look at
// the token after a 0, where an escaped "+" is a "+" and a "!" is not.
void CheckEscapes(std::string_view text) {
  const morla::DecodedEscapes decoded = morla::DecodeEscapes(text);
  if (!decoded.unknown.empty() || decoded.escaped.empty()) return;
  // An escaped hidden form stands for a number's own or a DEF FN room.
  for (const morla::EscapedByte& e : decoded.escaped) {
    if (decoded.bytes[e.at] == kMarker) return;
  }
  const std::string read =
      morla::LiteralReading(decoded.bytes, decoded.LiteralOffsets());
  morla::RunContext escaped_run;
  morla::RunContext read_run;
  const std::optional<std::string> escaped =
      morla::COMPILE(escaped_run, decoded.bytes, false, nullptr, read);
  const std::optional<std::string> plain =
      morla::COMPILE(read_run, read, false, nullptr);
  if (escaped.has_value() != plain.has_value()) std::abort();
  if (!escaped) {
    if (escaped_run.failure != read_run.failure) std::abort();
    return;
  }
  if (escaped->size() != plain->size()) std::abort();
  for (size_t i = 0; i < escaped->size(); ++i) {
    if ((*escaped)[i] != (*plain)[i] && (*plain)[i] != morla::kLiteralStandIn)
      std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string resolved = morla::SETLABELS(std::string(text));
  CheckEscapes(resolved);
  for (bool optimise : {false, true}) {
    morla::RunContext run;
    std::vector<morla::LineOrigin> origins;
    std::optional<std::string> program =
        morla::COMPILE(run, resolved, optimise, &origins);
    // A program past the limit costs a 64 KB text: a quarter of the inputs
    // are also compiled that way.
    const bool try_past = size % 4 == 0;
    morla::RunContext past_run;
    if (try_past) {
      static const std::string kLongLine =
          "PRINT \"" + std::string(morla::kMaxProgramBytes, 'x') + "\"\n";
      const std::optional<std::string> past_program =
          morla::COMPILE(past_run, kLongLine + resolved, optimise, nullptr);
      if (past_program.has_value() != program.has_value()) std::abort();
    }
    if (!program) {
      if (!run.failure) std::abort();
      CheckFailure(resolved, *run.failure);
      // The same failure, one line later.
      morla::LineError later = *run.failure;
      ++later.line_index;
      if (try_past && past_run.failure != later) std::abort();
      if (optimise && run.failure->text == "Number too big") {
        std::abort();  // memory-saving forms compute no value
      }
      continue;
    }
    if (run.failure || past_run.failure) std::abort();
    // Bodies past 65,535 bytes keep only the low bits of their length.
    if (program->size() <= 0xFFFF) {
      std::vector<size_t> lengths = CheckRecords(
          *program, optimise, resolved.find(kMarker) != std::string::npos);
      for (const morla::Finding& f :
           morla::CheckProgram(*program, morla::WrittenNumbers(origins))) {
        if (f.record >= lengths.size() || f.body_offset > lengths[f.record] ||
            f.text.empty()) {
          std::abort();
        }
        if (program->size() <= morla::kMaxProgramBytes)
          CheckWarning(*program, origins, f);
      }
    }
  }
  return 0;
}
