// The console of one run: every message goes through WriteLine (a line break
// 0x0A, then the text) and EndLine (a lone 0x0A). Bytes reach the sink
// unchanged; the sink is whatever the run was given (standard output, or a
// string stream in tests).
#ifndef MORLA_DRIVER_CONSOLE_H_
#define MORLA_DRIVER_CONSOLE_H_

#include <cstdint>
#include <optional>
#include <ostream>
#include <string_view>

#include "text/byte_sink.h"

namespace morla {

// The banner that opens the console of a run.
inline constexpr std::string_view kBanner = "MORLA 1.22";
// What begins a note on standard error, beside the console's messages.
inline constexpr std::string_view kNote = "morla: ";

class Console {
 public:
  explicit Console(ByteSink& out) : out_(&out) {}
  explicit Console(std::ostream& out)
      : stream_(std::in_place, out), out_(&*stream_) {}
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Text with no line break before it (the banner).
  void Write(std::string_view text) { out_->Write(text); }
  void WriteLine(std::string_view text) {
    out_->Write("\n");
    Write(text);
  }
  void EndLine() { out_->Write("\n"); }
  void Flush() { out_->Flush(); }

  // A failure found at a line of the source: the upper-case file name, ": ",
  // `what`, " at line " and the line index, then an empty line.
  void ReportAtLine(std::string_view file_name, std::string_view what,
                    std::int64_t line_index);

 private:
  std::optional<StreamSink> stream_;  // when made over a stream
  ByteSink* out_;
};

}  // namespace morla

#endif  // MORLA_DRIVER_CONSOLE_H_
