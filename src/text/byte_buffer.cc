#include "text/byte_buffer.h"

#include <algorithm>
#include <new>

namespace morla {
namespace {

constexpr size_t kLeastRoom = 64;
// How many of the bytes kept past `keep` Take hands back.
constexpr size_t kTakenPastKeep = 64;
// Take copies in pieces of at most this many bytes: memcpy copies a piece
// this small with wide moves, a longer run with a string instruction that
// counts one a byte.
constexpr size_t kCopyPiece = 8192;

// `bytes` (null, or from an earlier call) reallocated to `room` bytes.
char* Reallocate(char* bytes, size_t room) {
  char* moved = static_cast<char*>(std::realloc(bytes, room));
  if (moved == nullptr) throw std::bad_alloc();
  return moved;
}

}  // namespace

ByteBuffer::ByteBuffer(size_t keep, size_t expected)
    : keep_(keep), keeping_below_(keep == std::string::npos ? keep : keep + 1) {
  const size_t room = std::max(expected, kLeastRoom);
  bytes_.reset(Reallocate(nullptr, room));
  at_ = bytes_.get();
  end_ = at_ + room;
}

void ByteBuffer::Grow(size_t n) {
  size_t used = size();
  if (kept_ == std::string::npos && used > keep_) {
    kept_ = used;
    keeping_below_ = 0;
  }
  // Past the kept bytes, writing goes on over the ones already dropped.
  if (kept_ != std::string::npos) used = kept_;
  size_t room = static_cast<size_t>(end_ - bytes_.get());
  if (room - used < n) {
    room = std::max(used + n, 2 * room);
    char* moved = Reallocate(bytes_.get(), room);
    static_cast<void>(bytes_.release());  // freed or moved by realloc
    bytes_.reset(moved);
  }
  at_ = bytes_.get() + used;
  end_ = bytes_.get() + room;
}

std::string ByteBuffer::Take() && {
  size_t n = whole() ? size() : kept_;
  if (n > keep_) n = std::min(n, keep_ + kTakenPastKeep);
  std::string taken;
  taken.reserve(n);
  for (size_t at = 0; at < n; at += kCopyPiece)
    taken.append(bytes_.get() + at, std::min(kCopyPiece, n - at));
  return taken;
}

}  // namespace morla
