// The BASIC programs of a tape image (.tap, or .tzx by its signature): each
// program header (type 0) with the data block after it. Every other block
// (CODE, arrays, headerless data, TZX blocks that are not standard-speed
// data) is named in a note and passed over. A tape that contradicts itself
// is refused whole: a block cut short, a bad checksum, a program header
// without its data block or with one of another length, a program length
// past the end of its data.
#ifndef MORLA_LISTING_TAPE_PROGRAMS_H_
#define MORLA_LISTING_TAPE_PROGRAMS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morla {

struct TapeProgram {
  std::string_view name;     // the header's ten bytes, padding included
  std::uint16_t autostart;   // 32768 and up: none
  std::string_view program;  // the line records
  size_t variables_length;   // what follows them in the data block
};

struct TapeContents {
  std::vector<TapeProgram> programs;
  std::vector<std::string> notes;  // one a block passed over, in tape order
};

// The programs of `image` (views into it); nullopt with `error` set (one
// line, without a line end) when the tape contradicts itself.
std::optional<TapeContents> ReadTapePrograms(std::string_view image,
                                             std::string& error);

// The header's name shown in double quotes, its padding spaces dropped and
// bytes outside printable ASCII as \{n}.
std::string ShownName(std::string_view name);

}  // namespace morla

#endif  // MORLA_LISTING_TAPE_PROGRAMS_H_
