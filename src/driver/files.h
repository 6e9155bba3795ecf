// Finding and reading the source file, and telling it apart from others.
// Where a file cannot be found or read, the reason comes back as a value, in
// the system's words where it has some.
#ifndef MORLA_DRIVER_FILES_H_
#define MORLA_DRIVER_FILES_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace morla {

// nullopt when the directory part of `name` (up to its last "/", else the
// current directory) lists an entry that is exactly the rest of `name` or
// matches it as an fnmatch pattern (FNM_PATHNAME, case-sensitive), is not a
// directory (a symbolic link counts as what it points to; a dangling one
// counts as existing) and is not hidden unless the pattern itself begins with
// "."; otherwise why not, in the system's words ("Is a directory", "No such
// file or directory"). When the directory part cannot be listed (no
// permission to read it, no descriptor left), `name` itself decides: it
// exists when it names anything but a directory.
[[nodiscard]] std::optional<std::string> SourceMissing(const std::string& name);

// Reading stops past this many bytes: no Spectrum program comes from a text
// anywhere near as long, and a source that never ends (a FIFO, /dev/zero)
// must not take all memory.
inline constexpr size_t kMostSourceBytes = size_t{32} << 20;

// The whole file `name`, less one trailing 0x1A byte and a leading UTF-8
// byte-order mark. Empty, with `error` set, when the file cannot be opened
// or read; `error` is std::errc::file_too_large when it holds more than
// kMostSourceBytes.
std::string ReadSource(const std::string& name, std::error_code& error);

// The whole file `name` as it is (a tape image), read as ReadSource reads
// it but with no byte dropped.
std::string ReadBytes(const std::string& name, std::error_code& error);

// Whether anything at all is at `name`, a dangling symbolic link included.
bool Exists(const std::string& name);

// Creates the file `name`, which must not exist yet, and writes `bytes` to
// it; the system's reason when it cannot.
[[nodiscard]] std::error_code WriteNewFile(const std::string& name,
                                           std::string_view bytes);

// True when `a` and `b` both exist and are the same file, links followed.
bool SameFile(const std::string& a, const std::string& b);

}  // namespace morla

#endif  // MORLA_DRIVER_FILES_H_
