#include "driver/console.h"

#include <string>

#include "text/bytes.h"

namespace morla {

// Out of line and cold: the encoder that calls it stays a small function.
[[gnu::noinline, gnu::cold]] void Console::ReportAtLine(
    std::string_view file_name, std::string_view what,
    std::int64_t line_index) {
  WriteLine(UpperCase(file_name) + ": " + std::string(what) + " at line " +
            IntegerText(line_index));
  EndLine();
}

}  // namespace morla
