// The line check walks the statement table the way the ROM's LINE-SCAN does
// in syntax mode, with SCANNING (scanning.cc) for expressions and variables.
// Names in comments (CHECK-END, PR-ITEM-1, ...) are the ROM routines each
// part follows.
#include "check/line_scan.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "check/scanning.h"
#include "check/syntax_tables.h"
#include "text/bytes.h"
#include "tokeniser/keywords.h"

namespace morla {
namespace {

using syntax::Routine;
using syntax::Type;

// SUBPPC counts statements in a signed byte: the 128th is refused.
constexpr int kMaxStatements = 127;

// What follows a statement once its operands are checked.
enum class Flow { kFault, kNext, kLineEnd, kAfterThen };

// The warning for a name that stands where a statement must begin, at `at`:
// Spectrum BASIC assigns only with LET, has no ELSE, and knows no other
// statement by a name.
std::string NameAsStatement(const RomCursor& cursor, size_t at) {
  constexpr size_t kLongestShown = 16;
  const std::uint8_t* p = cursor.Pointer(at);
  // The name's letters, digits and spaces, up to digits that carry a
  // hidden number: those were written as a number ("PRNT 5").
  std::string name;
  size_t digits_from = 0;
  for (; IsAlnum(*p) || *p == ' '; p = cursor.Step(p)) {
    if (*p != ' ') name += static_cast<char>(*p);
    if (!IsDigit(*p)) digits_from = name.size();
    if (IsDigit(*p) && p[1] == kHiddenNumberMarker) {
      name.resize(digits_from);
      break;
    }
  }
  // "ELSE x=1" reads as the name ELSEx.
  if (UpperCase(name).starts_with("ELSE"))
    return "Spectrum BASIC has no ELSE: give the other case an IF of its own";
  // An assignment: the name, maybe "$", maybe subscripts, then "=".
  std::string target = name;
  if (*p == '$') {
    target += '$';
    p = cursor.Step(p);
  }
  if (*p == '(') {
    target += "(...)";
    for (int depth = 0; *p != kEnter; p = cursor.Step(p)) {
      depth += *p == '(' ? 1 : *p == ')' ? -1 : 0;
      if (depth == 0) break;
    }
    if (*p == ')') p = cursor.Step(p);
  }
  while (*p == ' ') p = cursor.Step(p);
  if (*p == '=')
    return "Spectrum BASIC needs LET to assign a value: LET " + target + "=";
  if (name.size() > kLongestShown) name = name.substr(0, kLongestShown) + "...";
  return name + " is not a keyword, and a statement must begin with one";
}

class LineScanner {
 public:
  LineScanner(std::string_view body, std::string& room,
              std::vector<ScanOp>& ops, std::vector<Nest>& nests)
      : body_(body), s_(body, room, ops, nests) {}

  const Scanning& scanning() const { return s_; }
  // See LineChecker::text_to_scan.
  bool odd_text() const { return odd_text_ || s_.odd_text(); }

  // True when the ROM accepts the line.
  bool Run() {
    bool after_then = false;
    // STMT-L-1
    for (int statements = 1;; ++statements) {
      if (statements > kMaxStatements)
        return s_.Fail("more than 127 statements in one line");
      std::uint8_t c = s_.GetChar();
      if (c == kEnter) return true;
      if (c == ':') {
        s_.NextChar();
        after_then = false;
        continue;
      }
      statement_at_ = s_.pos();
      s_.NextChar();
      const syntax::Statement* statement = syntax::FindStatement(c);
      if (statement == nullptr) {
        if (IsAlpha(c))
          return s_.Fail(NameAsStatement(s_.cursor(), statement_at_));
        return s_.Fail(after_then ? "THEN must be followed by a statement"
                                  : "a statement must begin with a keyword");
      }
      if (c == syntax::kTokenDefFn && statements > 1) odd_text_ = true;
      after_then = false;
      switch (RunStatement(*statement)) {
        case Flow::kFault:
          return false;
        case Flow::kLineEnd:
          return true;
        case Flow::kAfterThen:
          after_then = true;
          continue;
        case Flow::kNext:
          break;
      }
      // STMT-NEXT: CHECK-END has seen ":" or the end of the line.
      if (s_.GetChar() == kEnter) return true;
      s_.NextChar();
    }
  }

