// The tape image: a ZX Spectrum TAP file holding a BASIC header block and a
// data block with the program bytes, and writing it so that an earlier image
// is replaced whole or not at all.
#ifndef MORLA_DRIVER_TAPE_H_
#define MORLA_DRIVER_TAPE_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "tokeniser/compile.h"

namespace morla {

// The TAP bytes for `program` (at most kMaxProgramBytes) under the tape name
// `stem` (cut or padded with spaces to ten bytes), autostarting at line 0.
std::string BuildTapeImage(std::string_view stem, std::string_view program);

// Writes `bytes` to a new file in the directory of `path` and renames it over
// `path`. False when any step fails; `path` is then as it was before, and no
// temporary file is left behind.
[[nodiscard]] bool ReplaceFile(const std::string& path, std::string_view bytes);

}  // namespace morla

#endif  // MORLA_DRIVER_TAPE_H_
