#include "driver/tape.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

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
constexpr std::uint16_t kAutostartLine = 0;

std::uint8_t Xor(std::uint8_t seed, std::string_view bytes) {
  // Eight bytes at a time, folded at the end: the same XOR of every byte.
  std::uint64_t wide = 0;
  size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t eight;
    std::memcpy(&eight, bytes.data() + i, 8);
    wide ^= eight;
  }
  for (int shift = 0; shift < 64; shift += 8)
    seed ^= static_cast<std::uint8_t>(wide >> shift);
  for (; i < bytes.size(); ++i) seed ^= static_cast<std::uint8_t>(bytes[i]);
  return seed;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

std::string BuildTapeImage(std::string_view stem, std::string_view program) {
  std::string tape;
  AppendU16LittleEndian(tape, kHeaderBlockSize);
  tape.push_back(static_cast<char>(kHeaderFlag));
  size_t checked_from = tape.size() + 1;  // the flag, zero, is left out
  tape.push_back(static_cast<char>(kBasicProgram));
  std::string name(stem.substr(0, kNameSize));
  name.resize(kNameSize, ' ');
  tape += name;
  AppendU16LittleEndian(tape, program.size());
  AppendU16LittleEndian(tape, kAutostartLine);
  AppendU16LittleEndian(tape, program.size());  // no variables follow
  tape.push_back(
      static_cast<char>(Xor(0, std::string_view(tape).substr(checked_from))));

  AppendU16LittleEndian(tape, program.size() + 2);
  tape.push_back(static_cast<char>(kDataFlag));
  tape += program;
  tape.push_back(static_cast<char>(Xor(kDataFlag, program)));
  return tape;
}

bool ReplaceFile(const std::string& path, std::string_view bytes) {
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string temp;
  int fd = -1;
  // O_EXCL with mode 0666 gives the new file exactly the bits that creating
  // the tape path itself would (the umask narrows them).
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temp = dir + ".morla-" + std::to_string(getpid()) + "-" +
           std::to_string(attempt) + ".tmp";
    fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  bool ok = WriteAll(fd, bytes);
  ok = (close(fd) == 0) && ok;
  ok = ok && rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) unlink(temp.c_str());
  return ok;
}

}  // namespace morla
