#include "driver/driver.h"

#include <exception>
#include <initializer_list>
#include <string>
#include <vector>

#include "check/check.h"
#include "driver/files.h"
#include "driver/list_tape.h"
#include "driver/source_map.h"
#include "driver/tape.h"
#include "driver/warnings.h"
#include "format/line_record.h"
#include "text/bytes.h"
#include "text/utf8.h"
#include "tokeniser/compile.h"
#include "tokeniser/escapes.h"
#include "tokeniser/lexer.h"
#include "tokeniser/setlabels.h"
#include "tokeniser/zmakebas.h"

namespace morla {
namespace {

constexpr std::string_view kUsage = "Syntax: MORLA.EXE file[.bas] [/o]";
constexpr std::string_view kExtension = ".BAS";
constexpr std::string_view kReservedPrefix = "//";
constexpr std::string_view kVersion = MORLA_VERSION;
constexpr std::string_view kOpenerHint =
    "; choose a program with //open=PROGRAM (or MORLA_OPEN), or convert only "
    "with //noopen";

// The usage text of //help, around the switch list.
constexpr std::string_view kHelpHead[] = {
    "Usage: morla file[.bas] [options] [//switch ...]",
    "Converts a ZX Spectrum BASIC program in plain text into a .TAP tape",
    "image beside it and hands the image to the desktop's opener.",
    "  file                the source; \".bas\" is added unless it ends so",
    "  options             \"/o\" in it stores numbers in memory-saving forms",
    "Switches, anywhere among the arguments:",
};
constexpr std::string_view kHelpTail[] = {
    "MORLA_OPEN in the environment names the PROGRAM when //open= is absent.",
};

std::string ApplyExtensionRule(std::string_view argument) {
  std::string name(argument);
  size_t tail = argument.size() < kExtension.size()
                    ? 0
                    : argument.size() - kExtension.size();
  if (UpperCase(argument.substr(tail)) != kExtension) name += ".bas";
  return name;
}

// `parts` written to `err` as one piece.
void Say(ByteSink& err, std::initializer_list<std::string_view> parts) {
  std::string text;
  for (std::string_view part : parts) text += part;
  err.Write(text);
}

void Report(Console& console, std::string_view what, std::string_view name) {
  console.WriteLine(std::string(what) + std::string(name));
  console.EndLine();
}

// Checks the program and writes a warning to `err` for each finding; with
// //strict and a finding, the failure's message follows. Gives the number
// of findings.
size_t ReportFindings(Console& console, ByteSink& err,
                      std::string_view file_name, std::string_view program,
                      std::span<const LineOrigin> origins, SourceMap& map,
                      const Reading& reading, const Switches& switches,
                      bool cut_short = false) {
  const std::vector<Finding> findings = CheckProgram(
      program, WrittenNumbers(origins),
      Running{switches.autostart.value_or(kFirstLineAutostart),
              [origins, reading](size_t record, size_t body_offset) {
                return record < origins.size() &&
                       SpacedBefore(origins[record], body_offset, reading);
              },
              cut_short});
  if (findings.empty()) return 0;
  console.Flush();  // the name comes before its warnings on a terminal
  for (const Finding& finding : findings)
    WriteWarning(err, file_name, program, origins[finding.record], finding,
                 &map, switches.utf8, reading);
  if (switches.strict && !cut_short) {
    console.ReportAtLine(file_name, "Syntax error",
                         origins[findings.front().record].line_index);
  }
  return findings.size();
}

// A failure that stops the run at a line: its message on the console, then
// the same on `err` in the form of the warnings, at the line `line` as the
// stage that failed read it.
void ReportFailure(Console& console, ByteSink& err, std::string_view file_name,
                   const LineError& failure, std::string_view line,
                   SourceMap& map, bool utf8) {
  console.ReportAtLine(file_name, failure.text, failure.line_index);
  console.Flush();
  WriteError(err, file_name, failure, line, &map, utf8);
}

// The escapes of `text` decoded, with the text as the lexer reads it (see
// Reading); nullopt, with `failure` set, at an unknown escape, which is
// named as `map` finds it written.
struct Escaped {
  std::string bytes;
  std::string read;
};
std::optional<Escaped> DecodeRunEscapes(std::string_view text, SourceMap& map,
                                        std::optional<LineError>& failure) {
  DecodedEscapes decoded = DecodeEscapes(text);
  if (decoded.unknown.empty()) {
    std::string read = LiteralReading(decoded.bytes, decoded.LiteralOffsets());
    return Escaped{std::move(decoded.bytes), std::move(read)};
  }
  // The line that holds it, and where it stands there; an escape cut short
  // by the line's end is named up to there.
  const auto at = static_cast<size_t>(decoded.unknown.data() - text.data());
  std::int64_t line_index = 0;
  std::string_view line;
  ForEachLine(text, [&](std::string_view piece) {
    if (line.data() != nullptr) return;
    ++line_index;
    if (at <= static_cast<size_t>(piece.data() + piece.size() - text.data()))
      line = piece;
  });
  const size_t column = at - static_cast<size_t>(line.data() - text.data());
  const size_t end = std::min(column + decoded.unknown.size(), line.size());
  std::string named(line.substr(column, end - column));
  if (const std::optional<WrittenLine> written = map.Find(line_index, line)) {
    // Where //zmakebas joined lines, the one that holds the backslash.
    const bool joined = !written->line.empty();
    const std::string_view shown =
        joined ? map.Written(written->line[column]) : written->text;
    const size_t from = written->Column(column);
    const size_t to = joined && written->line[end] != written->line[column]
                          ? shown.size()
                          : written->Column(end);
    named = shown.substr(from, to - from);
  }
  failure = LineError{"Unknown escape " + named, line_index, column};
  return std::nullopt;
}

// The optimise flag: an options argument that is not blank and holds "/o".
bool Optimise(std::optional<std::string_view> options) {
  return options && !IsBlank(*options) && Contains(*options, "/o");
}

// How an options argument that looks like a mistyped switch ("/out=x.tap",
// "/noopen", "/O") was read, and what was likely meant.
std::string OptionsNote(std::string_view options) {
  std::string note =
      "options argument " + std::string(options) +
      (Optimise(options) ? " read as /o: numbers in memory-saving forms"
                         : " read as no option: it holds no /o (lower case)");
  note += "; switches begin with //";
  const std::string as_switch = "/" + std::string(options);
  Switches scratch;
  if (ApplySwitch(as_switch, scratch) != SwitchOutcome::kUnknown) {
    note += ", as in " + as_switch;
  }
  return note;
}

// Why a file that exists gave no text: the system's reason, or what it holds.
std::string EmptyReason(std::string_view text, std::error_code read_error) {
  if (read_error) return read_error.message();
  return text.empty() ? "no text" : "nothing but spaces, tabs and line ends";
}

void Banner(Console& console) {
  console.Write(kBanner);
  console.EndLine();
}

// A note that follows the console's output, flushed first so that a terminal
// shows the two in order; `lead` goes before it.
void Note(Console& console, ByteSink& err, std::string_view text,
          std::string_view lead = "") {
  console.Flush();
  Say(err, {lead, kNote, text, "\n"});
}

int ShowHelp(Console& console) {
  Banner(console);
  for (std::string_view line : kHelpHead) console.WriteLine(line);
  for (const std::string& line : SwitchHelpLines()) console.WriteLine(line);
  for (std::string_view line : kHelpTail) console.WriteLine(line);
  console.EndLine();
  return 0;
}

int ShowVersion(Console& console) {
  Banner(console);
  console.WriteLine("morla version " + std::string(kVersion));
  console.EndLine();
  return 0;
}

}  // namespace

int MAIN(std::optional<std::string_view> file_argument,
         std::optional<std::string_view> options, const Switches& given,
         Console& console, ByteSink& err, const Opener& opener) {
  Switches switches = given;  // with a label's line for //autostart=@
  Banner(console);
  if (!file_argument) {
    console.WriteLine(kUsage);
    // The usage line ends without a line break: the note starts a line.
    Note(console, err, "morla //help lists the switches", "\n");
    return 1;
  }
  const std::string file_name = ApplyExtensionRule(*file_argument);
  if (std::optional<std::string> missing = SourceMissing(file_name)) {
    Report(console, "File not found: ", file_name);
    Note(console, err, file_name + ": " + *missing);
    if (PrefixEqual(*file_argument, "-")) {
      Note(console, err, "switches begin with //, see morla //help");
    }
    return 1;
  }
  std::error_code read_error;
  std::string source = ReadSource(file_name, read_error);
  if (read_error == std::errc::file_too_large) {
    Report(console, "File too large: ", file_name);
    Note(console, err,
         file_name + ": reading stopped past " +
             std::to_string(kMostSourceBytes) +
             " bytes, far more than any Spectrum program's text");
    return 1;
  }
  if (IsBlank(source)) {
    Report(console, "File is empty: ", file_name);
    Note(console, err, file_name + ": " + EmptyReason(source, read_error));
    return 1;
  }
  console.WriteLine(file_name);
  console.EndLine();
  const bool optimise = Optimise(options);

  // The text as written stays for messages, which show its lines; each
  // reading stage that changes it gives a new text, and says so in `map`.
  SourceMap map(source);
  std::string mapped;
  std::string_view text = source;
  if (switches.utf8) {
    std::optional<LineError> failure;
    std::optional<std::string> spectrum = SpectrumFromUtf8(source, failure);
    if (!spectrum) {
      ReportFailure(console, err, file_name, *failure,
                    LineAt(source, failure->line_index), map, false);
      return 1;
    }
    // A text of ASCII alone (no character got shorter) reads as written:
    // no second copy of it is kept, and no stage maps its lines back.
    if (spectrum->size() != source.size()) {
      mapped = std::move(*spectrum);
      text = mapped;
      map.AddStage(Utf8Stage);
    }
  }
  // A listing's last line may carry the bytes after its last line record.
  std::string program_end;
  if (switches.escapes) {
    if (std::optional<ProgramEnd> end = SplitProgramEnd(text)) {
      text = end->before;
      program_end = std::move(end->bytes);
    }
  }
  // zmakebas's format in place of our labels; either gives the line of
  // //autostart=@LABEL.
  std::optional<ZmakebasSource> zmakebas;
  std::optional<std::string> resolved;
  std::optional<std::int64_t> label_line;
  if (switches.zmakebas) {
    std::optional<LineError> failure;
    zmakebas = ReadZmakebas(text, failure);
    if (!zmakebas) {
      ReportFailure(console, err, file_name, *failure,
                    LineAt(text, failure->line_index), map, switches.utf8);
      return 1;
    }
    if (switches.autostart_label)
      label_line = zmakebas->LabelNumber(switches.autostart_label->substr(1));
    text = zmakebas->text;
    std::string().swap(mapped);
    map.AddZmakebas(&*zmakebas);
  } else {
    if (switches.autostart_label)
      label_line = LabelNumber(text, *switches.autostart_label);
    // The text read as UTF-8, when it is all of it, is the run's own: it is
    // resolved where it lies, so that it is not held twice.
    if (!mapped.empty() && text.data() == mapped.data() &&
        text.size() == mapped.size()) {
      if (ResolveLabelsInPlace(mapped)) resolved = std::move(mapped);
    } else {
      resolved = ResolveLabels(text);
    }
    if (resolved) {
      std::string().swap(mapped);
      text = *resolved;
      map.AddLabels();
    }
  }
  if (switches.autostart_label) {
    const std::string as_given = "//autostart=" + *switches.autostart_label;
    if (!label_line || *label_line < 0 || *label_line > kLastEditorLine) {
      Report(console, "Bad switch: ", as_given);
      Note(console, err,
           as_given + (label_line
                           ? ": the label's line " + IntegerText(*label_line) +
                                 " is past 9999"
                           : ": the source defines no such label"));
      return 1;
    }
    switches.autostart = static_cast<std::uint16_t>(*label_line);
  }
  // Escapes last: an escaped "@" names no label.
  std::optional<Escaped> escaped;
  if ((switches.escapes || switches.zmakebas) &&
      text.find(kEscapeMark) != std::string_view::npos) {
    std::optional<LineError> failure;
    escaped = DecodeRunEscapes(text, map, failure);
    if (!escaped) {
      ReportFailure(console, err, file_name, *failure,
                    LineAt(text, failure->line_index), map, switches.utf8);
      return 1;
    }
    std::string().swap(mapped);
    resolved.reset();
    text = escaped->bytes;
    map.AddStage(EscapeStage);
  }
  const Reading reading{text, escaped ? std::string_view(escaped->read) : ""};
  // A compiled line, cut from the text as the line compiler cut it.
  auto compiled_line = [&](std::int64_t line_index) {
    const std::string_view cut = reading.read.empty() ? text : reading.read;
    const std::string_view line = LineAt(cut, line_index);
    return text.substr(static_cast<size_t>(line.data() - cut.data()),
                       line.size());
  };

  RunContext run;
  std::vector<LineOrigin> origins;
  std::optional<std::string> program = COMPILE(
      run, text, optimise, switches.check ? &origins : nullptr, reading.read);
  if (!program) {
    const LineError& failure = *run.failure;
    const std::string_view line = compiled_line(failure.line_index);
    // The warnings of the lines before come first, as they would have: the
    // lines up to the failing one compiled again, and checked as far as a
    // program cut short can be.
    RunContext before;
    std::vector<LineOrigin> before_origins;
    const auto before_size = static_cast<size_t>(line.data() - text.data());
    const std::optional<std::string> cut =
        switches.check
            ? COMPILE(before, text.substr(0, before_size), optimise,
                      &before_origins, reading.read.substr(0, before_size))
            : std::nullopt;
    if (cut && cut->size() <= kMaxProgramBytes) {
      ReportFindings(console, err, file_name, *cut, before_origins, map,
                     reading, switches, true);
    }
    ReportFailure(console, err, file_name, failure, line, map, switches.utf8);
    return 1;
  }
  if (program->size() + program_end.size() > kMaxProgramBytes) {
    Report(console, "Program too large: ", file_name);
    return 1;
  }
  const size_t findings =
      switches.check ? ReportFindings(console, err, file_name, *program,
                                      origins, map, reading, switches)
                     : 0;
  if (findings > 0 && switches.strict) return 1;
  if (switches.lint) return findings > 0 ? 1 : 0;
  *program += program_end;
  // After the extension rule the name always ends in a four-byte extension.
  const std::string stem = file_name.substr(0, file_name.size() - 4);
  const std::string tape_path = switches.out.value_or(stem + ".TAP");
  const TapeImage tape =
      BuildTapeImage(switches.name.value_or(stem), *program,
                     switches.autostart.value_or(kFirstLineAutostart));
  // A tape written over its own source (//out= naming it, or a link) would
  // lose the program.
  if (SameFile(tape_path, file_name)) {
    Report(console, "Cannot write file: ", tape_path);
    Note(console, err, tape_path + ": the source file itself");
    return 1;
  }
  if (const std::error_code error = ReplaceFile(tape_path, tape.Pieces())) {
    Report(console, "Cannot write file: ", tape_path);
    Note(console, err, tape_path + ": " + error.message());
    return 1;
  }
  if (switches.open) {
    console.Flush();  // the opener shares standard output
    if (std::optional<std::string> failure = opener(tape_path)) {
      // The run has still done its part: the tape is written.
      Note(console, err,
           tape_path + " was not opened: " + *failure +
               std::string(kOpenerHint));
    }
  }
  return 0;
}

int RunCommandLine(std::span<const std::string_view> args, ByteSink& out,
                   ByteSink& err, const Opener& opener) {
  std::vector<std::string_view> counted;
  Switches switches;
  std::optional<std::string_view> bad_switch;
  for (std::string_view arg : args) {
    if (!PrefixEqual(arg, kReservedPrefix)) {
      counted.push_back(arg);
      continue;
    }
    switch (ApplySwitch(arg, switches)) {
      case SwitchOutcome::kApplied:
        break;
      case SwitchOutcome::kUnknown:
        // Ignored, as every reserved argument was, but a typo is not silent.
        Say(err, {kNote, "unknown switch ", arg, " ignored\n"});
        break;
      case SwitchOutcome::kBadValue:
        if (!bad_switch) bad_switch = arg;
        break;
    }
  }
  for (size_t i = 2; i < counted.size(); ++i) {
    Say(err, {kNote, "argument ", counted[i], " ignored\n"});
  }
  auto argument = [&](size_t i) -> std::optional<std::string_view> {
    if (i < counted.size()) return counted[i];
    return std::nullopt;
  };
  Console console(out);
  int status = 1;
  if (bad_switch) {
    Banner(console);
    Report(console, "Bad switch: ", *bad_switch);
  } else if (switches.help) {
    status = ShowHelp(console);
  } else if (switches.version) {
    status = ShowVersion(console);
  } else if (switches.list && argument(0)) {
    status = ListTape(*argument(0), switches, console, out, err);
  } else {
    const Opener chosen =
        switches.open_program ? Opener([&](std::string_view path) {
          return RunOpener(*switches.open_program, path);
        })
                              : opener;
    const std::optional<std::string_view> options = argument(1);
    if (options && PrefixEqual(*options, "/") && *options != "/o") {
      Say(err, {kNote, OptionsNote(*options), "\n"});
    }
    status = MAIN(argument(0), argument(1), switches, console, err, chosen);
  }
  console.Flush();
  return status;
}

int RunCommandLine(std::span<const std::string_view> args, std::ostream& out,
                   std::ostream& err, const Opener& opener) {
  StreamSink out_sink(out);
  StreamSink err_sink(err);
  return RunCommandLine(args, out_sink, err_sink, opener);
}

int ERRORSYS(const std::function<int()>& run, ByteSink& err) {
  try {
    return run();
  } catch (const std::exception& e) {
    Say(err, {"morla: internal error: ", e.what(), "\n"});
  } catch (...) {
    err.Write("morla: internal error\n");
  }
  return 1;
}

int ERRORSYS(const std::function<int()>& run, std::ostream& err) {
  StreamSink err_sink(err);
  return ERRORSYS(run, err_sink);
}

}  // namespace morla