 private:
  [[gnu::cold]] Flow FailFlow(std::string_view text) {
    s_.Fail(text);
    return Flow::kFault;
  }
  Flow Then(bool ok) { return ok ? Flow::kNext : Flow::kFault; }

  // CHECK-END
  bool CheckEnd() {
    return IsStatementEnd(s_.GetChar()) ||
           s_.Fail("expected \":\" or the end of the line here");
  }
  Flow End() { return Then(CheckEnd()); }

  // The parameter table's walk (SCAN-LOOP, SEPARATOR, the class routines).
  Flow RunStatement(const syntax::Statement& s) {
    After after = After::Byte(s.token);
    for (std::uint8_t p : s.params) {
      if (p >= 0x20) {
        if (s_.GetChar() != p)
          return FailFlow(after.Text() + " expects " + Name(p) + " here");
        s_.NextChar();
        after = After::Byte(p);
        continue;
      }
      switch (p) {
        case syntax::kNoOperand:
          return End();
        case syntax::kVariable:
          if (!s_.Class01(After::Byte(s.token))) return Flow::kFault;
          break;
        case syntax::kValue: {
          const bool numeric = s_.numeric();
          if (!s_.Scan()) return Flow::kFault;
          if (s_.numeric() != numeric) {
            std::string type =
                TypeName(numeric ? Type::kNumber : Type::kString);
            return FailFlow(type + " variable needs " + type + " expression");
          }
          return End();
        }
        case syntax::kOptionalNumber:
          if (!IsStatementEnd(s_.GetChar()) && !s_.ExpectNumber(after))
            return Flow::kFault;
          return End();
        case syntax::kLetter:
          if (!s_.Class04(After::Byte(s.token))) return Flow::kFault;
          break;
        case syntax::kRoutine:
          return RunRoutine(s);
        case syntax::kNumber:
          if (!s_.ExpectNumber(after)) return Flow::kFault;
          break;
        case syntax::kColour:
          if (!s_.ExpectNumber(after)) return Flow::kFault;
          return End();
        case syntax::kTwoNumbers:
          if (!s_.ExpectTwoNumbers(after)) return Flow::kFault;
          break;
        case syntax::kCoordinates:
          if (!ColourItems() || !s_.ExpectTwoNumbers(after))
            return Flow::kFault;
          break;
        case syntax::kString:
          if (!s_.ExpectString(after)) return Flow::kFault;
          break;
        case syntax::kTape:
          return Tape(s);
        default:
          return Flow::kFault;
      }
    }
    return Flow::kFault;  // every parameter list ends in a class that ends
  }

  Flow RunRoutine(const syntax::Statement& s) {
    switch (s.routine) {
      case Routine::kPrint:
        return Print2() ? End() : Flow::kFault;
      case Routine::kInput:
        return InputItems() ? End() : Flow::kFault;
      case Routine::kList:
        return List(s);
      case Routine::kRead:
        for (;;) {
          if (!s_.Class01(After::Byte(s.token))) return Flow::kFault;
          if (s_.GetChar() != ',') return End();
          s_.NextChar();
        }
      case Routine::kData:
        for (;;) {
          if (!s_.Scan()) return Flow::kFault;
          if (s_.GetChar() != ',') return End();
          s_.NextChar();
        }
      case Routine::kDim: {
        std::optional<Variable> v = s_.LookVars("DIM needs an array name");
        if (!v) return Flow::kFault;
        if (!v->subscripted)
          return FailFlow("DIM needs an array name and its sizes in brackets");
        // The sizes are checked as numeric subscripts, even for a string array.
        return s_.StkVar(v->c & 0xBF) ? End() : Flow::kFault;
      }
      case Routine::kRem:
        RemText();
        return Flow::kLineEnd;
      case Routine::kIf:
        return Flow::kAfterThen;
      case Routine::kFor:
        if (s_.GetChar() == syntax::kTokenStep) {
          s_.NextChar();
          if (!s_.ExpectNumber("STEP")) return Flow::kFault;
        }
        return End();
      case Routine::kDraw:
        if (s_.GetChar() == ',') {
          s_.NextChar();
          if (!s_.ExpectNumber("\",\"")) return Flow::kFault;
        }
        return End();
      case Routine::kCircle:
        if (s_.GetChar() != ',')
          return FailFlow("CIRCLE needs \",\" and a radius here");
        s_.NextChar();
        return s_.ExpectNumber("\",\"") ? End() : Flow::kFault;
      case Routine::kDefFn:
        return DefFn();
      case Routine::kNone:
        break;
    }
    return Flow::kFault;
  }

