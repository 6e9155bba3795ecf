// Finding and reading the source file, and telling it apart from others.
#ifndef MORLA_DRIVER_FILES_H_
#define MORLA_DRIVER_FILES_H_

#include <string>

namespace morla {

// True when the directory part of `name` (up to its last "/", else the current
// directory) lists an entry that is exactly the rest of `name` or matches it
// as an fnmatch pattern (FNM_PATHNAME, case-sensitive), is not a directory (a
// symbolic link counts as what it points to; a dangling one counts as existing)
// and is not hidden unless the pattern itself begins with ".".
bool SourceExists(const std::string& name);

// The whole file `name`, less one trailing 0x1A byte and a leading UTF-8
// byte-order mark; empty when the file cannot be opened or read.
std::string ReadSource(const std::string& name);

// True when `a` and `b` both exist and are the same file, links followed.
bool SameFile(const std::string& a, const std::string& b);

}  // namespace morla

#endif  // MORLA_DRIVER_FILES_H_
