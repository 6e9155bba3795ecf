// A growing byte buffer written through a cursor: room is asked for once
// (Reserve) before a run of writes, which then cost a store each. Past
// `keep` bytes the buffer stops keeping what is written: once room runs out
// it writes on over the bytes past the kept ones, so that a text far beyond
// the largest one that is kept can still be encoded piece by piece in little
// memory. Its room is never filled beforehand: only written bytes are read.
#ifndef MORLA_TEXT_BYTE_BUFFER_H_
#define MORLA_TEXT_BYTE_BUFFER_H_

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace morla {

namespace byte_buffer_detail {
template <size_t n>
void Copy(char* to, const char* from) {
  char chunk[n];
  std::memcpy(chunk, from, n);
  std::memcpy(to, chunk, n);
}
}  // namespace byte_buffer_detail

// Writes `bytes` at `at`, which has room for them; gives the cursor past
// them. Most pieces are short: two copies that may overlap, without a call.
__attribute__((always_inline)) inline char* PutBytes(char* at,
                                                     std::string_view bytes) {
  using byte_buffer_detail::Copy;
  const char* p = bytes.data();
  const size_t n = bytes.size();
  if (n > 16) {
    std::memcpy(at, p, n);
  } else if (n >= 8) {
    Copy<8>(at, p);
    Copy<8>(at + n - 8, p + n - 8);
  } else if (n >= 4) {
    Copy<4>(at, p);
    Copy<4>(at + n - 4, p + n - 4);
  } else if (n >= 2) {
    Copy<2>(at, p);
    Copy<2>(at + n - 2, p + n - 2);
  } else if (n == 1) {
    *at = *p;
  }
  return at + n;
}

class ByteBuffer {
 public:
  // `expected` is the size to make room for at the start.
  explicit ByteBuffer(size_t keep = std::string::npos, size_t expected = 0);

  // Room for `n` more bytes, so that the next n writes need no check.
  void Reserve(size_t n) {
    if (static_cast<size_t>(end_ - at_) < n) Grow(n);
  }
  void Put(char c) { *at_++ = c; }
  void Put(std::string_view bytes) { at_ = PutBytes(at_, bytes); }
  // The cursor, for a run of writes through it (PutBytes) that Reserve made
  // room for, held by the caller meanwhile; MoveTo hands it back.
  char* cursor() const { return at_; }
  void MoveTo(char* at) { at_ = at; }
  // The bytes written since the start, or since writing went over the
  // dropped ones.
  size_t size() const { return static_cast<size_t>(at_ - bytes_.get()); }
  char& operator[](size_t i) { return bytes_.get()[i]; }
  // Nothing written has been dropped, and at most `keep` bytes are written.
  bool keeping() const { return size() < keeping_below_; }
  // Nothing written has been dropped: every offset still holds its byte.
  bool whole() const { return kept_ == std::string::npos; }

  // All the bytes written while no more than `keep` are; past it, the first
  // of the kept ones: more than `keep`, but at most 64 more, so that taking
  // them never holds a large text twice.
  std::string Take() &&;

 private:
  struct Free {
    void operator()(char* p) const { std::free(p); }
  };

  void Grow(size_t n);

  std::unique_ptr<char, Free> bytes_;  // malloc'd, so that it can grow in place
  char* at_;
  char* end_;
  size_t keep_;
  size_t kept_ = std::string::npos;  // set once bytes are dropped
  // keep + 1 while nothing is dropped (no limit for no keep), then 0: what
  // keeping() asks in one compare.
  size_t keeping_below_;
};

}  // namespace morla

#endif  // MORLA_TEXT_BYTE_BUFFER_H_
