// The Spectrum's reports, as it shows them when a program stops: the code
// and its text. Warnings about running programs name the one they stop with.
#ifndef MORLA_CHECK_REPORTS_H_
#define MORLA_CHECK_REPORTS_H_

#include <string>
#include <string_view>

namespace morla {

// The report with code `code` ('0' to '9', 'A' to 'R'), as in
// "K Invalid colour"; empty for any other byte.
std::string_view ReportText(char code);

// `stops with "K Invalid colour"`: the end of most runtime warnings.
inline std::string StopsWith(char code) {
  return "stops with \"" + std::string(ReportText(code)) + "\"";
}

}  // namespace morla

#endif  // MORLA_CHECK_REPORTS_H_
