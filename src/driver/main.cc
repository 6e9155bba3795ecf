// Entry point: the command line, the real console and the opener (MORLA_OPEN
// or the desktop's) go to the driver; the exit status comes back. Output
// goes straight to the descriptors: no iostream is constructed.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <vector>

#include "driver/driver.h"

int main(int argc, char** argv) {
  // A write past a file size limit then fails as any other write does,
  // instead of ending the run with the temporary file left behind.
  signal(SIGXFSZ, SIG_IGN);
  // Standard output waits for the console's flushes; standard error, as
  // ever, is written at once.
  morla::FileSink out(STDOUT_FILENO, true);
  morla::FileSink err(STDERR_FILENO, false);
  return morla::ERRORSYS(
      [&] {
        std::vector<std::string_view> args(argv + 1, argv + argc);
        return morla::RunCommandLine(
            args, out, err, morla::ChooseOpener(std::getenv("MORLA_OPEN")));
      },
      err);
}
