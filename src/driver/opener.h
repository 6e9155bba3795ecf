// The result opener: hands a finished tape image to the desktop's opener
// command ("xdg-open" on Linux, "open" on macOS), or to a program the user
// chose, found through PATH and started without a shell, with the path as its
// one argument.
#ifndef MORLA_DRIVER_OPENER_H_
#define MORLA_DRIVER_OPENER_H_

#include <functional>
#include <string_view>

namespace morla {

// How a run opens its result; tests put a recorder in its place.
using Opener = std::function<int(std::string_view path)>;

// Starts `program` on `path` and waits for it. Gives its exit status, or -1
// when it could not be started or did not exit normally. A path that begins
// with "-" is passed as "./" and the path, so that it cannot read as an
// option.
int RunOpener(std::string_view program, std::string_view path);

// RunOpener with the desktop's opener command.
int SHELLEXECUTE(std::string_view path);

// The opener of a process whose environment holds `chosen` as MORLA_OPEN
// (nullptr when it is not set): that program, or SHELLEXECUTE when it is
// absent or empty.
Opener ChooseOpener(const char* chosen);

}  // namespace morla

#endif  // MORLA_DRIVER_OPENER_H_
