#include "text/byte_sink.h"

#include <unistd.h>

#include <cerrno>

namespace morla {

void FileSink::Write(std::string_view bytes) {
  if (buffered_) {
    pending_.append(bytes);
    return;
  }
  // Written at once, with no copy of what may be a long piece.
  Flush();
  WriteAll(fd_, bytes);
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

void FileSink::Flush() {
  WriteAll(fd_, pending_);
  pending_.clear();
}

}  // namespace morla
