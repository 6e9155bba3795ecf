#include "driver/opener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <string>

extern char** environ;

namespace morla {
namespace {

#ifdef __APPLE__
constexpr const char* kOpenerCommand = "open";
#else
constexpr const char* kOpenerCommand = "xdg-open";
#endif

}  // namespace

int RunOpener(std::string_view program, std::string_view path) {
  std::string command(program);
  std::string argument(path);
  if (!argument.empty() && argument.front() == '-') argument = "./" + argument;
  char* argv[] = {command.data(), argument.data(), nullptr};
  pid_t child = 0;
  if (posix_spawnp(&child, command.c_str(), nullptr, nullptr, argv, environ) !=
      0) {
    return -1;
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int SHELLEXECUTE(std::string_view path) {
  return RunOpener(kOpenerCommand, path);
}

Opener ChooseOpener(const char* chosen) {
  if (chosen == nullptr || *chosen == '\0') return SHELLEXECUTE;
  return [program = std::string(chosen)](std::string_view path) {
    return RunOpener(program, path);
  };
}

}  // namespace morla
