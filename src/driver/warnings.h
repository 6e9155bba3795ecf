// Warnings from the syntax check, and failures that stop a run, in the form
// compilers use and editors read: "FILE:LINE:COLUMN: warning: TEXT" (or
// "error:"), then the source line as written and a caret under COLUMN. A
// warning's column is that of the token where the marker stands, in the line
// as written; a marker on a line's final 0x0D points just past its body.
#ifndef MORLA_DRIVER_WARNINGS_H_
#define MORLA_DRIVER_WARNINGS_H_

#include <string>
#include <string_view>

#include "check/check.h"
#include "driver/source_map.h"
#include "text/byte_sink.h"
#include "text/line_error.h"
#include "tokeniser/compile.h"

namespace morla {

// Writes the lines of one warning to `out`, each ending in a line break; a
// warning about a huge line goes in pieces. `origin` is the
// origin of the finding's record in `program`, as COMPILE gave them. With
// `map` the line is shown, and its column counted, as written; otherwise as
// compiled, and then, with `utf8` (the source was read with //utf8), with the
// Spectrum's own characters as typed. Where labels changed the line, a note
// shows it as compiled.
// `reading`: the run's, when escapes gave bytes.
void WriteWarning(ByteSink& out, std::string_view file_name,
                  std::string_view program, const LineOrigin& origin,
                  const Finding& finding, SourceMap* map = nullptr,
                  bool utf8 = false, const Reading& reading = {});
// The same as a string.
std::string RenderWarning(std::string_view file_name, std::string_view program,
                          const LineOrigin& origin, const Finding& finding,
                          SourceMap* map = nullptr, bool utf8 = false,
                          const Reading& reading = {});

// Writes the lines of a failure that stops the run, in the same form with
// "error", each ending in a line break. `line` is the line it names, as the
// stage that failed read it (the written text, or the text the line compiler
// read).
void WriteError(ByteSink& out, std::string_view file_name,
                const LineError& error, std::string_view line,
                SourceMap* map = nullptr, bool utf8 = false);
// The same as a string.
std::string RenderError(std::string_view file_name, const LineError& error,
                        std::string_view line, SourceMap* map = nullptr,
                        bool utf8 = false);

}  // namespace morla

#endif  // MORLA_DRIVER_WARNINGS_H_