  // LIST and LLIST: an optional stream, then an optional number.
  Flow List(const syntax::Statement& s) {
    std::uint8_t a = s_.GetChar();
    if (a == '#') {
      s_.NextChar();
      if (!s_.ExpectNumber("\"#\"")) return Flow::kFault;
      a = s_.GetChar();
      if (a == ';' || a == ',') {
        s_.NextChar();
        if (!s_.ExpectNumber(After::Byte(a))) return Flow::kFault;
      }
    } else if (!IsStatementEnd(a) && !s_.ExpectNumber(After::Byte(s.token))) {
      return Flow::kFault;
    }
    return End();
  }

  // SAVE-ETC while checking: a name, then DATA, SCREEN$, CODE or LINE.
  Flow Tape(const syntax::Statement& s) {
    const std::string_view name = KeywordText(s.token);
    const bool save = s.token == syntax::kTokenSave,
               merge = s.token == syntax::kTokenMerge;
    if (!s_.ExpectString(name)) return Flow::kFault;
    std::uint8_t a = s_.GetChar();
    if (a == syntax::kTokenData || a == syntax::kTokenScreen ||
        a == syntax::kTokenCode) {
      if (merge) return FailFlow("MERGE takes a program only, not " + Name(a));
    }
    if (a == syntax::kTokenData) {
      s_.NextChar();
      std::optional<Variable> v = s_.LookVars("DATA needs an array name");
      if (!v) return Flow::kFault;
      if (!v->subscripted)
        return FailFlow("DATA needs an array name followed by \"()\"");
      if (s_.NextChar() != ')')
        return FailFlow("expected \")\": DATA takes the whole array");
      s_.NextChar();
      return End();
    }
    if (a == syntax::kTokenScreen) {
      s_.NextChar();
      return End();
    }
    if (a == syntax::kTokenCode) {
      a = s_.NextChar();
      if (IsStatementEnd(a)) {
        if (save)
          return FailFlow("SAVE ... CODE needs a start address and a length");
        return End();
      }
      if (!s_.ExpectNumber("CODE")) return Flow::kFault;
      if (s_.GetChar() == ',') {
        s_.NextChar();
        return s_.ExpectNumber("\",\"") ? End() : Flow::kFault;
      }
      if (save) return FailFlow("SAVE ... CODE needs \",\" and a length here");
      return End();
    }
    if (a == syntax::kTokenLine) {
      if (!save) return FailFlow("only SAVE takes LINE");
      s_.NextChar();
      return s_.ExpectNumber("LINE") ? End() : Flow::kFault;
    }
    return End();
  }

  // DEF FN while checking: letter, optional "$", "(", single-letter
  // parameters, ")", "=" and an expression of the function's type.
  Flow DefFn() {
    s_.set_numeric(true);
    std::uint8_t a = s_.GetChar();
    if (!IsAlpha(a))
      return FailFlow("DEF FN needs a single letter as the function's name");
    a = s_.NextChar();
    if (a == '$') {
      s_.set_numeric(false);
      a = s_.NextChar();
    }
    const bool numeric = s_.numeric();
    if (a != '(')
      return FailFlow("DEF FN needs \"(\" after the function's name");
    a = s_.NextChar();
    if (a != ')') {
      for (;;) {
        if (!IsAlpha(a))
          return FailFlow("a DEF FN parameter must be a single letter");
        a = s_.NextChar();
        if (a == '$') a = s_.NextChar();
        if (a != ',') break;
        a = s_.NextChar();
      }
      if (a != ')')
        return FailFlow("expected \",\" or \")\" after a DEF FN parameter");
    }
    if (s_.NextChar() != '=') return FailFlow("DEF FN expects \"=\" here");
    s_.NextChar();
    if (!s_.Scan()) return Flow::kFault;
    if (s_.numeric() != numeric) {
      return FailFlow(
          std::string("DEF FN ") + (numeric ? "f" : "f$") + " needs " +
          TypeName(numeric ? Type::kNumber : Type::kString) + " expression");
    }
    return End();
  }

