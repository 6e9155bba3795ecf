// The tape image: a ZX Spectrum TAP file (format/tap.h) holding a BASIC
// header block and a data block with the program bytes, and writing it so
// that an earlier image is replaced whole or not at all.
#ifndef MORLA_DRIVER_TAPE_H_
#define MORLA_DRIVER_TAPE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "format/tap.h"

namespace morla {

// The header's autostart field: a line number the loaded program runs from,
// or kNoAutostart to load it without running.
constexpr std::uint16_t kFirstLineAutostart = 0;

// A tape image in the three pieces it is written from, so that the program
// is never copied: what comes before the program (the header block and the
// data block's length and flag), the program itself, and the checksum.
struct TapeImage {
  std::string head;
  std::string_view program;
  char checksum;

  std::array<std::string_view, 3> Pieces() const {
    return {head, program, std::string_view(&checksum, 1)};
  }
  std::string Bytes() const;  // the pieces joined
};

// The TAP image of `program` (at most kMaxProgramBytes, which must outlive
// the image) under the tape name `name` (cut or padded with spaces to ten
// bytes), with `autostart` in the header.
TapeImage BuildTapeImage(std::string_view name, std::string_view program,
                         std::uint16_t autostart = kFirstLineAutostart);

// Writes `pieces`, one after the other, to a new file and renames it over
// `path`. A symbolic link at `path` is written through: the file it finally
// points to is replaced (or created, when the link dangles) and the link
// stays. Something there that is neither a regular file nor a directory (a
// device, a FIFO) is not replaced but written into, as cp would. The
// system's reason when any step fails, or when an existing file there is one
// the user may not write; the file is then as it was before, and no
// temporary file is left behind.
[[nodiscard]] std::error_code ReplaceFile(
    const std::string& path, std::span<const std::string_view> pieces);
[[nodiscard]] inline std::error_code ReplaceFile(const std::string& path,
                                                 std::string_view bytes) {
  return ReplaceFile(path, std::span(&bytes, 1));
}

}  // namespace morla

#endif  // MORLA_DRIVER_TAPE_H_
