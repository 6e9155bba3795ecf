// Switches of our own: reserved arguments ("//" and a name, some with
// "=VALUE") that change how a run goes. Each is one row of a table with its
// name, whether it takes a value, what it sets and a line of help; nothing
// else knows the names, and the usage text of //help is built from the rows.
#ifndef MORLA_DRIVER_SWITCHES_H_
#define MORLA_DRIVER_SWITCHES_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace morla {

// What the switches of one command line ask for; the defaults are a run
// without any. When a switch is given twice, the last one counts.
struct Switches {
  bool open = true;       // hand the tape image on
  bool utf8 = false;      // read the source as UTF-8 (£, © and so on)
  bool escapes = false;   // read backslash escapes (\a, \{16} and so on)
  bool zmakebas = false;  // read the source as zmakebas 1.2 does (and escapes)
  std::optional<std::string> out;          // tape path, used as given
  std::optional<std::string> name;         // header name instead of the stem
  std::optional<std::uint16_t> autostart;  // header autostart field
  std::optional<std::string> autostart_label;  // or the line of this label
  std::optional<std::string> open_program;     // run instead of the opener
  bool help = false;                           // usage text, nothing converted
  bool version = false;                        // version, nothing converted
  bool check = true;    // warn about lines the Spectrum will refuse
  bool strict = false;  // and fail when there are any (without check, none)
  bool lint = false;    // check only: no tape written or opened
  bool list = false;    // tape to text: list the programs of a tape image
};

struct SwitchRule {
  std::string_view name;  // after the "//", before any "="
  bool takes_value;
  // Sets the switch from its value (empty for one that takes none); false
  // when the value is not one the switch accepts.
  bool (*apply)(Switches& switches, std::string_view value);
  // One line for the usage text. For a switch that takes a value, its first
  // word names the value ("PATH  write the tape image to PATH").
  std::string_view help;
};

std::span<const SwitchRule> SwitchRules();

enum class SwitchOutcome { kApplied, kUnknown, kBadValue };

// Applies one reserved argument (it begins with "//") to `switches`. A switch
// that takes a value and is given without "=" has a bad value; one that
// takes none and is given with "=" is not that switch.
SwitchOutcome ApplySwitch(std::string_view argument, Switches& switches);

// The switch list of the usage text, one line a row: "//name" (with
// "=VALUE" where it takes one) in a column before its help.
std::vector<std::string> SwitchHelpLines();

}  // namespace morla

#endif  // MORLA_DRIVER_SWITCHES_H_