  // PRINT-2: items and the separators ";", "," and "'".
  bool Print2() {
    if (IsPrintEnd(s_.GetChar())) return true;
    for (;;) {
      Position p = PrPosn1();
      if (p == Position::kEnd) return true;
      if (p == Position::kMore) continue;
      if (!PrItem1()) return false;
      p = PrPosn1();
      if (p == Position::kEnd) return true;
      if (p == Position::kNone) return true;
    }
  }
  static bool IsPrintEnd(std::uint8_t a) {
    return a == ')' || IsStatementEnd(a);
  }

  enum class Position { kNone, kMore, kEnd };
  // PR-POSN-1: one print separator; kEnd when the list ends after it.
  Position PrPosn1() {
    std::uint8_t a = s_.GetChar();
    if (a != ';' && a != ',' && a != '\'') return Position::kNone;
    return IsPrintEnd(s_.NextChar()) ? Position::kEnd : Position::kMore;
  }

  // PR-ITEM-1: AT, TAB, a colour item, a stream or an expression.
  bool PrItem1() {
    std::uint8_t a = s_.GetChar();
    if (a == syntax::kTokenAt) {
      s_.NextChar();
      return s_.ExpectTwoNumbers("AT");
    }
    if (a == syntax::kTokenTab) {
      s_.NextChar();
      return s_.ExpectNumber("TAB");
    }
    if (IsColour(a)) return ColourItem();
    if (a == '#') {
      s_.NextChar();
      return s_.ExpectNumber("\"#\"");
    }
    return s_.Scan();
  }

  // IN-ITEM-1: prompts in brackets, LINE and variables, print items.
  bool InputItems() {
    for (;;) {
      Position p = PrPosn1();
      while (p == Position::kMore) p = PrPosn1();
      if (p == Position::kEnd) return true;
      {
        std::uint8_t a = s_.GetChar();
        if (a == '(') {
          s_.NextChar();
          if (!Print2()) return false;
          if (s_.GetChar() != ')')
            return s_.Fail("expected \")\" after the INPUT prompt");
          s_.NextChar();
        } else if (a == syntax::kTokenLine) {
          s_.NextChar();
          if (!s_.Class01("INPUT LINE")) return false;
          if (s_.numeric())
            return s_.Fail("INPUT LINE needs a string variable");
        } else if (IsAlpha(a)) {
          if (!s_.Class01("INPUT")) return false;
        } else if (!PrItem1()) {
          return false;
        }
      }
      // IN-NEXT-2
      p = PrPosn1();
      if (p != Position::kMore) return true;
    }
  }

  static bool IsColour(std::uint8_t a) {
    return a >= syntax::kTokenInk && a <= syntax::kTokenOver;
  }
  // CO-TEMP-3 and CO-TEMP-4: a colour keyword and its number.
  bool ColourItem() {
    const After name = After::Byte(s_.GetChar());
    s_.NextChar();
    return s_.ExpectNumber(name);
  }
  // CO-TEMP-2: colour items before coordinates, each followed by ";" or ",".
  bool ColourItems() {
    while (IsColour(s_.GetChar())) {
      if (!ColourItem()) return false;
      std::uint8_t a = s_.GetChar();
      if (a != ';' && a != ',')
        return s_.Fail("expected \";\" or \",\" after the colour item");
      s_.NextChar();
    }
    return true;
  }

  // The text of a REM, as a look at the line's text reads it: every byte
  // after the token up to the first 0x0D. Keyword tokens stand in it as
  // anywhere else; only a byte from 0xC0 up followed by one from 0x80 to
  // 0xBF can begin a UTF-8 character.
  // The copy the check reads ends in 0x0D, so no bound is needed.
  void RemText() {
    for (const std::uint8_t* p = s_.cursor().Pointer(statement_at_ + 1);
         *p != kEnter; ++p) {
      if (*p >= 0xC0 && (p[1] & 0xC0) == 0x80) {
        odd_text_ = true;
        return;
      }
    }
  }

