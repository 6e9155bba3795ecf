// The result opener: hands a finished tape image to the desktop's opener
// command ("xdg-open" on Linux, "open" on macOS), or to a program the user
// chose, found through PATH and started without a shell, with the path as its
// one argument.
#ifndef MORLA_DRIVER_OPENER_H_
#define MORLA_DRIVER_OPENER_H_

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace morla {

// How a run opens its result: nullopt when the file was handed on, else why
// not, naming the program ("xdg-open was not found on PATH"). Tests put a
// recorder in its place.
using Opener = std::function<std::optional<std::string>(std::string_view path)>;

// Starts `program` on `path` and waits for it. nullopt when it exited with
// status 0; otherwise why it did not open the file: it could not be started,
// ended with another status, or was ended by a signal. A path that begins
// with "-" is passed as "./" and the path, so that it cannot read as an
// option.
[[nodiscard]] std::optional<std::string> RunOpener(std::string_view program,
                                                   std::string_view path);

// RunOpener with the desktop's opener command.
[[nodiscard]] std::optional<std::string> SHELLEXECUTE(std::string_view path);

// The opener of a process whose environment holds `chosen` as MORLA_OPEN
// (nullptr when it is not set): that program, or SHELLEXECUTE when it is
// absent or empty.
Opener ChooseOpener(const char* chosen);

}  // namespace morla

#endif  // MORLA_DRIVER_OPENER_H_
