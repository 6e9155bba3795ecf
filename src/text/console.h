// The console of one run: every message goes through WriteLine (a line break
// 0x0A, then the text) and EndLine (a lone 0x0A). Bytes reach the stream
// unchanged; the stream is whatever the run was given (standard output, or a
// string stream in tests).
#ifndef MORLA_TEXT_CONSOLE_H_
#define MORLA_TEXT_CONSOLE_H_

#include <cstdint>
#include <ostream>
#include <string_view>

namespace morla {

class Console {
 public:
  explicit Console(std::ostream& out) : out_(out) {}

  // Text with no line break before it (the banner).
  void Write(std::string_view text) {
    out_.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  void WriteLine(std::string_view text) {
    out_.put('\n');
    Write(text);
  }
  void EndLine() { out_.put('\n'); }
  void Flush() { out_.flush(); }

  // A failure found at a line of the source: the upper-case file name, ": ",
  // `what`, " at line " and the line index, then an empty line.
  void ReportAtLine(std::string_view file_name, std::string_view what,
                    std::int64_t line_index);

 private:
  std::ostream& out_;
};

}  // namespace morla

#endif  // MORLA_TEXT_CONSOLE_H_