  std::string_view body_;
  Scanning s_;
  size_t statement_at_ = 0;  // the token of the statement being checked
  bool odd_text_ = false;
};

}  // namespace

std::string REMOVEFP(std::string_view body) {
  std::string room, bytes;
  const RomCursor cursor(body, room);
  size_t at = cursor.Start();
  for (; at < body.size() && body[at] != kEnter; at = cursor.Step(at))
    bytes += body[at];
  bytes += static_cast<char>(kEnter);
  return bytes;
}

std::optional<RomFault> LINESCAN(std::string_view body) {
  std::string room;
  std::vector<ScanOp> ops;
  std::vector<Nest> nests;
  LineScanner scanner(body, room, ops, nests);
  if (scanner.Run()) return std::nullopt;
  const ScanFault& fault = *scanner.scanning().fault();
  const RomCursor& cursor = scanner.scanning().cursor();
  return RomFault{fault.report, cursor.RomOffset(fault.at),
                  std::min(fault.at, body.size()), fault.text};
}

namespace {

// How a line's shape takes each byte outside strings.
enum ShapeClass : std::uint8_t {
  kKeep,      // as it stands
  kSpace,     // as it stands, but GET-CHAR passes over it
  kNoShape,   // a control byte: the line has no shape
  kLineEnd,   // the check stops here
  kHidden,    // a hidden number, left out
  kDigit,     // a run of digits, one byte
  kQuote,     // a string, one byte
  kRemToken,  // the rest is a REM's text
};
constexpr std::array<std::uint8_t, 256> kShapeClass = [] {
  std::array<std::uint8_t, 256> shape{};
  for (size_t c = 0; c < 0x20; ++c) shape[c] = kNoShape;
  shape[' '] = kSpace;
  shape[kEnter] = kLineEnd;
  shape[kHiddenNumberMarker] = kHidden;
  for (size_t c = '0'; c <= '9'; ++c) shape[c] = kDigit;
  shape['"'] = kQuote;
  shape[syntax::kTokenRem] = kRemToken;
  return shape;
}();
// The bytes a string may hold in a shape: S-QUOTE reads them all alike, and
// none of them is for the text scan.
constexpr std::array<bool, 256> kStringByte = [] {
  std::array<bool, 256> ok{};
  for (size_t c = 0; c < 0x80; ++c) ok[c] = true;
  ok[kEnter] = ok[kHiddenNumberMarker] = ok['"'] = false;
  return ok;
}();
// The shape's bytes for a run of digits and for a string: control bytes,
// which no shape holds as they stand.
constexpr std::uint8_t kDigitShape = 0x01, kStringShape = 0x02;
// An exponent from here up makes a number too big.
constexpr unsigned kFirstOverflowingExponent = 64;
// What may read a run of digits, by the shape's byte before it: DEC-TO-FP
// or a name (which read any digits alike), BIN, an exponent, or after a
// sign, an exponent if an "E" stands before the sign.
enum DigitReader : std::uint8_t {
  kDecimalReads,
  kBinReads,
  kExponentReads,
  kSignReads,
};
constexpr std::array<std::uint8_t, 256> kDigitReader = [] {
  std::array<std::uint8_t, 256> reader{};
  reader[syntax::kTokenBin] = kBinReads;
  reader['E'] = reader['e'] = kExponentReads;
  reader['+'] = reader['-'] = kSignReads;
  return reader;
}();
// Where keeping shapes stops: lines have so few shapes in common after
// this many that the shapes cost more than they save, or the kept shapes
// have this many states.
constexpr size_t kTrialLines = 1024, kMaxStates = 4096;
constexpr size_t kRow = 256, kWord = sizeof(std::uint64_t);
// A state's entry for a byte is a row (a multiple of kRow) plus what
// takes the byte: kToRow, the byte itself, and the row is the state's
// after it; or a code for a byte read otherwise, and the row is the state's
// after what it reads (kCodeNone: no shape goes on; a hidden number leaves
// the state as it is; a REM or the line's end ends a shape kept).
constexpr std::uint32_t kCodeNone = 0, kToRow = 1, kCodeHidden = 2,
                        kCodeBinDigits = 3, kCodeExponentDigits = 4,
                        kCodeString = 5, kCodeRem = 6, kCodeEnd = 7;
constexpr std::uint32_t kCodeBits = kRow - 1;

// Passes over the hidden number at `p`: the byte after it, or nullptr when
// it is cut short or another 0x0E follows it (the check reads that one as
// a byte).
const std::uint8_t* PassHidden(const std::uint8_t* p, const std::uint8_t* end) {
  p += kHiddenNumberSize;
  return p <= end && *p != kHiddenNumberMarker ? p : nullptr;
}

// What reads a run of digits after the first `k` bytes of a shape.
std::uint8_t ReaderAfter(const std::uint8_t* key, size_t k) {
  while (k > 0 && key[k - 1] == ' ') --k;
  const std::uint8_t reader =
      k > 0 ? kDigitReader[key[k - 1]] : std::uint8_t{kDecimalReads};
  if (reader != kSignReads) return reader;
  --k;
  while (k > 0 && key[k - 1] == ' ') --k;
  const bool after_mark =
      k > 0 && IsExponentMark(static_cast<char>(key[k - 1]));
  return after_mark ? kExponentReads : kDecimalReads;
}

// Whether the first `k` bytes of a shape end in a run of digits and spaces:
// digits or a hidden number there may go on the run.
bool AfterDigitsAndSpaces(const std::uint8_t* key, size_t k) {
  if (k == 0 || key[k - 1] != ' ') return false;
  while (k > 0 && key[k - 1] == ' ') --k;
  return k > 0 && key[k - 1] == kDigitShape;
}

// The byte after a run of digits that ends at `p`, or nullptr when digits
// may go on it after spaces (BIN's digits do).
const std::uint8_t* AfterRun(const std::uint8_t* p) {
  if (*p == ' ') {
    const std::uint8_t* after = p;
    while (*after == ' ') ++after;
    if (IsDigit(*after) || *after == kHiddenNumberMarker) return nullptr;
  }
  return p;
}

// Passes over the run of digits at `p` that BIN (kBase 2) or an exponent
// (kBase 10) reads: the byte after it, or nullptr when its value reaches
// kLimit.
template <unsigned kBase, unsigned kLimit>
const std::uint8_t* PassValue(const std::uint8_t* p, const std::uint8_t* end) {
  unsigned value = 0;
  do {
    const unsigned digit = *p - '0';
    if (digit >= kBase) return nullptr;
    value = value * kBase + digit;
    if (value >= kLimit) return nullptr;
    ++p;
    if (*p == kHiddenNumberMarker && !(p = PassHidden(p, end))) return nullptr;
  } while (IsDigit(*p));
  return AfterRun(p);
}

// PassValue for BIN's digits, at a byte a time while they are "0" and "1":
// the value fits while no more than 16 follow the first "1". A run that
// goes on after a hidden number, or holds another digit, is left to
// PassValue.
const std::uint8_t* PassBin(const std::uint8_t* p, const std::uint8_t* end) {
  constexpr std::ptrdiff_t kMostBits = 16;
  const std::uint8_t* q = p;
  while (*q == '0') ++q;
  const std::uint8_t* const first_one = q;
  while ((*q & 0xFE) == '0') ++q;  // "0" or "1"
  if (q - first_one > kMostBits) return nullptr;
  if (*q == kHiddenNumberMarker) {
    const std::uint8_t* after = PassHidden(q, end);
    if (after == nullptr) return nullptr;
    if (!IsDigit(*after)) return AfterRun(after);
  } else if (!IsDigit(*q)) {
    return AfterRun(q);
  }
  return PassValue<2, 0x10000>(p, end);
}

// Passes over the run of digits at `p`: the byte after it, or nullptr when
// its value is too big for `reader` (see PassValue and AfterRun).
const std::uint8_t* PassDigits(const std::uint8_t* p, const std::uint8_t* end,
                               std::uint8_t reader) {
  if (reader == kBinReads) return PassBin(p, end);
  if (reader == kExponentReads)
    return PassValue<10, kFirstOverflowingExponent>(p, end);
  do {
    ++p;
    if (*p == kHiddenNumberMarker && !(p = PassHidden(p, end))) return nullptr;
  } while (IsDigit(*p));
  return AfterRun(p);
}

// Passes over the string at `p` (S-QUOTE: two quotes stand for one): the
// byte after it, or nullptr when it holds a byte the text scan would look
// at or a hidden number.
const std::uint8_t* PassString(const std::uint8_t* p) {
  ++p;
  for (;;) {
    while (kStringByte[*p]) ++p;
    if (*p++ != '"') return nullptr;
    if (*p != '"') return *p != kHiddenNumberMarker ? p : nullptr;
    ++p;
  }
}

// Whether the text of the REM at `p` has a UTF-8 character, read as
// RemText reads it: every byte up to the first 0x0D, which stands at `end`
// or before.
bool RemHasUtf8(const std::uint8_t* p, const std::uint8_t* end) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u, kHighs = kOnes * 0x80;
  const std::uint8_t* r = p + 1;
  // Eight bytes at a time, seven of them with the byte after them, up to a
  // lead byte (0xC0 up) followed by a continuation byte (0x80 to 0xBF) or a
  // 0x0D; the bytes from there on are read one at a time.
  for (; end - r >= static_cast<std::ptrdiff_t>(kWord) - 1; r += kWord - 1) {
    std::uint64_t word;
    std::memcpy(&word, r, kWord);
    const std::uint64_t next = word >> 8;
    const std::uint64_t pair = word & (word << 1) & next & ~(next << 1);
    const std::uint64_t enter = word ^ (kOnes * kEnter);
    if (((pair | ((enter - kOnes) & ~enter)) & kHighs) != 0) break;
  }
  for (; *r != kEnter; ++r) {
    if (*r >= 0xC0 && (r[1] & 0xC0) == 0x80) return true;
  }
  return false;
}

}  // namespace

