/*
 * Turns the BASIC programs of a tape image back into text listings. ListTape reads the image
 * whole, has it split into programs, settles a destination for each and creates files only once
 * those names have passed their checks; the notes on the listings come last. With //out=- the
 * first listing goes to `out`, and Messages then sends failures and notes to `err` alone.
 * HeaderSwitches tells which switches a later conversion needs for the same tape header, and what
 * no switch can give.
 */
#include "driver/list_tape.h"

#include <optional>
#include <string>
#include <vector>

#include "driver/files.h"
#include "format/tap.h"
#include "listing/list_program.h"
#include "listing/tape_programs.h"
#include "text/bytes.h"

namespace morla {
namespace {

constexpr std::string_view kToStandardOutput = "-";
constexpr std::string_view kListExtension = ".bas";
constexpr size_t kExtensionSize = 4;  // what the converter cuts off a name

// Where the messages of a run go: the console, or with the listing on the
// standard output, standard error alone.
class Messages {
 public:
  Messages(Console& console, ByteSink& err, bool quiet)
      : console_(console), err_(err), quiet_(quiet) {}

  // A failure: `what` and `name` on the console, `why` as a note.
  int Fail(std::string_view what, std::string_view name, std::string_view why) {
    // Quiet moves `what` into the note, as the console shows nothing: "morla: Bad tape: x.tap:
    // reason" replaces "Bad tape: x.tap" on the console and "morla: x.tap: reason" beside it.
    if (!quiet_) {
      console_.WriteLine(std::string(what) + std::string(name));
      console_.EndLine();
      console_.Flush();
    }
    Note(std::string(quiet_ ? std::string(what) + std::string(name) + ": "
                            : std::string(name) + ": ") +
         std::string(why));
    // The exit status, so that ListTape can end with `return messages.Fail(...)`.
    return 1;
  }
  void Note(std::string_view text) {
    console_.Flush();
    err_.Write(std::string(kNote) + std::string(text) + "\n");
  }

