/*
 * Turns bytes and failures into text that test tables can compare, manages scratch directories,
 * and runs programs as child processes. RunProgram only fills in the executable and hands over to
 * RunMorla, which prepares arguments and environment, forks, and lets the child set up its
 * streams, user and limits before execve. The parent then empties both pipes through Drain and
 * only afterwards waits for the child. Setup failures in the parent throw std::runtime_error,
 * whereas the child can report its own only by exiting with kNotStarted.
 */
#include "test_util.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace morla::test {

namespace fs = std::filesystem;

std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (char c : bytes) {
    // Plain char may be signed, and shifting a negative value would index outside kDigits. As
    // unsigned, 0xF5 gives 15 and 5, so "F5".
    auto b = static_cast<unsigned char>(c);
    if (!hex.empty()) hex += ' ';
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  return hex;
}

std::string Shown(const std::optional<LineError>& failure) {
  if (!failure) return "";
  return failure->text + " at line " + std::to_string(failure->line_index);
}

Outcome OutcomeOf(const std::optional<std::string>& result,
                  const std::optional<LineError>& failure) {
  return {result.value_or("absent"), Shown(failure),
          failure ? failure->column : 0};
}

std::string FromHex(std::string_view hex) {
  std::string bytes;
  std::string pair;
  for (char c : hex) {
    if (c == ' ' || c == '\n') continue;
    pair += c;
    if (pair.size() == 2) {
      bytes += static_cast<char>(std::stoi(pair, nullptr, 16));
      pair.clear();
    }
  }
  return bytes;
}

ScratchDir::ScratchDir() {
  const char* tmp = std::getenv("TMPDIR");
  std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/morla-XXXXXX";
  // mkdtemp writes the chosen name over the X's in place, so it needs the string's own writable
  // buffer.
  if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(path_, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // Access is restored before the iterator steps into the directory, so that its entries can be
    // listed and removed. is_directory follows links, so without the symlink test the permissions
    // of a directory outside the scratch tree could be changed.
    if (it->is_directory(ec) && !it->is_symlink(ec)) {
      fs::permissions(it->path(), fs::perms::owner_all, ec);
    }
  }
  fs::permissions(path_, fs::perms::owner_all, ec);
  fs::remove_all(path_, ec);
}

std::string ScratchDir::operator/(std::string_view name) const {
  return path_ + "/" + std::string(name);
}

void ScratchDir::Write(std::string_view name, std::string_view bytes) const {
  std::ofstream file(*this / name, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file) throw std::runtime_error("cannot write " + std::string(name));
}

std::optional<std::string> ScratchDir::Read(std::string_view name) const {
  return ReadFile(*this / name);
}

std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::ostringstream content;
  // An empty file inserts nothing and sets only the failbit of content, so the result is an empty
  // string, not nullopt.
  content << file.rdbuf();
  return content.str();
}