AcceptedShapes::AcceptedShapes() = default;
AcceptedShapes::~AcceptedShapes() = default;
void AcceptedShapes::Free::operator()(std::uint32_t* p) const { std::free(p); }

std::uint32_t AcceptedShapes::NewState(size_t prefix) {
  const auto* key = reinterpret_cast<const std::uint8_t*>(key_.data());
  // The room for all rows is taken once, zeroed (kCodeNone) as the system
  // gives it, and used only as they come.
  if (!next_) {
    next_.reset(static_cast<std::uint32_t*>(
        std::calloc(kMaxStates * kRow, sizeof(std::uint32_t))));
    if (!next_) throw std::bad_alloc();
  }
  const size_t at = rows_ * kRow;
  ++rows_;
  if (!AfterDigitsAndSpaces(key, prefix))
    next_[at + kHiddenNumberMarker] = kCodeHidden;
  return static_cast<std::uint32_t>(at);
}

bool AcceptedShapes::Missed() {
  ++missed_;
  if (asked_ >= kTrialLines && (asked_ - missed_) * 4 < asked_) worth_ = false;
  return false;
}

bool AcceptedShapes::Known(const std::uint8_t* line, size_t size) {
  ++asked_;
  // Before any shape is kept, the root is a row of kCodeNone.
  static constexpr std::uint32_t kNoShapes[kRow] = {};
  const std::uint32_t* const next = next_ ? next_.get() : kNoShapes;
  const std::uint8_t* p = line;
  const std::uint8_t* const end = line + size;
  if (*p == kHiddenNumberMarker && !(p = PassHidden(p, end))) return Missed();
  const std::uint32_t* row = next;
  for (;;) {
    // Four bytes a turn: the loop's own jump costs as much as a byte.
    std::uint32_t to;
    for (;;) {
      if (((to = row[*p]) & kCodeBits) != kToRow) break;
      row = next + to - kToRow;
      if (((to = row[*++p]) & kCodeBits) != kToRow) break;
      row = next + to - kToRow;
      if (((to = row[*++p]) & kCodeBits) != kToRow) break;
      row = next + to - kToRow;
      if (((to = row[*++p]) & kCodeBits) != kToRow) break;
      row = next + to - kToRow;
      ++p;
    }
    // Kept from the loop above: the compiler would take the code out of
    // every entry it reads there.
    asm("" : "+r"(to));
    if (to == kCodeHidden) {  // the most common by far
      if (!(p = PassHidden(p, end))) return Missed();
      continue;
    }
    const std::uint32_t code = to & kCodeBits;
    switch (code) {
      case kCodeBinDigits:
        if (!(p = PassBin(p, end))) return Missed();
        break;
      case kCodeExponentDigits:
        if (!(p = PassValue<10, kFirstOverflowingExponent>(p, end)))
          return Missed();
        break;
      case kCodeString:
        if (!(p = PassString(p))) return Missed();
        break;
      case kCodeRem:
        return !RemHasUtf8(p, end) || Missed();
      case kCodeEnd:
        return true;
      default:
        return Missed();
    }
    row = next + (to - code);
  }
}

