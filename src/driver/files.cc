#include "driver/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "text/byte_sink.h"
#include "text/bytes.h"

namespace morla {
namespace {

constexpr char kEndOfFile = 0x1A;  // a CP/M-style end marker some editors add
// The UTF-8 byte-order mark that several Windows editors put first.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr size_t kReadPiece = 8192;

struct DirCloser {
  void operator()(DIR* d) const { closedir(d); }
};

}  // namespace

std::optional<std::string> SourceMissing(const std::string& name) {
  size_t slash = name.rfind('/');
  std::string dir =
      slash == std::string::npos ? "." : name.substr(0, slash + 1);
  std::string pattern =
      slash == std::string::npos ? name : name.substr(slash + 1);
  std::unique_ptr<DIR, DirCloser> listing(opendir(dir.c_str()));
  if (!listing) {
    // The name can still be opened where its folder cannot be listed.
    struct stat info;
    if (lstat(name.c_str(), &info) != 0) return std::strerror(errno);
    if (stat(name.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
      return std::strerror(EISDIR);
    }
    return std::nullopt;
  }
  bool hidden_allowed = !pattern.empty() && pattern.front() == '.';
  bool directory_matched = false;
  std::string other_case;  // an entry that differs from the name in case only
  while (const dirent* entry = readdir(listing.get())) {
    std::string entry_name = entry->d_name;
    if (entry_name.front() == '.' && !hidden_allowed) continue;
    // A name such as level[1].bas or a\b.bas is also found as written.
    if (entry_name != pattern &&
        fnmatch(pattern.c_str(), entry_name.c_str(), FNM_PATHNAME) != 0) {
      if (other_case.empty() && entry_name.size() == pattern.size() &&
          UpperCase(entry_name) == UpperCase(pattern)) {
        other_case = entry_name;
      }
      continue;
    }
    struct stat info;
    std::string entry_path = dir + "/" + entry_name;
    if (stat(entry_path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
      return std::nullopt;
    }
    directory_matched = true;
  }
  if (directory_matched) return std::strerror(EISDIR);
  std::string reason = std::strerror(ENOENT);
  if (!other_case.empty()) {
    reason += " (" + other_case + " is there: names are told apart by case)";
  }
  return reason;
}

std::string ReadBytes(const std::string& name, std::error_code& error) {
  error.clear();
  int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error.assign(errno, std::generic_category());
    return {};
  }
  // Room for the whole text is reserved from the file's length when known
  // (one byte more, to see the end at once) and never filled beforehand: the
  // file is read in pieces, each appended. A piece this small is copied with
  // wide moves rather than a string instruction that counts one a byte.
  struct stat info;
  size_t room = 1 << 16;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    if (static_cast<std::uintmax_t>(info.st_size) > kMostSourceBytes) {
      close(fd);
      error = std::make_error_code(std::errc::file_too_large);
      return {};
    }
    room = static_cast<size_t>(info.st_size) + 1;
  }
  std::string text;
  text.reserve(room);
  char piece[kReadPiece];
  for (;;) {
    ssize_t n = read(fd, piece, sizeof piece);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error.assign(errno, std::generic_category());
      break;
    }
    if (n == 0) break;
    // Growing by doubling, but never past the bound: a source that never
    // ends then takes the bound and half of it at most.
    if (text.capacity() - text.size() < static_cast<size_t>(n))
      text.reserve(
          std::min(2 * text.capacity(), kMostSourceBytes + sizeof piece));
    text.append(piece, static_cast<size_t>(n));
    if (text.size() > kMostSourceBytes) {
      error = std::make_error_code(std::errc::file_too_large);
      break;
    }
  }
  close(fd);
  if (error) return {};
  return text;
}

std::string ReadSource(const std::string& name, std::error_code& error) {
  std::string text = ReadBytes(name, error);
  if (!text.empty() && text.back() == kEndOfFile) text.pop_back();
  if (text.starts_with(kByteOrderMark)) text.erase(0, kByteOrderMark.size());
  return text;
}

bool Exists(const std::string& name) {
  struct stat info;
  return lstat(name.c_str(), &info) == 0;
}

std::error_code WriteNewFile(const std::string& name, std::string_view bytes) {
  const int fd =
      open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return {errno, std::generic_category()};
  const bool written = WriteAll(fd, bytes);
  const int write_errno = errno;
  if (close(fd) != 0 && written) return {errno, std::generic_category()};
  if (!written) return {write_errno, std::generic_category()};
  return {};
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat first;
  struct stat second;
  return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace morla
