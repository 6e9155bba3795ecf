/*
 * Turns one command line argument at a time into settings in a Switches object, and prints the
 * help from the same table. ApplySwitch splits the argument at its first "=", finds the rule with
 * that name and lets the rule's function store the value or refuse it. Since parsing and help both
 * walk kSwitchRules, a new row there serves both, and the help keeps the table's order.
 */
#include "driver/switches.h"

#include <algorithm>
#include <charconv>

#include "format/line_record.h"
#include "format/tap.h"
#include "text/bytes.h"

namespace morla {
namespace {

// A whole number of decimal digits alone, at most `largest`.
std::optional<std::uint16_t> ReadLineNumber(std::string_view text,
                                            std::uint16_t largest) {
  if (text.empty() || text.front() < '0' || text.front() > '9') {
    return std::nullopt;
  }
  unsigned value = 0;
  auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value);
  // The parse must use up the whole text: "12a" stops at the "a" and is refused, as is a number
  // too large for unsigned. Leading zeros pass, so "0010" gives 10.
  if (error != std::errc() || end != text.data() + text.size() ||
      value > largest) {
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

bool SetAutostart(Switches& s, std::string_view value) {
  // A label and a line number exclude each other: storing one clears the other, so the later of
  // two //autostart switches wins. A lone "@" is no label; it falls through to the number reader,
  // which refuses it.
  if (PrefixEqual(value, "@") && value.size() > 1) {
    s.autostart_label = value;
    s.autostart.reset();
    return true;
  }
  s.autostart_label.reset();
  // "none" is stored as the value kNoAutostart, which keeps it apart from an empty autostart,
  // where no line was given.
  std::optional<std::uint16_t> line =
      value == "none" ? kNoAutostart : ReadLineNumber(value, kLastEditorLine);
  if (!line) return false;
  s.autostart = line;
  return true;
}

// Each row holds the name without its slashes, whether a value must follow "=", the function that
// stores it, and the help. Where a value is taken, the first word of the help is its placeholder.
// The functions only record what was asked; they do not settle conflicts between switches.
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
     "check no lines and warn about none (wins over //strict)"},
    {"strict", false,
     [](Switches& s, std::string_view) {
       s.strict = true;
       return true;
     },
     "fail, writing no tape, when the check warns"},
    {"lint", false,
     [](Switches& s, std::string_view) {
       s.lint = true;
       return true;
     },
     "check only, writing and opening no tape; fail on a warning"},
    {"list", false,
     [](Switches& s, std::string_view) {
       s.list = true;
       return true;
     },
     "list the programs of a tape (.tap, .tzx) as text for //esc"},
    {"utf8", false,
     [](Switches& s, std::string_view) {
       s.utf8 = true;
       return true;
     },
     "read the source as UTF-8 (£, ©, ↑, block graphics, Ⓐ to Ⓤ)"},
    {"esc", false,
     [](Switches& s, std::string_view) {
       s.escapes = true;
       return true;
     },
     "read backslash escapes: \\a to \\u, \\*, \\{16}, \\:. and so on"},
    {"zmakebas", false,
     [](Switches& s, std::string_view) {
       s.zmakebas = true;
       return true;
     },
     "read a source written for zmakebas 1.2, escapes included"},
    {"out", true,
     [](Switches& s, std::string_view value) {
       s.out = value;
       // An empty path, as in "//out=", is reported as a bad value, though the field has been set
       // by then.
       return !value.empty();
     },
     "PATH  write the tape image to PATH, not beside the source"},
    {"name", true,
     [](Switches& s, std::string_view value) {
       s.name = value;
       return true;
     },
     "TEXT  the name on the tape (ten bytes) instead of the file's"},
    {"autostart", true, SetAutostart,
     "N  run from line N (0-9999) or label @N; none: do not run"},
    {"open", true,
     [](Switches& s, std::string_view value) {
       s.open_program = value;
       return !value.empty();
     },
     "PROGRAM  open the tape image with PROGRAM, not the desktop's opener"},
    {"help", false,
     [](Switches& s, std::string_view) {
       s.help = true;
       return true;
     },
     "show this text and convert nothing"},
    {"version", false,
     [](Switches& s, std::string_view) {
       s.version = true;
       return true;
     },
     "show the version of this build and convert nothing"},
};

// Where the help of each switch begins.
constexpr size_t kHelpColumn = 22;

}  // namespace

// The view stays valid for the whole run, as the table has static storage.
std::span<const SwitchRule> SwitchRules() { return kSwitchRules; }

SwitchOutcome ApplySwitch(std::string_view argument, Switches& switches) {
  // The argument must have at least two characters, its leading slashes, or substr throws. They
  // are skipped here without being looked at.
  std::string_view rest = argument.substr(2);
  size_t equals = rest.find('=');
  // With no "=" the position is npos and the name is all of the rest. Only the first "=" splits,
  // so "//out=a=b" gives the value "a=b".
  std::string_view name = rest.substr(0, equals);
  for (const SwitchRule& rule : kSwitchRules) {
    if (name != rule.name) continue;
    const bool has_value = equals != std::string_view::npos;
    // "//noopen=1" is not //noopen; "//out" is //out with its value missing.
    if (has_value && !rule.takes_value) break;
    if (!has_value && rule.takes_value) return SwitchOutcome::kBadValue;
    std::string_view value = has_value ? rest.substr(equals + 1) : "";
    return rule.apply(switches, value) ? SwitchOutcome::kApplied
                                       : SwitchOutcome::kBadValue;
  }
  return SwitchOutcome::kUnknown;
}

std::vector<std::string> SwitchHelpLines() {
  std::vector<std::string> lines;
  for (const SwitchRule& rule : kSwitchRules) {
    std::string line = "  //" + std::string(rule.name);
    std::string_view help = rule.help;
    if (rule.takes_value) {
      // Moves the placeholder from the help to the switch: "PATH  write..." under "out" becomes "
      // //out=PATH", followed by "write...". Both min calls keep the positions within the text
      // when no space or no further word is found.
      size_t space = std::min(help.find(' '), help.size());
      line += "=" + std::string(help.substr(0, space));
      help.remove_prefix(
          std::min(help.find_first_not_of(' ', space), help.size()));
    }
    // Pads to the help column but leaves at least two spaces: "  //out=PATH" has 12 characters and
    // grows to 22, while one of 21 would grow to 23.
    line.resize(std::max(line.size() + 2, kHelpColumn), ' ');
    lines.push_back(line + std::string(help));
  }
  return lines;
}

}  // namespace morla