void AcceptedShapes::Add(const std::uint8_t* line, size_t size) {
  // The shape is read and kept in one pass: a line found to have no shape
  // half way leaves states that end no shape, which Known passes through
  // to a miss. Each byte of the shape makes at most one state.
  if (rows_ + size + 1 > kMaxStates) return;
  if (rows_ == 0) NewState(0);
  if (key_.size() < size + 1) key_.resize(size + 1);
  auto* const key = reinterpret_cast<std::uint8_t*>(key_.data());
  const std::uint8_t* p = line;
  const std::uint8_t* const end = line + size;
  size_t k = 0;           // the shape's bytes so far, in key
  std::uint32_t row = 0;  // the state after them
  // The state after a byte of the shape, whose entry in the row before is
  // `first` (and the nine others of a digit run's, `digits`), made when it
  // is new; `code` tells what takes the byte.
  auto step = [&](std::uint32_t first, std::uint32_t code, bool digits) {
    if (next_[first] == kCodeNone) {
      const std::uint32_t to = NewState(k) + code;
      if (!digits) {
        next_[first] = to;
      } else {
        for (size_t d = 0; d < 10; ++d) next_[first + d] = to;
        // A run read as digits goes on in the state after it.
        if (code == kToRow) {
          for (size_t d = '0'; d <= '9'; ++d) next_[to - code + d] = to;
        }
      }
    }
    row = next_[first] - code;
  };
  if (*p == kHiddenNumberMarker && !(p = PassHidden(p, end))) return;
  for (;;) {
    const std::uint8_t c = *p;
    switch (kShapeClass[c]) {
      case kKeep:
      case kSpace:
        key[k++] = c;
        ++p;
        step(row + c, kToRow, false);
        continue;
      case kHidden:
        if (!(p = PassHidden(p, end))) return;
        continue;
      case kDigit: {
        const std::uint8_t reader = ReaderAfter(key, k);
        if (!(p = PassDigits(p, end, reader))) return;
        key[k++] = kDigitShape;
        step(row + '0',
             reader == kDecimalReads ? kToRow
             : reader == kBinReads   ? kCodeBinDigits
                                     : kCodeExponentDigits,
             true);
        continue;
      }
      case kQuote:
        if (!(p = PassString(p))) return;
        key[k++] = kStringShape;
        step(row + '"', kCodeString, false);
        continue;
      case kRemToken:  // a REM ends the shape
        if (!RemHasUtf8(p, end)) next_[row + c] = kCodeRem;
        return;
      case kLineEnd:
        if (k > 0) next_[row + kEnter] = kCodeEnd;  // the root ends none
        return;
      default:
        return;
    }
  }
}

