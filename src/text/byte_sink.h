// Where a run's output goes: a ByteSink takes bytes unchanged and hands them
// on by Flush at the latest. A FileSink writes them to a file descriptor
// with write(2), so that a run constructs no iostream (whose start-up costs
// more than a small program's conversion); a StreamSink writes them to a
// std::ostream at once (a string stream in tests); a StringSink keeps them.
#ifndef MORLA_TEXT_BYTE_SINK_H_
#define MORLA_TEXT_BYTE_SINK_H_

#include <ostream>
#include <string>
#include <string_view>
#include <utility>

namespace morla {

// Writes all of `bytes` to `fd`, again after an interrupted write; false
// once the descriptor refuses them.
bool WriteAll(int fd, std::string_view bytes);

class ByteSink {
 public:
  virtual void Write(std::string_view bytes) = 0;
  virtual void Flush() = 0;

 protected:
  ~ByteSink() = default;
};

class FileSink final : public ByteSink {
 public:
  // With `buffered` the bytes wait for Flush (or the end of the sink);
  // without, each Write is written at once, as standard error expects.
  FileSink(int fd, bool buffered) : fd_(fd), buffered_(buffered) {}
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;
  ~FileSink() { Flush(); }

  void Write(std::string_view bytes) override;
  // Bytes the descriptor refuses are dropped, as a stream would.
  void Flush() override;

 private:
  int fd_;
  bool buffered_;
  std::string pending_;
};

class StreamSink final : public ByteSink {
 public:
  explicit StreamSink(std::ostream& out) : out_(out) {}

  void Write(std::string_view bytes) override {
    out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  void Flush() override { out_.flush(); }

 private:
  std::ostream& out_;
};

class StringSink final : public ByteSink {
 public:
  void Write(std::string_view bytes) override { text_.append(bytes); }
  void Flush() override {}
  std::string Take() && { return std::move(text_); }

 private:
  std::string text_;
};

}  // namespace morla

#endif  // MORLA_TEXT_BYTE_SINK_H_
