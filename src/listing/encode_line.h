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

// A whole listing converted as the converter converts a source read with
// //esc (and //utf8 with `utf8`): the program bytes, or nullopt when it
// fails.
std::optional<std::string> ConvertListing(std::string_view text, bool utf8);

// What one line gave: its record, and the run as it goes on after it.
struct EncodedLine {
  std::optional<std::string> record;
  RunContext after;
};

class LineEncoder {
 public:
  explicit LineEncoder(bool utf8) : utf8_(utf8) {}

  // The line record that `line` (one line of text, without its line end)
  // gives after the lines committed so far; no record when it gives none,
  // or fails, or holds a form this encoder cannot read.
  EncodedLine Encode(std::string_view line) const;
  // `line` is the one written: the next follows it.
  void Commit(const EncodedLine& line) { run_ = line.after; }

 private:
  bool utf8_;
  RunContext run_;
};

}  // namespace morla

#endif  // MORLA_LISTING_ENCODE_LINE_H_