LineChecker::LineChecker() = default;
LineChecker::~LineChecker() = default;

std::optional<size_t> LineChecker::CheckFurther(std::string_view body,
                                                std::string& text) {
  if (!shapes_.worth()) return Walk(body, text);
  // A body that ends in its 0x0D has been looked for where it is; any other
  // is read from a copy that ends in one.
  const bool in_place = !body.empty() && body.back() == kEnter;
  const size_t size = in_place ? body.size() - 1 : body.size();
  if (!in_place) {
    RomCursor::Copy(body, room_);
    if (shapes_.Known(reinterpret_cast<const std::uint8_t*>(room_.data()),
                      size)) {
      text_to_scan_ = false;
      return std::nullopt;
    }
  }
  std::optional<size_t> at = Walk(body, text);
  // The walk leaves the same copy in room_.
  if (!text_to_scan_) {
    shapes_.Add(reinterpret_cast<const std::uint8_t*>(in_place ? body.data()
                                                               : room_.data()),
                size);
  }
  return at;
}

// The statement routines are inlined into one function: on most lines the
// calls between them would cost more than their work.
[[gnu::flatten, gnu::noinline]] std::optional<size_t> LineChecker::Walk(
    std::string_view body, std::string& text) {
  LineScanner scanner(body, room_, ops_, nests_);
  const bool accepted = scanner.Run();
  text_to_scan_ = !accepted || scanner.odd_text();
  if (accepted) return std::nullopt;
  const ScanFault& fault = *scanner.scanning().fault();
  text = fault.text;
  return std::min(fault.at, body.size());
}

}  // namespace morla
