// Switches of our own: reserved arguments ("//" and a name, some with
// "=VALUE") that change how a run goes. Each is one row of a table with its
// name, whether it takes a value, what it sets and a line of help; nothing
// else knows the names.
#ifndef MORLA_DRIVER_SWITCHES_H_
#define MORLA_DRIVER_SWITCHES_H_

#include <span>
#include <string_view>

namespace morla {

// What the switches of one command line ask for; the defaults are a run
// without any.
struct Switches {
  bool open = true;     // hand the tape image to the opener
  bool utf8 = false;    // read the source as UTF-8 (£, © and so on)
  bool check = true;    // warn about lines the Spectrum will refuse
  bool strict = false;  // and fail when there are any (without check, none)
};

struct SwitchRule {
  std::string_view name;  // after the "//", before any "="
  bool takes_value;
  // Sets the switch from its value (empty for one that takes none); false
  // when the value is not one the switch accepts.
  bool (*apply)(Switches& switches, std::string_view value);
  std::string_view help;  // one line for the usage text
};

std::span<const SwitchRule> SwitchRules();

enum class SwitchOutcome { kApplied, kUnknown, kBadValue };

// Applies one reserved argument (it begins with "//") to `switches`.
SwitchOutcome ApplySwitch(std::string_view argument, Switches& switches);

}  // namespace morla

#endif  // MORLA_DRIVER_SWITCHES_H_
