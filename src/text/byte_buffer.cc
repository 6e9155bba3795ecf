#include "text/byte_buffer.h"

#include <algorithm>

namespace morla {
namespace {

constexpr size_t kLeastRoom = 64;

}  // namespace

ByteBuffer::ByteBuffer(size_t keep, size_t expected)
    : bytes_(std::max(expected, kLeastRoom), '\0'),
      at_(bytes_.data()),
      end_(bytes_.data() + bytes_.size()),
      keep_(keep) {}

void ByteBuffer::Grow(size_t n) {
  size_t used = size();
  if (kept_ == std::string::npos && used > keep_) kept_ = used;
  // Past the kept bytes, writing goes on over the ones already dropped.
  if (kept_ != std::string::npos) used = kept_;
  if (bytes_.size() - used < n)
    bytes_.resize(std::max(used + n, 2 * bytes_.size()));
  at_ = bytes_.data() + used;
  end_ = bytes_.data() + bytes_.size();
}

std::string ByteBuffer::Take() && {
  bytes_.resize(whole() ? size() : kept_);
  return std::move(bytes_);
}

}  // namespace morla