 private:
  Console& console_;
  ByteSink& err_;
  bool quiet_;
};

// The name without its extension: up to the last "." after the last "/".
std::string Stem(std::string_view name) {
  const size_t dot = name.rfind('.');
  const size_t slash = name.rfind('/');
  // A dot before the last slash belongs to a folder: "a.b/tape" stays whole, while "a.b/tape.tap"
  // gives "a.b/tape".
  if (dot == std::string_view::npos ||
      (slash != std::string_view::npos && dot < slash))
    return std::string(name);
  return std::string(name.substr(0, dot));
}

// `text` as one word of a shell command line.
std::string ShellWord(std::string_view text) {
  // An empty text is not plain: it needs the quoted form $'' to remain a word at all.
  bool plain = !text.empty();
  for (char c : text) {
    plain = plain && (IsAlnum(c) || c == '/' || c == '=' || c == '.' ||
                      c == '_' || c == '-' || c == '+' || c == ',');
  }
  if (plain) return std::string(text);
  std::string word = "$'";
  constexpr char kDigits[] = "0123456789abcdef";
  for (char c : text) {
    // Unsigned, since a byte from 0x80 up may be negative as a char and would then index kDigits
    // out of range.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && c != '\'' && c != '\\') {
      word += c;
    } else {
      // Two digits each time, so that a hex digit next in the text stays outside the escape: a
      // single quote and then "a" give \x27a.
      word += "\\x";
      word += kDigits[byte >> 4];
      word += kDigits[byte & 0xF];
    }
  }
  return word + "'";
}

// The tape name that converting `path` gives without //name=.
std::string DefaultName(std::string_view path) {
  // Folders stay in the name, as in the stem MAIN uses: "tapes/game.bas" gives "tapes/game". The
  // min keeps the subtraction from wrapping on a path shorter than four bytes, and the resize
  // below cuts a long name as well as padding a short one.
  std::string name(
      path.substr(0, path.size() - std::min(path.size(), kExtensionSize)));
  name.resize(kTapeNameSize, ' ');
  return name;
}

// What the converter needs besides the listing to write the same header.
std::string HeaderSwitches(const TapeProgram& p,
                           std::optional<std::string_view> path) {
  std::vector<std::string> switches;
  std::string cannot;
  // A listing on standard output has no path to derive a name from, so its name is always spelled
  // out.
  if (!path || DefaultName(*path) != p.name) {
    std::string_view name = p.name;
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    switches.push_back(ShellWord("//name=" + std::string(name)));
  }
  if (p.autostart == kNoAutostart) {
    switches.push_back("//autostart=none");
  } else if (p.autostart > kNoAutostart) {
    switches.push_back("//autostart=none");
    cannot = "; //autostart=none writes 32768 where the header holds " +
             std::to_string(p.autostart);
  } else if (p.autostart > 9999) {
    cannot =
        "; no switch gives its autostart line " + std::to_string(p.autostart);
  } else if (p.autostart != 0) {
    switches.push_back("//autostart=" + std::to_string(p.autostart));
  }
  std::string text;
  for (const std::string& s : switches) text += (text.empty() ? "" : " ") + s;
  text = text.empty() ? "the same header without //name= or //autostart="
                      : "the same header with " + text;
  return text + cannot;
}

std::string Count(size_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

}  // namespace

int ListTape(std::string_view file_argument, const Switches& switches,
             Console& console, ByteSink& out, ByteSink& err) {
  // Without //out= the optional is empty and compares unequal, so the console is used.
  const bool to_output = switches.out == kToStandardOutput;
  Messages messages(console, err, to_output);
  if (!to_output) {
    console.Write(kBanner);
    console.EndLine();
  }
  const std::string name(file_argument);
  if (std::optional<std::string> missing = SourceMissing(name))
    return messages.Fail("File not found: ", name, *missing);
  std::error_code read_error;
  const std::string image = ReadBytes(name, read_error);
  if (read_error) {
    return messages.Fail("Cannot read file: ", name, read_error.message());
  }
  if (image.empty()) return messages.Fail("File is empty: ", name, "no bytes");
  if (!to_output) {
    console.WriteLine(name);
    console.EndLine();
  }
  std::string error;
  const std::optional<TapeContents> tape = ReadTapePrograms(image, error);
  if (!tape) return messages.Fail("Bad tape: ", name, error);
  // Shown before the test for no programs, so that the reader's remarks are seen even when the run
  // then fails.
  for (const std::string& note : tape->notes) messages.Note(name + ": " + note);
  if (tape->programs.empty()) {
    return messages.Fail("No BASIC program: ", name,
                         "the tape holds no program header with its data");
  }

  // Every name is settled, and found free, before anything is written.
  const std::string stem = Stem(name);
  std::vector<std::optional<std::string>> paths;  // nullopt: standard output
  // Only the first program follows //out=. Three programs in game.tap go to game.bas, game-2.bas
  // and game-3.bas; with //out=- the second and third still go to those files.
  for (size_t i = 0; i < tape->programs.size(); ++i) {
    if (i == 0 && to_output) {
      paths.push_back(std::nullopt);
    } else if (i == 0 && switches.out) {
      paths.push_back(*switches.out);
    } else {
      paths.push_back(stem + (i == 0 ? "" : "-" + std::to_string(i + 1)) +
                      std::string(kListExtension));
    }
  }
  for (size_t i = 0; i < paths.size(); ++i) {
    const std::optional<std::string>& path = paths[i];
    for (size_t j = 0; path && j < i; ++j) {
      // Catches //out=game-2.bas given for a game.tap of two programs, where the second takes that
      // name by default. Names are compared as spelled.
      if (paths[j] == path) {
        return messages.Fail("Cannot write file: ", *path,
                             "programs " + std::to_string(j + 1) + " and " +
                                 std::to_string(i + 1) +
                                 " would both be listed there; choose "
                                 "another name with //out=PATH");
      }
    }
    if (path && Exists(*path)) {
      return messages.Fail(
          "File exists: ", *path,
          "a listing never replaces a file; move it away or choose another "
          "name with //out=PATH");
    }
  }

  std::vector<std::string> notes;
  for (size_t i = 0; i < tape->programs.size(); ++i) {
    const TapeProgram& program = tape->programs[i];
    const Listing listing =
        ListProgram(program.program, ListOptions{switches.utf8});
    const std::string where = paths[i] ? *paths[i] : "standard output";
    if (paths[i]) {
      // WriteNewFile opens with O_EXCL, so a file that appeared since the Exists check is refused,
      // not overwritten.
      if (const std::error_code e = WriteNewFile(*paths[i], listing.text))
        return messages.Fail("Cannot write file: ", *paths[i], e.message());
      if (!to_output) console.WriteLine(*paths[i]);
    } else {
      // Straight to the sink, because WriteLine would put a line break before the listing.
      out.Write(listing.text);
      out.Flush();
    }
    std::string note = where + ": program " + ShownName(program.name) + ", " +
                       Count(listing.lines, "line", "lines") + "; " +
                       HeaderSwitches(program, paths[i]);
    if (program.variables_length > 0) {
      note += "; a variables area of " +
              Count(program.variables_length, "byte", "bytes") +
              " is not carried";
    }
    if (!listing.rest.empty()) {
      note +=
          "; " + Count(listing.rest.size(), "byte", "bytes") +
          " after the last line record, carried by its last line, \\{end ...}";
    }
    if (listing.unchecked_lines > 0) {
      note += "; " + Count(listing.unchecked_lines, "line", "lines") +
              " not checked against the converter";
    }
    notes.push_back(note);
  }
  // After the console's last line, so that a terminal shows each note on a
  // line of its own.
  if (!to_output) console.EndLine();
  for (const std::string& note : notes) messages.Note(note);
  // Notes, even on lines not checked, leave the status at 0: the listings are written.
  return 0;
}

}  // namespace morla
