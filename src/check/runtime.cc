// One walk over every line record gathers what the program assigns, defines
// and sets up, and what each statement uses; faults that a line shows by
// itself (literal operands) are found on the way, the others once the whole
// program is known. Names follow the ROM's rules: letters in any case, a
// numeric array apart from the simple variable of its letter, a string and
// a string array of one letter the same name, DEF FN parameters local to
// their DEF FN.
#include "check/runtime.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>

#include "check/literals.h"
#include "check/reports.h"
#include "check/scanning.h"

namespace morla {
namespace {

constexpr std::uint16_t kNoAutostart = 32768;
constexpr std::uint32_t kTakenAddress =
    23659;  // DF_SZ, the lower screen's size

std::uint8_t Lower(std::uint8_t c) { return c | 0x20; }
int LetterIndex(std::uint8_t c) { return Lower(c) - 'a'; }

// What a name stands for; a string and a string array share one.
enum class Kind : std::uint8_t { kNumber, kArray, kString };

// A name in the program: given a value somewhere or not, and where it is
// used in the lines the ROM accepts. A power of two in size: the walk
// finds a letter's entry with a shift.
struct alignas(64) NameUse {
  bool assigned = false;
  size_t lines = 0;  // lines that use it
  size_t record = 0, at = 0;
  std::string_view body;  // of its first use
  size_t last_record = SIZE_MAX;
};

// A place in a line the ROM accepts, kept for a verdict at the end.
struct Mark {
  size_t record, at;
  std::string_view body;
};

struct FnDefinition {
  int count = 0;       // DEF FNs of this name
  bool known = false;  // its parameters read from an accepted line
  std::string params;  // 'n' or 's' for each parameter
};

struct FnCall {
  int key;
  Mark mark;
  std::vector<size_t> args;  // each argument's offset
  bool empty = false;        // "()"
  bool complete = false;     // its ")" was found
  size_t close = 0;          // where that ")" stands
};

struct NextUse {
  Mark mark;
  int letter;
};

struct ReadUse {
  Mark mark;
  bool string;
};

// A use inside a DEF FN body: it counts when the function is called.
struct BodyUse {
  Kind kind;
  std::string name;
  Mark mark;
  int function;
};

struct Dimension {
  int count = 0;         // DIMs of this array
  bool other = false;    // given a value otherwise too (LET a$, LOAD DATA)
  bool literal = false;  // the first DIM's sizes are all whole literals
  Subscripts bounds;     // the first DIM's
};

struct SubscriptUse {
  Kind kind;
  int letter;
  Mark mark;
  Subscripts subscripts;
};

enum class Mode : std::uint8_t {
  kPlain,  // names are used
  kLet,    // the next name is assigned
  kFor,
  kNext,      // the next name is NEXT's
  kDim,       // the next name is dimensioned
  kRead,      // items are variables to assign
  kInput,     // items that begin with a name are variables to assign
  kData,      // nothing is used until READ reads it
  kFnBody,    // names are the DEF FN's parameters or used when it is called
  kTapeData,  // the next name is the array that LOAD, SAVE or VERIFY takes
};

int FnKey(int letter, bool string) { return letter + (string ? 26 : 0); }

std::string FnName(int key) {
  std::string name(1, static_cast<char>('a' + key % 26));
  if (key >= 26) name += '$';
  return name;
}

// How the walk takes a byte.
enum ByteClass : std::uint8_t {
  kPass,     // an operator or anything else without a meaning of its own
  kLetter,   // a name begins
  kDigit,    // a number's text begins
  kQuote,    // a string literal
  kHidden,   // a hidden number without text (a DEF FN parameter's room)
  kKeyword,  // a token
  kPunct,    // ":" "(" ")" "," ";" "'" "#" "/"
  kEnd,      // the line's 0x0D
};
constexpr bool Letter(std::uint8_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
constexpr bool Digit(std::uint8_t c) { return c >= '0' && c <= '9'; }
constexpr std::array<ByteClass, 256> kClasses = [] {
  std::array<ByteClass, 256> classes{};
  for (int c = 0; c < 256; ++c) {
    const auto b = static_cast<std::uint8_t>(c);
    classes[b] = Letter(b)                  ? kLetter
                 : Digit(b) || b == '.'     ? kDigit
                 : b == '"'                 ? kQuote
                 : b == kHiddenNumberMarker ? kHidden
                 : b == kEnter              ? kEnd
                 : b >= 0xA5                ? kKeyword
                                            : kPass;
  }
  for (char c : {':', '(', ')', ',', ';', '\'', '#', '/'}) {
    classes[static_cast<std::uint8_t>(c)] = kPunct;
  }
  return classes;
}();
// What, right after a hidden number, begins a second number or an exponent.
constexpr std::array<bool, 256> kAfterNumber = [] {
  std::array<bool, 256> after{};
  for (char c : {'.', 'E', 'e'}) after[static_cast<std::uint8_t>(c)] = true;
  for (int c = '0'; c <= '9'; ++c) after[static_cast<size_t>(c)] = true;
  return after;
}();

// The bytes of a name after its first letter.
constexpr std::array<bool, 256> kNameBytes = [] {
  std::array<bool, 256> bytes{};
  for (int c = 0; c < 256; ++c) {
    const auto b = static_cast<std::uint8_t>(c);
    bytes[b] = Letter(b) || Digit(b);
  }
  return bytes;
}();
// Where the walk stands in a statement.
struct Statement {
  Mode mode = Mode::kPlain;
  std::uint8_t keyword = 0;
  bool item_start = false;  // READ, INPUT: an item begins here
  bool at_comma = false;    // INPUT: the next "," is AT's own
  bool stream = false;      // PRINT: a "#" stood before
  int depth = 0;
};
// How each statement starts the walk of its operands, by its first byte;
// `special` ones are looked at by BeginSpecial.
struct Start {
  Statement statement;
  bool special = true;
};
constexpr std::array<Start, 256> kStarts = [] {
  std::array<Start, 256> starts{};
  for (int t = 0; t < 256; ++t) {
    starts[static_cast<size_t>(t)].statement.keyword =
        static_cast<std::uint8_t>(t);
    if (t >= 0xA5) starts[static_cast<size_t>(t)].special = false;
  }
  auto set = [&starts](std::uint8_t t, Mode mode, bool items, bool special) {
    starts[t].statement.mode = mode;
    starts[t].statement.item_start = items;  // READ and INPUT: an item begins
    starts[t].special = special;
  };
  set(token::kLet, Mode::kLet, false, false);
  set(token::kFor, Mode::kFor, false, false);
  set(token::kNext, Mode::kNext, false, false);
  set(token::kDim, Mode::kDim, false, false);
  set(token::kRead, Mode::kRead, true, false);
  set(token::kInput, Mode::kInput, true, false);
  set(token::kData, Mode::kData, false, true);
  set(token::kDefFn, Mode::kFnBody, false, true);
  for (std::uint8_t t :
       {token::kRem, token::kReturn, token::kPoke, token::kPause, token::kBeep,
        token::kPlot, token::kDraw, token::kCircle, token::kBorder}) {
    starts[t].special = true;
  }
  return starts;
}();

// The keywords the walk looks at when they stand inside a statement.
constexpr std::array<bool, 256> kActions = [] {
  std::array<bool, 256> actions{};
  for (std::uint8_t t :
       {token::kThen, token::kTo, token::kFn, token::kGoSub, token::kMerge,
        token::kData, token::kCode, token::kUsr, token::kAt, token::kInk,
        token::kPaper, token::kFlash, token::kBright, token::kInverse,
        token::kOver, token::kChr, token::kSqr, token::kVal,
        token::kValString}) {
    actions[t] = true;
  }
  return actions;
}();

class Walker {
 public:
  explicit Walker(const Running& running) : running_(running) {}

  void Line(const LineRecord& line, size_t record, bool accepted);
  std::vector<Finding> Finish(std::string_view program,
                              std::uint16_t autostart);

 private:
  // At a statement's first byte; gives where the walk goes on.
  size_t Begin(size_t i);
  size_t BeginSpecial(size_t i);
  size_t DefFn(size_t i);
  size_t Keyword(size_t i);
  size_t FnCallAt(size_t i);
  size_t Name(size_t i);
  // The number whose text is [i, text_end) stands right before more
  // digits or an exponent; gives where the walk goes on.
  size_t NumbersApart(size_t i, size_t text_end);
  size_t String(size_t i);
  size_t Punctuation(std::uint8_t c, size_t i);
  // The types of the items of the DATA statement whose first item is at
  // `i` of `body`.
  void DataItems(std::string_view body, size_t i);

  bool Checked() const {
    return accepted_ && st_.mode != Mode::kData && st_.mode != Mode::kFnBody;
  }
  Mark Here(size_t at) const { return {record_, at, body_}; }
  void Add(size_t at, std::string text) {
    findings_.push_back({record_, at, std::move(text)});
  }
  void Add(const std::optional<LiteralFault>& fault) {
    if (fault) Add(fault->at, fault->text);
  }
  NameUse& Entry(Kind kind, std::string_view name) {
    if (name.size() == 1) {
      return letters_[static_cast<size_t>(kind) * 26 +
                      static_cast<size_t>(LetterIndex(ByteAt(name, 0)))];
    }
    return LongEntry(name);
  }
  NameUse& LongEntry(std::string_view name);
  void Use(Kind kind, std::string_view name, size_t at);
  // One more line uses the name; its first use is at `at`.
  void Count(NameUse& use, size_t at);
  void Assign(Kind kind, std::string_view name) {
    Entry(kind, name).assigned = true;
  }
  // Whether the token at `at` stands after white space in the source; true
  // where the source is not known.
  bool AfterWhiteSpace(size_t at) const {
    return !running_.spaced_before || running_.spaced_before(record_, at);
  }
  // The type of the expression at `at` of `body`: true for a number.
  std::optional<bool> NumericAt(std::string_view body, size_t at);

  void NameFindings(std::vector<Finding>& out);
  void FnFindings(std::vector<Finding>& out);
  void SubscriptFindings(std::vector<Finding>& out);

  const Running& running_;
  // The line being walked.
  std::string_view body_;
  const std::uint8_t* data_bytes_ = nullptr;  // body_, ending in 0x0D
  size_t last_ = 0;                           // where that 0x0D stands
  std::string ended_;  // a body that lacked its 0x0D, with one
  size_t record_ = 0;
  bool accepted_ = false;
  Statement st_;
  // The DEF FN whose body is walked: its key and its parameters, a bit per
  // letter.
  int function_ = -1;
  std::uint32_t number_params_ = 0, string_params_ = 0;

  // What the whole program holds.
  std::array<NameUse, 3 * 26> letters_;
  std::unordered_map<std::string, NameUse> long_names_;
  std::string key_;
  std::vector<BodyUse> body_uses_;
  std::array<FnDefinition, 52> definitions_;
  std::array<bool, 52> called_{};
  std::vector<FnCall> calls_;
  // The brackets of FN calls and subscripts that are open: whose they are,
  // the depth inside them, and where the argument or subscript being
  // walked starts (and whether it holds TO).
  struct Open {
    bool call;
    size_t index;  // in calls_ or subscripts_
    int depth;
    size_t start = 0;
    bool to = false;
  };
  std::vector<Open> open_;
  // A subscript of the use open at `open` ends at `end`.
  void EndSubscript(Open& open, size_t end);
  // At TO: a slice, where it stands in the subscripts of a use.
  void To() {
    if (!open_.empty() && open_.back().depth == st_.depth) {
      open_.back().to = true;
    }
  }
  std::uint32_t for_letters_ = 0;
  std::vector<NextUse> nexts_;
  bool gosub_ = false, merge_ = false;
  std::vector<Mark> returns_;
  std::vector<Mark> data_;  // each DATA statement's first item
  bool data_numbers_ = false, data_strings_ = false, data_other_ = false;
  std::vector<ReadUse> reads_;
  // Whether anything may change the lower screen's size (a POKE there or
  // anywhere unknown, machine code): PRINT AT 22 may then work.
  bool lower_screen_free_ = false;
  std::vector<Finding> lower_screen_rows_;
  std::array<Dimension, 2 * 26> dimensions_;  // numeric, then string arrays
  std::vector<SubscriptUse> subscripts_;
  std::vector<Finding> findings_;
  // The tape (see Line).
  std::optional<size_t> too_large_;
  bool any_line_ = false;
  std::uint32_t last_line_ = 0;
  size_t last_record_ = 0;
  // The expression scanner's room.
  std::string room_;
  std::vector<ScanOp> ops_;
  std::vector<Nest> nests_;
};

void Walker::Line(const LineRecord& line, size_t record, bool accepted) {
  // What the tape needs: the first record past what a 48K can LOAD, the
  // last line number and its record.
  if (!too_large_ &&
      line.offset + kRecordHeaderSize + line.body.size() > kMostLoadableBytes) {
    too_large_ = record;
  }
  if (line.number < kEndOfProgramLine) {
    if (!any_line_ || line.number > last_line_) last_line_ = line.number;
    any_line_ = true;
    last_record_ = record;
  }
  std::string_view body = line.body;
  // The walk reads up to the body's 0x0D; one is added where it is missing.
  if (body.empty() || ByteAt(body, body.size() - 1) != kEnter) {
    ended_.assign(body);
    ended_ += static_cast<char>(kEnter);
    body = ended_;
  }
  body_ = body;
  data_bytes_ = reinterpret_cast<const std::uint8_t*>(body.data());
  last_ = body.size() - 1;
  record_ = record;
  accepted_ = accepted;
  open_.clear();
  const std::uint8_t* const data = data_bytes_;
  size_t i = Begin(0);
  for (;;) {
    const std::uint8_t c = data[i];
    switch (kClasses[c]) {
      case kPass:
        ++i;
        break;
      case kLetter: {
        // The common case inline: a one-letter name used in a plain
        // statement, no subscripts.
        const bool string = data[i + 1] == '$';
        const size_t after = i + 1 + (string ? 1 : 0);
        if (st_.mode != Mode::kPlain || !accepted_ || kNameBytes[data[i + 1]] ||
            data[after] == '(') {
          i = Name(i);
          break;
        }
        NameUse& use = letters_[(string ? 2 * 26 : 0) +
                                static_cast<size_t>(LetterIndex(c))];
        if (use.last_record != record_) Count(use, i);
        i = after;
        break;
      }
      case kDigit: {
        // Two bytes a turn: the loop's own jump costs as much as a byte.
        // A byte of number text is not the 0x0D, so one more can be read.
        size_t text_end = i + 1;
        while (kNumberText[data[text_end]]) {
          if (!kNumberText[data[++text_end]]) break;
          ++text_end;
        }
        if (data[text_end] != kHiddenNumberMarker) {
          i = text_end;
          break;
        }
        const size_t end = text_end + kHiddenNumberSize;
        if (end >= last_) return;
        i = kAfterNumber[data[end]] ? NumbersApart(i, text_end) : end;
        break;
      }
      case kQuote:
        i = String(i);
        break;
      case kHidden:
        i += kHiddenNumberSize;
        if (i >= last_) return;
        break;
      case kKeyword:
        if (c == token::kTo && !st_.item_start) {
          // The common case inline: TO in FOR or in a slice.
          To();
          ++i;
          break;
        }
        i = kActions[c] || st_.item_start ? Keyword(i) : i + 1;
        break;
      case kPunct:
        i = Punctuation(c, i);
        break;
      case kEnd:
        return;
      default:
        __builtin_unreachable();  // the table holds no other class
    }
  }
}

size_t Walker::Punctuation(std::uint8_t c, size_t i) {
  switch (c) {
    case ':':
      return st_.depth <= 0 ? Begin(i + 1) : i + 1;
    case '(':
      ++st_.depth;
      return i + 1;
    case ')':
      if (!open_.empty() && open_.back().depth == st_.depth) {
        Open& open = open_.back();
        if (open.call) {
          calls_[open.index].complete = true;
          calls_[open.index].close = i;
        } else {
          EndSubscript(open, i);
          subscripts_[open.index].subscripts.complete = true;
        }
        open_.pop_back();
      }
      --st_.depth;
      return i + 1;
    case '#':
      st_.stream = true;
      return i + 1;
    case '/':
      if (Checked() && (kClasses[data_bytes_[i + 1]] == kDigit ||
                        data_bytes_[i + 1] == '(')) {
        Add(OperandFault(body_, i, room_, ops_, nests_));
      }
      return i + 1;
    default:
      break;
  }
  if (c == ',' && !open_.empty() && open_.back().depth == st_.depth) {
    Open& open = open_.back();
    if (open.call) {
      calls_[open.index].args.push_back(i + 1);
    } else {
      EndSubscript(open, i);
      open.start = i + 1;
    }
  }
  // ",", ";" and "'" between items.
  if (st_.depth != 0) return i + 1;
  if (st_.mode == Mode::kRead && c == ',') st_.item_start = true;
  if (st_.mode == Mode::kInput) {
    if (c == ',' && st_.at_comma) {
      st_.at_comma = false;
    } else {
      st_.item_start = true;
    }
  }
  return i + 1;
}

inline size_t Walker::Begin(size_t i) {
  const std::uint8_t keyword = data_bytes_[i];
  const Start& start = kStarts[keyword];
  st_ = start.statement;
  if (start.special) return BeginSpecial(i);
  return kActions[keyword] ? Keyword(i) : i + 1;
}

size_t Walker::BeginSpecial(size_t i) {
  const std::uint8_t keyword = data_bytes_[i];
  switch (keyword) {
    case token::kRem:
      return last_;
    case token::kDefFn:
      return DefFn(i);
    case token::kData:
      if (body_.data() == ended_.data()) {
        data_other_ = true;  // a copy: its items are not kept
      } else {
        data_.push_back(Here(i + 1));
      }
      return i + 1;
    case token::kReturn:
      if (accepted_) returns_.push_back(Here(i));
      return i + 1;
    case token::kPoke: {
      const std::optional<Literal> address = ReadWholeLiteral(body_, i + 1);
      if (!address || Rounded(address->value) == kTakenAddress) {
        lower_screen_free_ = true;
      }
      [[fallthrough]];
    }
    case token::kPause:
    case token::kBeep:
    case token::kPlot:
    case token::kDraw:
    case token::kCircle:
    case token::kBorder:
      if (accepted_) Add(ArgumentFault(body_, i, keyword));
      return i + 1;
    default:
      return i;  // no keyword: the ROM refuses the line
  }
}

// DEF FN, its name and parameters; the walk goes on in its body.
size_t Walker::DefFn(size_t i) {
  st_.mode = Mode::kFnBody;
  function_ = -1;
  number_params_ = string_params_ = 0;
  size_t j = i + 1;
  if (j >= body_.size() || !IsAlpha(ByteAt(body_, j))) return j;
  const int letter = LetterIndex(ByteAt(body_, j++));
  const bool string = j < body_.size() && body_[j] == '$';
  if (string) ++j;
  function_ = FnKey(letter, string);
  FnDefinition& definition = definitions_[static_cast<size_t>(function_)];
  ++definition.count;
  std::string params;
  bool known = accepted_ && j < body_.size() && body_[j] == '(';
  if (known) ++j;
  while (known) {
    while (j < body_.size() && ByteAt(body_, j) == kHiddenNumberMarker)
      j += kHiddenNumberSize;
    if (j >= body_.size()) {
      known = false;
      break;
    }
    const std::uint8_t c = ByteAt(body_, j);
    if (c == ')' && params.empty()) break;
    if (!IsAlpha(c)) {
      known = false;
      break;
    }
    const std::uint32_t bit = 1u << LetterIndex(c);
    ++j;
    if (j < body_.size() && body_[j] == '$') {
      ++j;
      string_params_ |= bit;
      params += 's';
    } else {
      number_params_ |= bit;
      params += 'n';
    }
    while (j < body_.size() && ByteAt(body_, j) == kHiddenNumberMarker)
      j += kHiddenNumberSize;
    if (j < body_.size() && body_[j] == ',') {
      ++j;
      continue;
    }
    if (j >= body_.size() || body_[j] != ')') known = false;
    break;
  }
  if (definition.count == 1) {
    definition.known = known;
    definition.params = params;
  } else if (!known || params != definition.params) {
    definition.known = false;
  }
  return j;
}

size_t Walker::Keyword(size_t i) {
  const std::uint8_t t = data_bytes_[i];
  if (st_.item_start && st_.depth == 0 && t != token::kLine) {
    // An INPUT or READ item that is no variable.
    st_.item_start = false;
    if (t == token::kAt) st_.at_comma = true;
  }
  switch (t) {
    case token::kThen:
      if (st_.depth <= 0) return Begin(i + 1);
      break;
    case token::kFn:
      return FnCallAt(i);
    case token::kTo:
      To();
      break;
    case token::kGoSub:
      gosub_ = true;
      break;
    case token::kMerge:
      merge_ = true;
      break;
    case token::kData:
      if (st_.keyword == token::kLoad || st_.keyword == token::kSave ||
          st_.keyword == token::kVerify || st_.keyword == token::kMerge) {
        st_.mode = Mode::kTapeData;
      }
      break;
    case token::kCode:
      if (st_.keyword == token::kLoad) lower_screen_free_ = true;
      break;
    case token::kUsr:
      if (i + 1 < body_.size() && body_[i + 1] != '"')
        lower_screen_free_ = true;
      break;
    case token::kAt:
      if (Checked() && st_.keyword == token::kPrint && !st_.stream) {
        if (std::optional<AtFault> fault = PrintAtFault(body_, i)) {
          if (fault->lower_screen) {
            lower_screen_rows_.push_back(
                {record_, fault->fault.at, std::move(fault->fault.text)});
          } else {
            Add(fault->fault.at, std::move(fault->fault.text));
          }
        }
      }
      break;
    case token::kInk:
    case token::kPaper:
    case token::kFlash:
    case token::kBright:
    case token::kInverse:
    case token::kOver:
      if (Checked()) Add(ArgumentFault(body_, i, t));
      break;
    case token::kChr:
    case token::kSqr:
    case token::kVal:
    case token::kValString:
      if (Checked()) Add(OperandFault(body_, i, room_, ops_, nests_));
      break;
    default:
      break;
  }
  return i + 1;
}

// FN and its name; the walk goes on at its "(".
size_t Walker::FnCallAt(size_t i) {
  size_t j = i + 1;
  if (j >= body_.size() || !IsAlpha(ByteAt(body_, j))) return j;
  const int letter = LetterIndex(ByteAt(body_, j++));
  const bool string = j < body_.size() && body_[j] == '$';
  if (string) ++j;
  const int key = FnKey(letter, string);
  called_[static_cast<size_t>(key)] = true;
  if (!Checked() || j >= body_.size() || body_[j] != '(') return j;
  // Its arguments are found as the walk passes them (Punctuation): the
  // brackets it opens are the next depth.
  calls_.push_back({key, Here(i), {}, data_bytes_[j + 1] == ')', false});
  if (!calls_.back().empty) calls_.back().args.push_back(j + 1);
  open_.push_back({true, calls_.size() - 1, st_.depth + 1});
  return j;
}

NameUse& Walker::LongEntry(std::string_view name) {
  key_.clear();
  for (char c : name)
    key_ += static_cast<char>(Lower(static_cast<std::uint8_t>(c)));
  return long_names_[key_];
}

void Walker::Use(Kind kind, std::string_view name, size_t at) {
  if (!accepted_) return;
  NameUse& use = Entry(kind, name);
  if (use.last_record != record_) Count(use, at);
}

void Walker::Count(NameUse& use, size_t at) {
  if (use.lines++ == 0) {
    use.record = record_;
    use.at = at;
    use.body = body_;
  }
  use.last_record = record_;
}

size_t Walker::Name(size_t i) {
  size_t j = i + 1;
  while (kNameBytes[data_bytes_[j]]) ++j;
  const std::string_view name = body_.substr(i, j - i);
  const bool string = data_bytes_[j] == '$';
  if (string) ++j;
  const bool subscripted = data_bytes_[j] == '(';
  const Kind kind = string                            ? Kind::kString
                    : subscripted && name.size() == 1 ? Kind::kArray
                                                      : Kind::kNumber;
  const int letter = LetterIndex(ByteAt(name, 0));
  const bool top = st_.depth == 0;
  bool assigns = false;
  switch (st_.mode) {
    case Mode::kData:
      return j;
    case Mode::kFnBody: {
      const std::uint32_t params = string ? string_params_ : number_params_;
      if (name.size() == 1 && (string || !subscripted) &&
          (params >> letter & 1) != 0) {
        return j;  // the DEF FN's own parameter
      }
      if (accepted_) {
        body_uses_.push_back({kind, std::string(name), Here(i), function_});
      }
      return j;
    }
    case Mode::kLet:
    case Mode::kFor:
      if (!top) break;
      assigns = !subscripted;
      if (st_.mode == Mode::kFor && name.size() == 1) {
        for_letters_ |= 1u << letter;
      }
      st_.mode = Mode::kPlain;
      break;
    case Mode::kNext:
      st_.mode = Mode::kPlain;
      if (accepted_ && !string) nexts_.push_back({Here(i), letter});
      return j;
    case Mode::kDim: {
      st_.mode = Mode::kPlain;
      Dimension& dim =
          dimensions_[static_cast<size_t>(letter + (string ? 26 : 0))];
      if (++dim.count == 1 && subscripted) {
        dim.bounds = ReadSubscripts(body_, j);
        dim.literal =
            !dim.bounds.slice && dim.bounds.complete &&
            dim.bounds.count <= Subscripts::kKept &&
            std::none_of(
                dim.bounds.values.begin(),
                dim.bounds.values.begin() +
                    static_cast<std::ptrdiff_t>(dim.bounds.kept()),
                [](std::int64_t v) { return v == Subscripts::kUnknown; });
      }
      Assign(string ? Kind::kString : Kind::kArray, name);
      return j;
    }
    case Mode::kRead:
    case Mode::kInput:
      if (!top || !st_.item_start) break;
      st_.item_start = false;
      assigns = !subscripted;
      if (st_.mode == Mode::kRead && accepted_) {
        reads_.push_back({Here(i), string});
      }
      break;
    case Mode::kTapeData:
      st_.mode = Mode::kPlain;
      if (st_.keyword == token::kLoad) {
        Assign(string ? Kind::kString : Kind::kArray, name);
        dimensions_[static_cast<size_t>(letter + (string ? 26 : 0))].other =
            true;
        return j;
      }
      if (st_.keyword != token::kSave) return j;
      break;
    default:
      break;
  }
  if (assigns) {
    Assign(kind, name);
    if (string) dimensions_[static_cast<size_t>(letter + 26)].other = true;
    return j;
  }
  Use(kind, name, i);
  if (subscripted && kind != Kind::kNumber && Checked()) {
    // Its subscripts are read as the walk passes them (Punctuation).
    subscripts_.push_back({kind, letter, Here(i), Subscripts{}});
    subscripts_.back().subscripts.complete = false;
    open_.push_back({false, subscripts_.size() - 1, st_.depth + 1, j + 1});
  }
  return j;
}

size_t Walker::NumbersApart(size_t i, size_t text_end) {
  // Digits right after a hidden form: the source had them apart. The
  // ROM's check takes the hidden forms out and reads one number; a running
  // Spectrum reads the first and stops at the second.
  const size_t second = text_end + kHiddenNumberSize;
  if (!accepted_ || !AfterWhiteSpace(second)) {
    return second;
  }
  size_t second_end = second;
  while (kNameBytes[data_bytes_[second_end]] ||
         data_bytes_[second_end] == '.') {
    ++second_end;
  }
  const std::string first(body_.substr(i, text_end - i));
  const std::string next(body_.substr(second, second_end - second));
  Add(second, "the numbers " + first + " and " + next +
                  " are written apart: the Spectrum reads " + first +
                  " alone, and this " + StopsWith('C') + " at " + next);
  // An exponent written apart reads as a name; it is this finding's.
  return IsDigit(data_bytes_[second]) ? second : second_end;
}

size_t Walker::String(size_t i) {
  const char* data = body_.data();
  bool warned = false;
  size_t q = i + 1;
  for (;;) {
    // Strings are short: a loop costs less than a call. The line's 0x0D
    // ends one left open.
    while (data[q] != '"' && q < last_) ++q;
    if (q == last_) return last_;  // not closed
    if (data[q + 1] != '"') break;
    // A quote doubled inside: one string with a quote, unless the source
    // had two strings apart.
    if (accepted_ && !warned && running_.spaced_before &&
        AfterWhiteSpace(q + 1)) {
      warned = true;
      Add(q + 1,
          "two strings are written apart: the Spectrum reads them "
          "as the one string " +
              std::string(body_.substr(i, SkipString(body_, i) - i)) +
              ", with a quote inside");
    }
    q += 2;
  }
  const size_t end = q + 1;
  if (data[end] == '(' && Checked()) Add(SliceFault(body_, i));
  return end;
}

void Walker::DataItems(std::string_view body, size_t i) {
  for (;;) {
    const std::uint8_t c = i < body.size() ? ByteAt(body, i) : kEnter;
    const size_t end = SkipExpression(body, i);
    if (c == '"' && SkipString(body, i) == end) {
      data_strings_ = true;
    } else if (std::optional<Literal> literal = ReadLiteral(body, i);
               literal && literal->end == end) {
      data_numbers_ = true;
    } else {
      data_other_ = true;
    }
    if (end >= body.size() || body[end] != ',') return;
    i = end + 1;
  }
}

void Walker::EndSubscript(Open& open, size_t end) {
  Subscripts& subs = subscripts_[open.index].subscripts;
  std::int64_t value = Subscripts::kUnknown;
  if (open.to) {
    subs.slice = true;
  } else if (std::optional<std::int64_t> v =
                 WholeBetween(body_, open.start, end);
             v && *v >= 0) {
    value = *v;
  }
  if (subs.count < Subscripts::kKept) {
    subs.values[subs.count] = value;
    subs.at[subs.count] = open.start;
  }
  ++subs.count;
  open.to = false;
}

std::optional<bool> Walker::NumericAt(std::string_view body, size_t at) {
  Scanning scan(body.substr(at), room_, ops_, nests_);
  if (!scan.Scan()) return std::nullopt;
  return scan.numeric();
}

// The name as the program writes it at `at`: letters and digits, and "$".
std::string NameText(std::string_view body, size_t at) {
  size_t end = at + 1;
  while (end < body.size() && IsAlnum(ByteAt(body, end))) ++end;
  if (end < body.size() && body[end] == '$') ++end;
  return std::string(body.substr(at, end - at));
}

void Walker::NameFindings(std::vector<Finding>& out) {
  // A use inside a DEF FN body counts once the function is called.
  for (const BodyUse& use : body_uses_) {
    if (use.function < 0 || !called_[static_cast<size_t>(use.function)]) {
      continue;
    }
    NameUse& entry = Entry(use.kind, use.name);
    if (entry.last_record == use.mark.record) continue;
    if (entry.lines++ == 0 || use.mark.record < entry.record) {
      entry.record = use.mark.record;
      entry.at = use.mark.at;
      entry.body = use.mark.body;
    }
    entry.last_record = use.mark.record;
  }
  auto report = [&](Kind kind, const NameUse& use) {
    if (use.assigned || use.lines == 0) return;
    const std::string name = NameText(use.body, use.at);
    std::string text;
    if (kind == Kind::kArray) {
      text =
          "the array " + name + "() is set up nowhere in the program (no DIM)";
    } else {
      text = name +
             " has a value nowhere in the program (no LET, INPUT, "
             "READ or " +
             (kind == Kind::kString ? "DIM" : "FOR") + " gives it one)";
    }
    text += ": this " + StopsWith('2');
    if (use.lines > 1) {
      text += " (used on " + std::to_string(use.lines - 1) + " more line" +
              (use.lines > 2 ? "s" : "") + ")";
    }
    if (name.size() == (kind == Kind::kString ? 2u : 1u)) {
      const int key =
          FnKey(LetterIndex(ByteAt(name, 0)), kind == Kind::kString);
      if (definitions_[static_cast<size_t>(key)].count > 0) {
        text += "; DEF FN " + FnName(key) + " defines a function: FN " +
                FnName(key) + "(" + (kind == Kind::kArray ? "..." : "") +
                ") was meant?";
      }
    }
    out.push_back({use.record, use.at, std::move(text)});
  };
  for (size_t k = 0; k < letters_.size(); ++k) {
    report(static_cast<Kind>(k / 26), letters_[k]);
  }
  for (const auto& [key, use] : long_names_) report(Kind::kNumber, use);
}

void Walker::FnFindings(std::vector<Finding>& out) {
  for (const FnCall& call : calls_) {
    const FnDefinition& definition =
        definitions_[static_cast<size_t>(call.key)];
    const std::string name = FnName(call.key);
    if (definition.count == 0) {
      const int other = (call.key + 26) % 52;
      std::string text = "no DEF FN " + name + " in the program";
      if (definitions_[static_cast<size_t>(other)].count > 0) {
        text += " (DEF FN " + FnName(other) + " is a " +
                (call.key >= 26 ? "numeric" : "string") + " function)";
      }
      out.push_back(
          {call.mark.record, call.mark.at, text + ": this " + StopsWith('P')});
      continue;
    }
    if (!definition.known || !call.complete) continue;
    const size_t takes = definition.params.size();
    auto count = [](size_t n) {
      return std::to_string(n) + (n == 1 ? " argument" : " arguments");
    };
    if (call.empty && takes > 0) {
      out.push_back({call.mark.record, call.mark.at,
                     "FN " + name + "() gives no argument where DEF FN " +
                         name + " takes " + std::to_string(takes) + ": this " +
                         StopsWith('C')});
      continue;
    }
    const size_t given = call.empty ? 0 : call.args.size();
    if (given != takes) {
      out.push_back({call.mark.record, call.mark.at,
                     "FN " + name + " gives " + count(given) +
                         " where DEF FN " + name + " takes " +
                         std::to_string(takes) + ": this " + StopsWith('Q')});
      continue;
    }
    for (size_t k = 0; k < given; ++k) {
      // A long argument is left alone: nested ones would cost more than a
      // walk each.
      const size_t end = k + 1 < given ? call.args[k + 1] - 1 : call.close;
      if (end - call.args[k] > kLookAhead) continue;
      const std::optional<bool> numeric =
          NumericAt(call.mark.body, call.args[k]);
      const bool wants_number = definition.params[k] == 'n';
      if (!numeric || *numeric == wants_number) continue;
      out.push_back({call.mark.record, call.args[k],
                     "argument " + std::to_string(k + 1) + " of FN " + name +
                         " is a " + (*numeric ? "number" : "string") +
                         " where DEF FN " + name + " takes a " +
                         (wants_number ? "number" : "string") + ": this " +
                         StopsWith('Q')});
      break;
    }
  }
}

void Walker::SubscriptFindings(std::vector<Finding>& out) {
  for (const SubscriptUse& use : subscripts_) {
    const bool string = use.kind == Kind::kString;
    const NameUse& entry =
        letters_[(string ? 2 * 26 : 26) + static_cast<size_t>(use.letter)];
    if (!entry.assigned) continue;  // the name's own finding says it
    // The name as written, only for a finding.
    auto name = [&use] { return NameText(use.mark.body, use.mark.at); };
    const Subscripts& subs = use.subscripts;
    const size_t* zero = nullptr;
    for (size_t k = 0; k < subs.kept(); ++k) {
      if (subs.values[k] == 0) {
        zero = &subs.at[k];
        break;
      }
    }
    if (zero != nullptr) {
      out.push_back({use.mark.record, *zero,
                     "subscript 0 of " + name() +
                         ": subscripts count from 1, and this " +
                         StopsWith('3')});
      continue;
    }
    const Dimension& dim =
        dimensions_[static_cast<size_t>(use.letter) + (string ? 26 : 0)];
    if (dim.count != 1 || dim.other || !dim.literal) continue;
    const Subscripts& bounds = dim.bounds;
    auto dimmed = [&] {
      std::string text = "DIM " + name() + "(";
      for (size_t k = 0; k < bounds.count; ++k) {
        text += (k > 0 ? "," : "") + std::to_string(bounds.values[k]);
      }
      return text + ")";
    };
    const size_t given = subs.count;
    if (subs.complete && ((!string && !subs.slice && given != bounds.count) ||
                          given > bounds.count)) {
      out.push_back({use.mark.record, use.mark.at,
                     name() + " is given " + std::to_string(given) +
                         (given == 1 ? " subscript" : " subscripts") +
                         " where " + dimmed() + " has " +
                         std::to_string(bounds.count) + ": this " +
                         StopsWith('3')});
      continue;
    }
    for (size_t k = 0; k < subs.kept(); ++k) {
      if (subs.values[k] == Subscripts::kUnknown ||
          subs.values[k] <= bounds.values[k]) {
        continue;
      }
      out.push_back({use.mark.record, subs.at[k],
                     "subscript " + std::to_string(subs.values[k]) + " of " +
                         name() + " is past the " +
                         std::to_string(bounds.values[k]) + " that " +
                         dimmed() + " gives: this " + StopsWith('3')});
      break;
    }
  }
}

std::vector<Finding> Walker::Finish(std::string_view program,
                                    std::uint16_t autostart) {
  std::vector<Finding> out = std::move(findings_);
  if (!lower_screen_free_) {
    out.insert(out.end(), lower_screen_rows_.begin(), lower_screen_rows_.end());
  }
  SubscriptFindings(out);
  if (!merge_) {
    NameFindings(out);
    FnFindings(out);
    for (const NextUse& next : nexts_) {
      if ((for_letters_ >> next.letter & 1) != 0) continue;
      const std::string name = NameText(next.mark.body, next.mark.at);
      const bool exists = letters_[static_cast<size_t>(next.letter)].assigned;
      out.push_back({next.mark.record, next.mark.at,
                     "NEXT " + name + " has no FOR " + name +
                         " anywhere in the program" +
                         (exists ? "" : ", and " + name + " no value either") +
                         ": this " + StopsWith(exists ? '1' : '2')});
    }
    if (!gosub_) {
      for (const Mark& mark : returns_) {
        out.push_back(
            {mark.record, mark.at,
             "RETURN in a program without GO SUB: this " + StopsWith('7')});
      }
    }
    // The DATA items are looked at until they rule out every finding about
    // the READs there are.
    bool number_reads = false, string_reads = false;
    for (const ReadUse& read : reads_) {
      (read.string ? string_reads : number_reads) = true;
    }
    for (const Mark& mark : data_) {
      if (data_other_ || ((!number_reads || data_numbers_) &&
                          (!string_reads || data_strings_))) {
        break;
      }
      DataItems(mark.body, mark.at);
    }
    for (const ReadUse& read : reads_) {
      auto name = [&read] { return NameText(read.mark.body, read.mark.at); };
      if (data_.empty()) {
        out.push_back({read.mark.record, read.mark.at,
                       "READ " + name() + " in a program without DATA: this " +
                           StopsWith('E')});
      } else if (!data_other_ &&
                 (read.string ? !data_strings_ && data_numbers_
                              : !data_numbers_ && data_strings_)) {
        out.push_back({read.mark.record, read.mark.at,
                       "READ " + name() + " takes a " +
                           (read.string ? "string" : "number") +
                           ", and every DATA item is a " +
                           (read.string ? "number" : "string") + ": this " +
                           StopsWith('C')});
      }
    }
  }
  // The tape: a program a 48K cannot LOAD, a start past the last line.
  if (too_large_) {
    out.push_back({*too_large_, 0,
                   "the program reaches " + std::to_string(program.size()) +
                       " bytes here, more than the " +
                       std::to_string(kMostLoadableBytes) +
                       " a 48K Spectrum can LOAD: LOAD \"\" " +
                       StopsWith('4')});
  }
  if (any_line_ && autostart < kNoAutostart && autostart > last_line_) {
    out.push_back({last_record_, 0,
                   "the tape starts the program at line " +
                       std::to_string(autostart) + ", past its last line " +
                       std::to_string(last_line_) +
                       ": nothing runs, and the Spectrum " + StopsWith('0')});
  }
  std::stable_sort(
      out.begin(), out.end(), [](const Finding& a, const Finding& b) {
        return a.record != b.record ? a.record < b.record
                                    : a.body_offset < b.body_offset;
      });
  return out;
}

}  // namespace

std::vector<Finding> RuntimeFindings(std::string_view program,
                                     std::span<const size_t> refused,
                                     const Running& running) {
  Walker walker(running);
  size_t record = 0, next_refused = 0;
  // `refused` rises, one entry a record at most: the next one not passed
  // yet is this record's or a later one's.
  ForEachRecord(program, [&](const LineRecord& line) {
    const bool accepted =
        next_refused == refused.size() || refused[next_refused] != record;
    if (!accepted) ++next_refused;
    walker.Line(line, record++, accepted);
  });
  return walker.Finish(program, running.autostart);
}

}  // namespace morla
