#include "text/byte_sink.h"

#include <unistd.h>

#include <cerrno>

namespace morla {

void FileSink::Write(std::string_view bytes) {
  pending_.append(bytes);
  if (!buffered_) Flush();
}

void FileSink::Flush() {
  std::string_view left = pending_;
  while (!left.empty()) {
    const ssize_t n = write(fd_, left.data(), left.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    left.remove_prefix(static_cast<size_t>(n));
  }
  pending_.clear();
}

}  // namespace morla
