// Finding and reading the source file, and telling it apart from others.
// Where a file cannot be found or read, the reason comes back as a value, in
// the system's words where it has some.
#ifndef MORLA_DRIVER_FILES_H_
#define MORLA_DRIVER_FILES_H_

#include <optional>
#include <string>

namespace morla {

// nullopt when the directory part of `name` (up to its last "/", else the
// current directory) lists an entry that is exactly the rest of `name` or
// matches it as an fnmatch pattern (FNM_PATHNAME, case-sensitive), is not a
// directory (a symbolic link counts as what it points to; a dangling one
// counts as existing) and is not hidden unless the pattern itself begins with
// "."; otherwise why not ("Is a directory", "No such file or directory", why
// the directory cannot be listed).
[[nodiscard]] std::optional<std::string> SourceMissing(const std::string& name);

// The whole file `name`, less one trailing 0x1A byte and a leading UTF-8
// byte-order mark, or why it could not be opened or read (the text is then
// empty).
struct SourceFile {
  std::string text;
  std::optional<std::string> failure;
};
SourceFile ReadSource(const std::string& name);

// True when `a` and `b` both exist and are the same file, links followed.
bool SameFile(const std::string& a, const std::string& b);

}  // namespace morla

#endif  // MORLA_DRIVER_FILES_H_
