// Helpers shared by the tests: readable byte renderings, a scratch directory,
// and running the built morla as a process.
#ifndef MORLA_TESTS_TEST_UTIL_H_
#define MORLA_TESTS_TEST_UTIL_H_

#include <sys/resource.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/line_error.h"

namespace morla::test {

// "0E 91 43 50 00 00": upper-case hex pairs separated by single spaces.
std::string Hex(std::string_view bytes);
// The inverse of Hex; white space between pairs is ignored.
std::string FromHex(std::string_view hex);

// "Number too big at line 3": a failure's text and line; empty for none.
std::string Shown(const std::optional<LineError>& failure);

// What a stage that may fail gave, for a table of cases: its result as the
// test renders it ("absent" for none), its failure as Shown shows it, and
// the failure's column (0 for none).
struct Outcome {
  std::string result;
  std::string failure;
  size_t column = 0;
};
Outcome OutcomeOf(const std::optional<std::string>& result,
                  const std::optional<LineError>& failure);

// The whole file at `path`, or nullopt.
std::optional<std::string> ReadFile(const std::string& path);

// A fresh directory under TMPDIR, removed (whatever its permissions) when the
// object goes.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(std::string_view name) const;
  void Write(std::string_view name, std::string_view bytes) const;
  std::optional<std::string> Read(std::string_view name) const;
  std::vector<std::string> Entries(std::string_view subdir = "") const;

 private:
  std::string path_;
};

struct ProcessResult {
  int exit_status = -1;  // -1 when killed by a signal
  std::string out;
  std::string err;
  long peak_memory_kb = 0;  // the largest resident set of the child
};

struct ProcessOptions {
  std::string cwd;
  std::string path_env = "/usr/bin:/bin";
  std::vector<std::string> extra_env;
  // RLIMIT_FSIZE as `ulimit -f` sets it: SIGXFSZ keeps its default action.
  std::optional<rlim_t> file_size_limit;
  std::optional<rlim_t> open_files_limit;   // RLIMIT_NOFILE
  std::optional<rlim_t> stack_limit;        // RLIMIT_STACK, in bytes
  std::optional<rlim_t> cpu_seconds_limit;  // RLIMIT_CPU
  bool unprivileged = false;  // when run as root, run the child as nobody
  std::string program;        // the executable; empty for the built morla
};

// Writes an executable `bin/NAME` script in `dir` that appends its argument
// count and each argument in <> to the file named by $MORLA_OPENER_LOG, then
// runs the shell commands `tail`: a stand-in for an opener program.
void WriteRecordingProgram(const ScratchDir& dir, std::string_view name,
                           std::string_view tail);

// Exit status of a child that could not be started as asked.
constexpr int kNotStarted = 127;

// Runs the built morla with `args` (after the program name).
ProcessResult RunMorla(const std::vector<std::string>& args,
                       const ProcessOptions& options);

// Runs another program (an outside tool, by its path) the same way.
ProcessResult RunProgram(const std::string& program,
                         const std::vector<std::string>& args,
                         ProcessOptions options);

}  // namespace morla::test

#endif  // MORLA_TESTS_TEST_UTIL_H_
