#include "driver/switches.h"

namespace morla {
namespace {

constexpr SwitchRule kSwitchRules[] = {
    {"noopen", false,
     [](Switches& s, std::string_view) {
       s.open = false;
       return true;
     },
     "convert only; do not hand the tape image to the opener"},
    {"nocheck", false,
     [](Switches& s, std::string_view) {
       s.check = false;
       return true;
     },
     "do not check the lines as the Spectrum will (no warnings; wins over "
     "//strict)"},
    {"strict", false,
     [](Switches& s, std::string_view) {
       s.strict = true;
       return true;
     },
     "fail with a syntax error, writing no tape, when the check warns"},
    {"utf8", false,
     [](Switches& s, std::string_view) {
       s.utf8 = true;
       return true;
     },
     "read the source as UTF-8: write £, ©, ↑ and the block graphics as the "
     "Spectrum's own characters"},
};

}  // namespace

std::span<const SwitchRule> SwitchRules() { return kSwitchRules; }

SwitchOutcome ApplySwitch(std::string_view argument, Switches& switches) {
  std::string_view rest = argument.substr(2);
  size_t equals = rest.find('=');
  std::string_view name = rest.substr(0, equals);
  for (const SwitchRule& rule : kSwitchRules) {
    if (name != rule.name) continue;
    // A switch without a value is only itself: "//noopen=1" is not it.
    if ((equals != std::string_view::npos) != rule.takes_value) break;
    std::string_view value =
        equals == std::string_view::npos ? "" : rest.substr(equals + 1);
    return rule.apply(switches, value) ? SwitchOutcome::kApplied
                                       : SwitchOutcome::kBadValue;
  }
  return SwitchOutcome::kUnknown;
}

}  // namespace morla
