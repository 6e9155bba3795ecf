// The program-level check: splits the program into line records, asks the
// ROM's line check about each body and adds what MORLA knows goes wrong on a
// Spectrum although the ROM accepts the line.
#include "check/check.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <iterator>
#include <optional>

#include "check/line_scan.h"
#include "check/runtime.h"
#include "check/syntax_tables.h"
#include "format/hidden_number.h"
#include "format/line_record.h"
#include "text/utf8.h"

namespace morla {
namespace {

std::uint8_t Byte(std::string_view s, size_t i) {
  return static_cast<std::uint8_t>(s[i]);
}

std::string NumberText(const Number& n) {
  if (n.exact) return std::to_string(n.whole);
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, n.real);
  return ec == std::errc() ? std::string(buffer, end) : "?";
}

bool InEditorRange(const Number& written) {
  return written.exact && written.whole >= kFirstEditorLine &&
         written.whole <= kLastEditorLine;
}

std::optional<std::string> LineNumberProblem(const Number& written,
                                             std::int64_t stored) {
  if (InEditorRange(written)) return std::nullopt;
  std::string text = "line number " + NumberText(written) +
                     " is outside 1 to 9999, the numbers the Spectrum's "
                     "editor takes";
  if (!written.exact || written.whole != stored) {
    text += "; it is stored as " + std::to_string(stored);
  }
  if (stored >= kEndOfProgramLine) {
    text += ", which the Spectrum takes as the end of the program";
  }
  return text;
}

// The warning for the first UTF-8 character of a line, at `at` in `body`,
// with `more` others after it.
std::string Utf8Text(std::string_view body, size_t at, size_t length,
                     char32_t code, int more) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string bytes;
  for (size_t k = 0; k < length; ++k) {
    if (k > 0) bytes += ' ';
    bytes += kHex[Byte(body, at + k) >> 4];
    bytes += kHex[Byte(body, at + k) & 0xF];
  }
  std::string text = CodePointText(code) + " \"" +
                     std::string(body.substr(at, length)) +
                     "\" is stored as the UTF-8 bytes " + bytes +
                     ", which the Spectrum shows as keywords or graphics";
  if (std::optional<std::uint8_t> byte = SpectrumByte(code)) {
    text += "; //utf8 stores it as the Spectrum's own character, byte 0x" +
            std::string{kHex[*byte >> 4], kHex[*byte & 0xF]};
  } else {
    text += "; the Spectrum has no such character (//utf8 stops at it)";
  }
  if (more > 0) text += "; " + std::to_string(more) + " more in this line";
  return text;
}

// The bytes outside strings that ScanText stops at; every other byte it
// only passes over.
constexpr std::array<bool, 256> kTextStop = [] {
  std::array<bool, 256> stop{};
  for (std::uint8_t c :
       {kEnter, kHiddenNumberMarker, std::uint8_t{'"'}, std::uint8_t{'@'},
        syntax::kTokenRem, syntax::kTokenDefFn}) {
    stop[c] = true;
  }
  return stop;
}();

}  // namespace

std::string UndefinedLabelText(std::string_view reference) {
  return "no label " + std::string(reference) +
         " is defined: the reference stays as text";
}

