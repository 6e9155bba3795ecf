// The converter's reading of one listed line, for the lister to check what
// it writes: the line's text encoded as the converter encodes it in a whole
// listing, the BIN flag carried from the lines before.
#ifndef MORLA_LISTING_ENCODE_LINE_H_
#define MORLA_LISTING_ENCODE_LINE_H_

#include <optional>
#include <string>
#include <string_view>

#include "tokeniser/getcode.h"

namespace morla {

class LineEncoder {
 public:
  explicit LineEncoder(bool utf8) : utf8_(utf8) {}

  // The line record that `line` (one line of text, without its line end)
  // gives after the lines committed so far; nullopt when it gives none, or
  // fails, or holds a form this encoder cannot read.
  std::optional<std::string> Encode(std::string_view line);
  // The last line encoded is the one written: the next follows it.
  void Commit() { committed_ = tried_; }

 private:
  bool utf8_;
  RunContext committed_;
  RunContext tried_;
};

}  // namespace morla

#endif  // MORLA_LISTING_ENCODE_LINE_H_
