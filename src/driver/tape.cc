#include "driver/tape.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

#include "format/byte_order.h"
#include "text/byte_sink.h"

namespace morla {
namespace {

constexpr int kMaxLinks = 40;  // as many as Linux follows in one path

// The path that `path` finally names: symbolic links at it are followed (a
// relative link from the link's own directory) until something that is not
// a link, or nothing, is there. nullopt after too many links.
std::optional<std::string> FinalTarget(std::string path) {
  for (int hops = 0; hops < kMaxLinks; ++hops) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    char buffer[PATH_MAX];
    ssize_t n = readlink(path.c_str(), buffer, sizeof buffer);
    if (n <= 0 || static_cast<size_t>(n) == sizeof buffer) return std::nullopt;
    std::string link(buffer, static_cast<size_t>(n));
    size_t slash = path.rfind('/');
    if (link.front() != '/' && slash != std::string::npos) {
      link = path.substr(0, slash + 1) + link;
    }
    path = std::move(link);
  }
  return std::nullopt;
}

std::error_code LastError() {
  return std::error_code(errno, std::generic_category());
}

// Writes `pieces` to `fd` and closes it: the first failure's reason.
std::error_code WriteAndClose(int fd,
                              std::span<const std::string_view> pieces) {
  std::error_code error;
  for (std::string_view piece : pieces) {
    if (!WriteAll(fd, piece)) {
      error = LastError();
      break;
    }
  }
  if (close(fd) != 0 && !error) error = LastError();
  return error;
}

}  // namespace

TapeImage BuildTapeImage(std::string_view name, std::string_view program,
                         std::uint16_t autostart) {
  std::string tape;
  AppendU16LittleEndian(tape, kHeaderDataSize + kBlockFrameSize);
  tape.push_back(static_cast<char>(kHeaderFlag));
  const size_t data_at = tape.size();
  static_assert(kHeaderTypeAt == 0 && kHeaderNameAt == 1 &&
                kHeaderDataLengthAt == 11 && kHeaderAutostartAt == 13 &&
                kHeaderProgramLengthAt == 15);
  tape.push_back(static_cast<char>(kProgramType));
  std::string field(name.substr(0, kTapeNameSize));
  field.resize(kTapeNameSize, ' ');
  tape += field;
  AppendU16LittleEndian(tape, program.size());
  AppendU16LittleEndian(tape, autostart);
  AppendU16LittleEndian(tape, program.size());  // no variables follow
  tape.push_back(static_cast<char>(
      XorChecksum(kHeaderFlag, std::string_view(tape).substr(data_at))));

  AppendU16LittleEndian(tape, program.size() + kBlockFrameSize);
  tape.push_back(static_cast<char>(kDataFlag));
  return {std::move(tape), program,
          static_cast<char>(XorChecksum(kDataFlag, program))};
}

std::string TapeImage::Bytes() const {
  std::string bytes;
  for (std::string_view piece : Pieces()) bytes += piece;
  return bytes;
}

std::error_code ReplaceFile(const std::string& path,
                            std::span<const std::string_view> pieces) {
  std::optional<std::string> target = FinalTarget(path);
  if (!target)
    return std::make_error_code(std::errc::too_many_symbolic_link_levels);
  struct stat info;
  const bool exists = stat(target->c_str(), &info) == 0;
  // rename() needs only the directory's permission: without this check a
  // read-only image would be replaced all the same.
  if (exists && access(target->c_str(), W_OK) != 0) return LastError();
  if (exists && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
    // A device or a FIFO has no old image to keep whole, and renaming over
    // it would put a plain file in its place.
    const int fd = open(target->c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return LastError();
    return WriteAndClose(fd, pieces);
  }
  size_t slash = target->rfind('/');
  std::string dir =
      slash == std::string::npos ? "" : target->substr(0, slash + 1);
  std::string temp;
  int fd = -1;
  // O_EXCL with mode 0666 gives the new file exactly the bits that creating
  // the tape path itself would (the umask narrows them).
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temp = dir + ".morla-" + std::to_string(getpid()) + "-" +
           std::to_string(attempt) + ".tmp";
    fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return LastError();
  }
  if (fd < 0) return LastError();
  std::error_code error = WriteAndClose(fd, pieces);
  if (!error && rename(temp.c_str(), target->c_str()) != 0) error = LastError();
  if (error) unlink(temp.c_str());
  return error;
}

}  // namespace morla
