// The driver: one run converts one BASIC source file into a tape image next
// to it and hands the image to the opener. Every outcome is a message on the
// console and an exit status: 0 after a complete run, 1 otherwise.
#ifndef MORLA_DRIVER_DRIVER_H_
#define MORLA_DRIVER_DRIVER_H_

#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string_view>

#include "driver/console.h"
#include "driver/opener.h"
#include "driver/switches.h"
#include "text/byte_sink.h"

namespace morla {

// Converts the file named by `file_argument` (".bas" appended unless it ends
// in ".bas" in any case); `options` containing "/o" asks for memory-saving
// numbers. Messages go to `console`, notes for the user beyond them to `err`.
// Gives the exit status.
int MAIN(std::optional<std::string_view> file_argument,
         std::optional<std::string_view> options, const Switches& switches,
         Console& console, ByteSink& err, const Opener& opener);

// The whole command line after the program name: arguments that begin with
// "//" are reserved, not counted, and may be switches; the first remaining
// one is the file argument, the second the options argument. The console
// writes to `out`, notes go to `err`.
int RunCommandLine(std::span<const std::string_view> args, ByteSink& out,
                   ByteSink& err, const Opener& opener);
// The same over streams (string streams in tests).
int RunCommandLine(std::span<const std::string_view> args, std::ostream& out,
                   std::ostream& err, const Opener& opener);

// Runs `run` and turns an internal fault that escapes it into a one-line
// diagnostic on `err` and exit status 1.
int ERRORSYS(const std::function<int()>& run, ByteSink& err);
int ERRORSYS(const std::function<int()>& run, std::ostream& err);

}  // namespace morla

#endif  // MORLA_DRIVER_DRIVER_H_
