/*
 * Starts a program as a child process, blocks until it ends and turns the outcome into nullopt or
 * a message. ChooseOpener starts nothing: it only fixes which program a later call will run. Both
 * of its choices end in RunOpener, so paths and failures are treated alike.
 */
#include "driver/opener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

#include "text/bytes.h"

extern char** environ;

namespace morla {
namespace {

#ifdef __APPLE__
constexpr const char* kOpenerCommand = "open";
#else
constexpr const char* kOpenerCommand = "xdg-open";
#endif

// Why `program` could not be started, from posix_spawnp's error.
std::string NotStarted(const std::string& program, int error) {
  // PATH is searched only for a name without a slash, so only then does the message mention it.
  if (error == ENOENT) {
    return program + (program.find('/') == std::string::npos
                          ? " was not found on PATH"
                          : " was not found");
  }
  return program + " could not be started: " + std::strerror(error);
}

}  // namespace

std::optional<std::string> RunOpener(std::string_view program,
                                     std::string_view path) {
  // The spawn call needs writable, NUL-terminated strings, which a string_view does not promise.
  std::string command(program);
  std::string argument(path);
  if (!argument.empty() && argument.front() == '-') argument = "./" + argument;
  char* argv[] = {command.data(), argument.data(), nullptr};
  pid_t child = 0;
  // The error number is the return value here; errno is not the place to look.
  if (int error = posix_spawnp(&child, command.c_str(), nullptr, nullptr, argv,
                               environ)) {
    return NotStarted(command, error);
  }
  int status = 0;
  // A signal handled by this process can interrupt the wait, which is then taken up again.
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      return "waiting for " + command + " failed: " + std::strerror(errno);
    }
  }
  if (WIFEXITED(status)) {
    if (WEXITSTATUS(status) == 0) return std::nullopt;
    return command + " ended with exit status " +
           IntegerText(WEXITSTATUS(status));
  }
  return command + " was ended by signal " + IntegerText(WTERMSIG(status));
}

std::optional<std::string> SHELLEXECUTE(std::string_view path) {
  return RunOpener(kOpenerCommand, path);
}

Opener ChooseOpener(const char* chosen) {
  if (chosen == nullptr || *chosen == '\0') return SHELLEXECUTE;
  // The closure owns its copy of the name, since the environment's memory may change before the
  // call.
  return [program = std::string(chosen)](std::string_view path) {
    return RunOpener(program, path);
  };
}

}  // namespace morla
