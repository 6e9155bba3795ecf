#include "driver/driver.h"

#include <exception>
#include <string>
#include <vector>

#include "check/check.h"
#include "driver/files.h"
#include "driver/tape.h"
#include "driver/warnings.h"
#include "text/bytes.h"
#include "text/utf8.h"
#include "tokeniser/compile.h"
#include "tokeniser/setlabels.h"

namespace morla {
namespace {

constexpr std::string_view kBanner = "MORLA 1.22";
constexpr std::string_view kUsage = "Syntax: MORLA.EXE file[.bas] [/o]";
constexpr std::string_view kExtension = ".BAS";
constexpr std::string_view kReservedPrefix = "//";

std::string ApplyExtensionRule(std::string_view argument) {
  std::string name(argument);
  size_t tail = argument.size() < kExtension.size()
                    ? 0
                    : argument.size() - kExtension.size();
  if (UpperCase(argument.substr(tail)) != kExtension) name += ".bas";
  return name;
}

void Report(Console& console, std::string_view what, std::string_view name) {
  console.WriteLine(std::string(what) + std::string(name));
  console.EndLine();
}

// Checks the program and writes a warning to `err` for each finding. False
// when //strict turns findings into a failure, after its message.
bool ReportFindings(Console& console, std::ostream& err,
                    std::string_view file_name, std::string_view program,
                    std::span<const LineOrigin> origins,
                    const Switches& switches) {
  const std::vector<Finding> findings = CheckProgram(program, origins);
  if (findings.empty()) return true;
  for (const Finding& finding : findings)
    err << RenderWarning(file_name, program, origins[finding.record], finding,
                         switches.utf8);
  if (!switches.strict) return true;
  console.WriteLine(UpperCase(file_name) + ": Syntax error at line " +
                    IntegerText(origins[findings.front().record].line_index));
  console.EndLine();
  return false;
}

}  // namespace

int MAIN(std::optional<std::string_view> file_argument,
         std::optional<std::string_view> options, const Switches& switches,
         Console& console, std::ostream& err, const Opener& opener) {
  console.Write(kBanner);
  console.EndLine();
  if (!file_argument) {
    console.WriteLine(kUsage);
    return 1;
  }
  const std::string file_name = ApplyExtensionRule(*file_argument);
  if (!SourceExists(file_name)) {
    Report(console, "File not found: ", file_name);
    return 1;
  }
  std::string source = ReadSource(file_name);
  if (IsBlank(source)) {
    Report(console, "File is empty: ", file_name);
    return 1;
  }
  console.WriteLine(file_name);
  console.EndLine();
  const bool optimise =
      options && !IsBlank(*options) && Contains(*options, "/o");

  if (switches.utf8) {
    std::optional<std::string> mapped =
        SpectrumFromUtf8(source, file_name, console);
    if (!mapped) return 1;
    source = std::move(*mapped);
  }

  RunContext run{console};
  std::string resolved = SETLABELS(source);
  std::string().swap(source);  // a large source need not be held twice
  std::vector<LineOrigin> origins;
  std::optional<std::string> program = COMPILE(
      run, file_name, resolved, optimise, switches.check ? &origins : nullptr);
  if (!program) return 1;
  if (program->size() > kMaxProgramBytes) {
    Report(console, "Program too large: ", file_name);
    return 1;
  }
  if (switches.check &&
      !ReportFindings(console, err, file_name, *program, origins, switches)) {
    return 1;
  }
  // After the extension rule the name always ends in a four-byte extension.
  const std::string stem = file_name.substr(0, file_name.size() - 4);
  const std::string tape_path = stem + ".TAP";
  if (!ReplaceFile(tape_path, BuildTapeImage(stem, *program))) {
    Report(console, "Cannot write file: ", tape_path);
    return 1;
  }
  if (switches.open) {
    console.Flush();  // the opener shares standard output
    opener(tape_path);
  }
  return 0;
}

int RealMain(std::span<const std::string_view> args, std::ostream& out,
             std::ostream& err, const Opener& opener) {
  std::vector<std::string_view> counted;
  Switches switches;
  for (std::string_view arg : args) {
    if (!PrefixEqual(arg, kReservedPrefix)) {
      counted.push_back(arg);
    } else {
      // An unknown reserved argument is ignored, as every reserved one was.
      ApplySwitch(arg, switches);
    }
  }
  auto argument = [&](size_t i) -> std::optional<std::string_view> {
    if (i < counted.size()) return counted[i];
    return std::nullopt;
  };
  Console console(out);
  int status = MAIN(argument(0), argument(1), switches, console, err, opener);
  console.Flush();
  return status;
}

int ERRORSYS(const std::function<int()>& run, std::ostream& err) {
  try {
    return run();
  } catch (const std::exception& e) {
    err << "morla: internal error: " << e.what() << '\n';
  } catch (...) {
    err << "morla: internal error\n";
  }
  return 1;
}

}  // namespace morla