std::vector<std::string> ScratchDir::Entries(std::string_view subdir) const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(*this / subdir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

void WriteRecordingProgram(const ScratchDir& dir, std::string_view name,
                           std::string_view tail) {
  // The result is ignored because bin may exist from an earlier call; if it could not be made, the
  // Write below throws.
  mkdir((dir / "bin").c_str(), 0755);
  std::string path = "bin/" + std::string(name);
  dir.Write(path,
            "#!/bin/sh\n{ printf '%s\\n' \"$#\"; for a do printf '<%s>\\n' "
            "\"$a\"; done; } >> \"$MORLA_OPENER_LOG\"\n" +
                std::string(tail) + "\n");
  chmod((dir / path).c_str(), 0755);
}

namespace {

// Reads both pipes to their ends, whichever fills first.
void Drain(int out_fd, int err_fd, std::string& out, std::string& err) {
  // Reading one pipe to its end before the other could hang: a child blocked on the full second
  // pipe would never close the first.
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* sinks[2] = {&out, &err};
  int open_count = 2;
  char buffer[4096];
  while (open_count > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("poll failed");
    }
    for (int i = 0; i < 2; ++i) {
      // A finished pipe has its descriptor set to -1, which poll skips. Testing for any event, not
      // just POLLIN, also catches a hang-up with no data left, where read returns 0 and the pipe
      // is closed.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
}

}  // namespace

ProcessResult RunProgram(const std::string& program,
                         const std::vector<std::string>& args,
                         ProcessOptions options) {
  options.program = program;
  return RunMorla(args, options);
}

ProcessResult RunMorla(const std::vector<std::string>& args,
                       const ProcessOptions& options) {
  // The child's environment starts from nothing but PATH, so variables of the test run reach it
  // only through extra_env.
  std::vector<std::string> env = {"PATH=" + options.path_env};
  env.insert(env.end(), options.extra_env.begin(), options.extra_env.end());
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  // nobody may not reach the build tree: run a copy from a readable place.
  std::optional<ScratchDir> copy;
  std::string binary = options.program.empty() ? MORLA_BINARY : options.program;
  if (options.unprivileged && geteuid() == 0) {
    // The copy lives until this function returns, after the child has been waited for.
    copy.emplace();
    fs::permissions(copy->path(), fs::perms::all & ~fs::perms::group_write &
                                      ~fs::perms::others_write);
    fs::copy_file(binary, *copy / "morla");
    binary = *copy / "morla";
  }
  std::vector<std::string> argv_store = {binary};
  argv_store.insert(argv_store.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_store) argv.push_back(a.data());
  argv.push_back(nullptr);

  // Pipes, not files: a file size limit on the child must not cut its output.
  int out_pipe[2];
  int err_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) {
    throw std::runtime_error("pipe failed");
  }
  pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    int in = open("/dev/null", O_RDONLY);
    if (in < 0 || dup2(out_pipe[1], 1) < 0 || dup2(err_pipe[1], 2) < 0 ||
        dup2(in, 0) < 0 ||
        (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0)) {
      // _exit skips the exit handlers and stream buffers inherited from the parent, which would
      // otherwise run or be flushed twice.
      _exit(kNotStarted);
    }
    close(out_pipe[0]);
    close(err_pipe[0]);
    if (options.unprivileged && geteuid() == 0) {
      constexpr uid_t kNobody = 65534;
      // The order matters: once setuid has given up root, the groups can no longer be changed.
      if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 ||
          setuid(kNobody) != 0) {
        _exit(kNotStarted);
      }
    }
    // Only the descriptors the child was given: the others would take the
    // room an open-files limit leaves.
    for (int fd : {out_pipe[1], err_pipe[1], in}) {
      // Descriptors 0 to 2 are now the child's standard streams and must stay open.
      if (fd > 2) close(fd);
    }
    const struct {
      const std::optional<rlim_t>& value;
      int resource;
    } limits[] = {{options.file_size_limit, RLIMIT_FSIZE},
                  {options.open_files_limit, RLIMIT_NOFILE},
                  {options.stack_limit, RLIMIT_STACK},
                  {options.cpu_seconds_limit, RLIMIT_CPU}};
    for (const auto& limit : limits) {
      if (!limit.value) continue;
      // Soft and hard limits are set alike, so an unprivileged child cannot raise them again. An
      // unset limit is inherited from the parent.
      rlimit both{*limit.value, *limit.value};
      if (setrlimit(limit.resource, &both) != 0) _exit(kNotStarted);
    }
    execve(argv[0], argv.data(), envp.data());
    _exit(kNotStarted);
  }
  // While the parent holds a write end open, Drain would never see the end of that pipe.
  close(out_pipe[1]);
  close(err_pipe[1]);
  ProcessResult result;
  Drain(out_pipe[0], err_pipe[0], result.out, result.err);
  int status = 0;
  rusage usage{};
  while (wait4(child, &status, 0, &usage) < 0) {
    if (errno != EINTR) throw std::runtime_error("wait4 failed");
  }
  result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.peak_memory_kb = usage.ru_maxrss;
  return result;
}

}  // namespace morla::test
