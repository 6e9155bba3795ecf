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

#include "text/byte_sink.h"
#include "text/bytes.h"

namespace morla {
namespace {

// Header block, after its two-byte length:
//   flag (1) | type (1) | name (10) | data length (2) | autostart (2) |
//   variables offset (2) | checksum (1)
constexpr size_t kNameSize = 10;
constexpr size_t kHeaderBlockSize = 1 + 1 + kNameSize + 2 + 2 + 2 + 1;
static_assert(kHeaderBlockSize == 19);
constexpr std::uint8_t kHeaderFlag = 0x00;
constexpr std::uint8_t kDataFlag = 0xFF;
constexpr std::uint8_t kBasicProgram = 0x00;
constexpr int kMaxLinks = 40;  // as many as Linux follows in one path

std::uint8_t Xor(std::uint8_t seed, std::string_view bytes) {
  // Sixty-four bytes at a time into eight words, folded at the end: the same
  // XOR of every byte, at a few instructions for each 64.
  constexpr size_t kWords = 8, kBlock = 8 * kWords;
  std::uint64_t wide[kWords] = {};
  const char* p = bytes.data();
  for (size_t blocks = bytes.size() / kBlock; blocks > 0; --blocks) {
    for (size_t k = 0; k < kWords; ++k) {
      std::uint64_t eight;
      std::memcpy(&eight, p + 8 * k, 8);
      wide[k] ^= eight;
    }
    p += kBlock;
  }
  std::uint64_t all = 0;
  for (std::uint64_t word : wide) all ^= word;
  for (int shift = 0; shift < 64; shift += 8)
    seed ^= static_cast<std::uint8_t>(all >> shift);
  for (const char* end = bytes.data() + bytes.size(); p < end; ++p)
    seed ^= static_cast<std::uint8_t>(*p);
  return seed;
}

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

}  // namespace

TapeImage BuildTapeImage(std::string_view name, std::string_view program,
                         std::uint16_t autostart) {
  std::string tape;
  AppendU16LittleEndian(tape, kHeaderBlockSize);
  tape.push_back(static_cast<char>(kHeaderFlag));
  size_t checked_from = tape.size() + 1;  // the flag, zero, is left out
  tape.push_back(static_cast<char>(kBasicProgram));
  std::string field(name.substr(0, kNameSize));
  field.resize(kNameSize, ' ');
  tape += field;
  AppendU16LittleEndian(tape, program.size());
  AppendU16LittleEndian(tape, autostart);
  AppendU16LittleEndian(tape, program.size());  // no variables follow
  tape.push_back(
      static_cast<char>(Xor(0, std::string_view(tape).substr(checked_from))));

  AppendU16LittleEndian(tape, program.size() + 2);
  tape.push_back(static_cast<char>(kDataFlag));
  return {std::move(tape), program, static_cast<char>(Xor(kDataFlag, program))};
}

std::string TapeImage::Bytes() const {
  std::string bytes;
  for (std::string_view piece : Pieces()) bytes += piece;
  return bytes;
}

std::optional<std::string> ReplaceFile(
    const std::string& path, std::span<const std::string_view> pieces) {
  std::optional<std::string> target = FinalTarget(path);
  if (!target) return std::strerror(ELOOP);
  // rename() needs only the directory's permission: without this check a
  // read-only image would be replaced all the same.
  if (access(target->c_str(), F_OK) == 0 &&
      access(target->c_str(), W_OK) != 0) {
    return std::strerror(errno);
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
    if (fd < 0 && errno != EEXIST) {
      const std::string where = dir.empty() ? "./" : dir;
      if (errno == ENOENT) return "directory " + where + " does not exist";
      return "cannot create a file in " + where + ": " + std::strerror(errno);
    }
  }
  if (fd < 0) return "cannot create a file in " + dir + ": too many left";
  std::optional<std::string> failure;
  errno = 0;  // a write of no bytes sets none
  for (std::string_view piece : pieces) {
    if (!failure && !WriteAll(fd, piece)) {
      failure = errno != 0 ? std::strerror(errno) : "the write was cut short";
    }
  }
  if (close(fd) != 0 && !failure) failure = std::strerror(errno);
  if (!failure && rename(temp.c_str(), target->c_str()) != 0) {
    failure = std::strerror(errno);
  }
  if (failure) unlink(temp.c_str());
  return failure;
}

}  // namespace morla