namespace {

// What only a look at the stored bytes finds: "@" references outside
// strings and REM, DEF FN after ":" or THEN, UTF-8 in strings and REM.
void ScanText(std::string_view body, size_t record,
              std::vector<Finding>& findings,
              std::optional<size_t>& first_reference) {
  bool in_string = false, in_rem = false;
  std::uint8_t last = 0;  // the last byte outside strings, not a space
  std::optional<size_t> utf8_at;
  char32_t utf8_code = 0;
  size_t utf8_length = 0;
  int utf8_more = 0;
  const size_t size = body.size();
  for (size_t i = 0; i < size;) {
    std::uint8_t c = Byte(body, i);
    if (in_string || in_rem) {
      // A string goes on past 0x0D; a REM ends there.
      const std::uint8_t end = in_string ? '"' : kEnter;
      while (c < 0x80 && c != end && ++i < size) c = Byte(body, i);
      if (i == size) break;
      if (c == kEnter) break;
      if (c == '"') {
        in_string = false;
        ++i;
        continue;
      }
      size_t next = i;
      if (DecodeUtf8(body, next) != kNotUtf8) {
        if (utf8_at) {
          ++utf8_more;
        } else {
          utf8_at = i;
          utf8_length = next - i;
          utf8_code = DecodeUtf8(body, i);
        }
        i = next;
        continue;
      }
      ++i;
      continue;
    }
    if (!kTextStop[c]) {
      const size_t run = i;
      while (++i < size && !kTextStop[Byte(body, i)]) {
      }
      // `last` is needed only at DEF FN: the run's last byte that is not
      // a space, if it has one.
      for (size_t k = i; k > run;) {
        if (body[--k] != ' ') {
          last = Byte(body, k);
          break;
        }
      }
      continue;
    }
    if (c == kEnter) break;
    if (c == kHiddenNumberMarker) {
      i += kHiddenNumberSize;
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == syntax::kTokenRem) {
      in_rem = true;
    } else if (c == '@') {
      size_t end = i + 1;
      while (end < size && Byte(body, end) > ' ' && Byte(body, end) < 0x7F &&
             body[end] != ':' && body[end] != '"') {
        ++end;
      }
      findings.push_back({record, i,
                          UndefinedLabelText(body.substr(i, end - i)),
                          Subject::kLabelReference});
      if (!first_reference) first_reference = i;
    } else if (c == syntax::kTokenDefFn &&
               (last == ':' || last == syntax::kTokenThen)) {
      findings.push_back(
          {record, i,
           "DEF FN is not the first statement of its line: its parameters "
           "get no room, and FN stops with \"Q Parameter error\""});
    }
    last = c;
    ++i;
  }
  if (utf8_at) {
    findings.push_back(
        {record, *utf8_at,
         Utf8Text(body, *utf8_at, utf8_length, utf8_code, utf8_more)});
  }
}

// The warnings about a line's number, if it has any.
[[gnu::noinline]] void NumberFindings(const Number& written,
                                      std::int64_t stored,
                                      std::optional<std::int64_t> previous,
                                      size_t record,
                                      std::vector<Finding>& findings) {
  if (auto problem = LineNumberProblem(written, stored)) {
    findings.push_back({record, 0, *problem, Subject::kLineNumber});
  }
  if (previous && stored <= *previous) {
    findings.push_back({record, 0,
                        "line number " + std::to_string(stored) +
                            " is not above " + std::to_string(*previous) +
                            ", the line before: the Spectrum keeps its "
                            "lines in rising order",
                        Subject::kLineNumber});
  }
}

// Adds the ROM's fault at `at` (if there is one and no "@" reference stands
// at or before it; `text` says what it is) and what the look at the text
// finds, then puts the record's findings, from `first` on, in the order of
// their offsets.
[[gnu::noinline]] void BodyFindings(std::string_view body, size_t record,
                                    std::optional<size_t> at, std::string& text,
                                    size_t first,
                                    std::vector<Finding>& findings,
                                    std::vector<Finding>& text_findings) {
  std::optional<size_t> first_reference;
  text_findings.clear();
  ScanText(body, record, text_findings, first_reference);
  if (at && (!first_reference || *at < *first_reference)) {
    findings.push_back({record, *at, std::move(text)});
  }
  findings.insert(findings.end(),
                  std::make_move_iterator(text_findings.begin()),
                  std::make_move_iterator(text_findings.end()));
  // A record has a few findings: each goes after those at or before its
  // offset, as a stable sort would put it.
  for (size_t k = first + 1; k < findings.size(); ++k) {
    for (size_t j = k;
         j > first && findings[j].body_offset < findings[j - 1].body_offset;
         --j) {
      std::swap(findings[j], findings[j - 1]);
    }
  }
}

}  // namespace

std::vector<Finding> CheckProgram(std::string_view program,
                                  std::span<const Number> written_numbers,
                                  const Running& running) {
  std::vector<Finding> findings, text_findings;
  std::vector<size_t> refused;  // the records the ROM refuses
  LineChecker checker;
  std::string text;            // the ROM's fault
  std::int64_t previous = -1;  // the line number before, once there is one
  size_t record = 0;
  ForEachRecord(program, [&](const LineRecord& line) {
    const std::int64_t stored = line.number;
    const std::string_view body = line.body;
    size_t numbered = 0;  // the findings about the line's number
    const Number* written =
        record < written_numbers.size() ? &written_numbers[record] : nullptr;
    const bool in_range =
        written ? InEditorRange(*written)
                : stored >= kFirstEditorLine && stored <= kLastEditorLine;
    if (!in_range || stored <= previous) {
      const size_t before = findings.size();
      NumberFindings(
          written ? *written : Number::Whole(stored), stored,
          previous < 0 ? std::nullopt : std::optional<std::int64_t>(previous),
          record, findings);
      numbered = findings.size() - before;
    }
    previous = stored;

    const std::optional<size_t> at = checker.Check(body, text);
    if (at) refused.push_back(record);
    if (checker.text_to_scan()) {
      BodyFindings(body, record, at, text, findings.size() - numbered, findings,
                   text_findings);
    }
    ++record;
  });
  if (running.cut_short) return findings;
  std::vector<Finding> runtime = RuntimeFindings(program, refused, running);
  if (runtime.empty()) return findings;
  // Both in record order; within a record, by offset, the ROM's first.
  std::vector<Finding> all;
  all.reserve(findings.size() + runtime.size());
  std::merge(std::make_move_iterator(findings.begin()),
             std::make_move_iterator(findings.end()),
             std::make_move_iterator(runtime.begin()),
             std::make_move_iterator(runtime.end()), std::back_inserter(all),
             [](const Finding& a, const Finding& b) {
               return a.record != b.record ? a.record < b.record
                                           : a.body_offset < b.body_offset;
             });
  return all;
}

}  // namespace morla
