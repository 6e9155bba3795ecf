// The line check walks the syntax tables the way the ROM's LINE-SCAN does in
// syntax mode. Names in comments (SCANNING, STK-VAR, ...) are the ROM
// routines each part follows; positions move exactly as CH_ADD moves, so a
// fault lands where the ROM's marker would.
#include "check/line_scan.h"

#include <cstdint>
#include <utility>

#include "check/syntax_tables.h"
#include "tokeniser/keywords.h"

namespace morla {
namespace {

using syntax::Form;
using syntax::Routine;
using syntax::Type;

constexpr std::uint8_t kEnter = 0x0D, kHiddenNumber = 0x0E;
constexpr size_t kHiddenNumberSize = 6;  // 0x0E and five bytes
// SUBPPC counts statements in a signed byte: the 128th is refused.
constexpr int kMaxStatements = 127;
// STK-VAR counts subscripts in one byte while checking: 256 are refused.
constexpr int kMaxSubscripts = 256;
constexpr unsigned kMaxExponent = 127, kFirstOverflowingExponent = 64;

bool IsDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }
bool IsAlpha(std::uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsAlnum(std::uint8_t c) { return IsDigit(c) || IsAlpha(c); }
bool IsStatementEnd(std::uint8_t c) { return c == kEnter || c == ':'; }

// How a byte is named in a message: a keyword by its text, a character
// in quotes.
std::string Name(std::uint8_t byte) {
  if (const syntax::Statement* s = syntax::FindStatement(byte)) {
    return std::string(s->name);
  }
  if (byte >= 0xA5) {
    for (const Keyword& k : Keywords()) {
      if (k.byte == byte) return std::string(k.text);
    }
  }
  if (byte == kEnter) return "the end of the line";
  if (byte >= 0x20 && byte < 0x7F)
    return "\"" + std::string(1, static_cast<char>(byte)) + "\"";
  return "this byte";
}

std::string TypeName(Type t) {
  return t == Type::kNumber ? "a numeric" : "a string";
}

constexpr std::string_view kBracketAfterVariable = "(";

// One entry of SCANNING's operation stack. Priority 0 marks the bottom of
// one expression.
struct Op {
  std::uint8_t priority = 0;
  Type operand = Type::kAny;
  Type result = Type::kNumber;
  std::string_view name;
  bool binary = false;
};

// What follows a statement once its operands are checked.
enum class Flow { kFault, kNext, kLineEnd, kAfterThen };

struct Variable {
  std::uint8_t b;    // the B register: C before the type bits were settled
  std::uint8_t c;    // LOOK-VARS' C register while checking: 0x80 numeric
                     // array, 0xA0 long name, 0xC0 string, 0xE0 letter
  bool subscripted;  // STK-VAR follows: a string or array with "("
};

class Scanner {
 public:
  explicit Scanner(std::string_view line) : line_(line) {}

  std::optional<RomFault> Run() {
    bool after_then = false;
    // STMT-L-1
    for (int statements = 1;; ++statements) {
      if (statements > kMaxStatements) {
        Fail("more than 127 statements in one line");
        return fault_;
      }
      std::uint8_t c = GetChar();
      if (c == kEnter) return std::nullopt;
      if (c == ':') {
        NextChar();
        after_then = false;
        continue;
      }
      NextChar();
      const syntax::Statement* statement = syntax::FindStatement(c);
      if (statement == nullptr) {
        Fail(after_then ? "THEN must be followed by a statement"
                        : "a statement must begin with a keyword");
        return fault_;
      }
      after_then = false;
      switch (RunStatement(*statement)) {
        case Flow::kFault:
          return fault_;
        case Flow::kLineEnd:
          return std::nullopt;
        case Flow::kAfterThen:
          after_then = true;
          continue;
        case Flow::kNext:
          break;
      }
      // STMT-NEXT: CHECK-END has seen ":" or the end of the line.
      if (GetChar() == kEnter) return std::nullopt;
      NextChar();
    }
  }

 private:
  std::uint8_t At(size_t i) const {
    // Past the body the ROM meets the edit line's end marker.
    return i < line_.size() ? static_cast<std::uint8_t>(line_[i]) : 0x80;
  }
  // TEST-CHAR and SKIP-OVER: spaces and control bytes are passed over, the
  // colour controls with their parameters.
  size_t Skip(size_t i) const {
    for (;;) {
      std::uint8_t c = At(i);
      if (c >= 0x21 || c == kEnter) return i;
      i += (c >= 0x10 && c < 0x16) ? 2 : (c == 0x16 || c == 0x17) ? 3 : 1;
    }
  }
  std::uint8_t GetChar() {
    pos_ = Skip(pos_);
    return At(pos_);
  }
  std::uint8_t NextChar() {
    pos_ = Skip(pos_ + 1);
    return At(pos_);
  }
  std::uint8_t RawNext() { return At(++pos_); }  // CH-ADD+1

  bool Fail(std::string text, char report = 'C') {
    if (!fault_) fault_ = RomFault{report, pos_, std::move(text)};
    return false;
  }
  Flow FailFlow(std::string text) {
    Fail(std::move(text));
    return Flow::kFault;
  }
  Flow Then(bool ok) { return ok ? Flow::kNext : Flow::kFault; }

  // CHECK-END
  bool CheckEnd() {
    return IsStatementEnd(GetChar()) ||
           Fail("expected \":\" or the end of the line here");
  }
  Flow End() { return Then(CheckEnd()); }

  // The parameter table's walk (SCAN-LOOP, SEPARATOR, the class routines).
  Flow RunStatement(const syntax::Statement& s) {
    std::string after(s.name);
    for (std::uint8_t p : s.params) {
      if (p >= 0x20) {
        if (GetChar() != p)
          return FailFlow(after + " expects " + Name(p) + " here");
        NextChar();
        after = Name(p);
        continue;
      }
      GetChar();
      switch (p) {
        case syntax::kNoOperand:
          return End();
        case syntax::kVariable:
          if (!Class01(s.name)) return Flow::kFault;
          break;
        case syntax::kValue: {
          bool numeric = numeric_;
          if (!Scan()) return Flow::kFault;
          if (numeric_ != numeric) {
            return FailFlow(std::string(numeric ? "a numeric" : "a string") +
                            " variable needs " +
                            TypeName(numeric ? Type::kNumber : Type::kString) +
                            " expression");
          }
          return End();
        }
        case syntax::kOptionalNumber:
          if (!IsStatementEnd(GetChar()) && !ExpectNumber(after))
            return Flow::kFault;
          return End();
        case syntax::kLetter:
          if (!Class04(s.name)) return Flow::kFault;
          break;
        case syntax::kRoutine:
          return RunRoutine(s);
        case syntax::kNumber:
          if (!ExpectNumber(after)) return Flow::kFault;
          break;
        case syntax::kColour:
          if (!ExpectNumber(after)) return Flow::kFault;
          return End();
        case syntax::kTwoNumbers:
          if (!ExpectTwoNumbers(after)) return Flow::kFault;
          break;
        case syntax::kCoordinates:
          if (!ColourItems() || !ExpectTwoNumbers(after)) return Flow::kFault;
          break;
        case syntax::kString:
          if (!ExpectString(after)) return Flow::kFault;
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
          if (!Class01(s.name)) return Flow::kFault;
          if (GetChar() != ',') return End();
          NextChar();
        }
      case Routine::kData:
        for (;;) {
          if (!Scan()) return Flow::kFault;
          if (GetChar() != ',') return End();
          NextChar();
        }
      case Routine::kDim: {
        std::optional<Variable> v = LookVars("DIM needs an array name");
        if (!v) return Flow::kFault;
        if (!v->subscripted)
          return FailFlow("DIM needs an array name and its sizes in brackets");
        // The sizes are checked as numeric subscripts, even for a string array.
        return StkVar(v->c & 0xBF) ? End() : Flow::kFault;
      }
      case Routine::kRem:
        return Flow::kLineEnd;
      case Routine::kIf:
        return Flow::kAfterThen;
      case Routine::kFor:
        if (GetChar() == syntax::kTokenStep) {
          NextChar();
          if (!ExpectNumber("STEP")) return Flow::kFault;
        }
        return End();
      case Routine::kDraw:
        if (GetChar() == ',') {
          NextChar();
          if (!ExpectNumber("\",\"")) return Flow::kFault;
        }
        return End();
      case Routine::kCircle:
        if (GetChar() != ',')
          return FailFlow("CIRCLE needs \",\" and a radius here");
        NextChar();
        return ExpectNumber("\",\"") ? End() : Flow::kFault;
      case Routine::kDefFn:
        return DefFn();
      case Routine::kNone:
        break;
    }
    return Flow::kFault;
  }

  // LIST and LLIST: an optional stream, then an optional number.
  Flow List(const syntax::Statement& s) {
    std::uint8_t a = GetChar();
    if (a == '#') {
      NextChar();
      if (!ExpectNumber("\"#\"")) return Flow::kFault;
      a = GetChar();
      if (a == ';' || a == ',') {
        NextChar();
        if (!ExpectNumber(Name(a))) return Flow::kFault;
      }
    } else if (!IsStatementEnd(a) && !ExpectNumber(s.name)) {
      return Flow::kFault;
    }
    return End();
  }

  // SAVE-ETC while checking: a name, then DATA, SCREEN$, CODE or LINE.
  Flow Tape(const syntax::Statement& s) {
    const bool save = s.name == "SAVE", merge = s.name == "MERGE";
    if (!ExpectString(s.name)) return Flow::kFault;
    std::uint8_t a = GetChar();
    std::string form = Name(a);
    if (a == syntax::kTokenData || a == syntax::kTokenScreen ||
        a == syntax::kTokenCode) {
      if (merge) return FailFlow("MERGE takes a program only, not " + form);
    }
    if (a == syntax::kTokenData) {
      NextChar();
      std::optional<Variable> v = LookVars("DATA needs an array name");
      if (!v) return Flow::kFault;
      if (!v->subscripted)
        return FailFlow("DATA needs an array name followed by \"()\"");
      if (NextChar() != ')')
        return FailFlow("expected \")\": DATA takes the whole array");
      NextChar();
      return End();
    }
    if (a == syntax::kTokenScreen) {
      NextChar();
      return End();
    }
    if (a == syntax::kTokenCode) {
      a = NextChar();
      if (IsStatementEnd(a)) {
        if (save)
          return FailFlow("SAVE ... CODE needs a start address and a length");
        return End();
      }
      if (!ExpectNumber("CODE")) return Flow::kFault;
      if (GetChar() == ',') {
        NextChar();
        return ExpectNumber("\",\"") ? End() : Flow::kFault;
      }
      if (save) return FailFlow("SAVE ... CODE needs \",\" and a length here");
      return End();
    }
    if (a == syntax::kTokenLine) {
      if (!save) return FailFlow("only SAVE takes LINE");
      NextChar();
      return ExpectNumber("LINE") ? End() : Flow::kFault;
    }
    return End();
  }

  // DEF FN while checking: letter, optional "$", "(", single-letter
  // parameters, ")", "=" and an expression of the function's type.
  Flow DefFn() {
    numeric_ = true;
    std::uint8_t a = GetChar();
    if (!IsAlpha(a))
      return FailFlow("DEF FN needs a single letter as the function's name");
    a = NextChar();
    if (a == '$') {
      numeric_ = false;
      a = NextChar();
    }
    const bool numeric = numeric_;
    if (a != '(')
      return FailFlow("DEF FN needs \"(\" after the function's name");
    a = NextChar();
    if (a != ')') {
      for (;;) {
        if (!IsAlpha(a))
          return FailFlow("a DEF FN parameter must be a single letter");
        a = NextChar();
        if (a == '$') a = NextChar();
        if (a != ',') break;
        a = NextChar();
      }
      if (a != ')')
        return FailFlow("expected \",\" or \")\" after a DEF FN parameter");
    }
    if (NextChar() != '=') return FailFlow("DEF FN expects \"=\" here");
    NextChar();
    if (!Scan()) return Flow::kFault;
    if (numeric_ != numeric) {
      return FailFlow(
          std::string("DEF FN ") + (numeric ? "f" : "f$") + " needs " +
          TypeName(numeric ? Type::kNumber : Type::kString) + " expression");
    }
    return End();
  }

  // PRINT-2: items and the separators ";", "," and "'".
  bool Print2() {
    if (IsPrintEnd(GetChar())) return true;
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
    std::uint8_t a = GetChar();
    if (a != ';' && a != ',' && a != '\'') return Position::kNone;
    return IsPrintEnd(NextChar()) ? Position::kEnd : Position::kMore;
  }

  // PR-ITEM-1: AT, TAB, a colour item, a stream or an expression.
  bool PrItem1() {
    std::uint8_t a = GetChar();
    if (a == syntax::kTokenAt) {
      NextChar();
      return ExpectTwoNumbers("AT");
    }
    if (a == syntax::kTokenTab) {
      NextChar();
      return ExpectNumber("TAB");
    }
    if (IsColour(a)) return ColourItem();
    if (a == '#') {
      NextChar();
      return ExpectNumber("\"#\"");
    }
    return Scan();
  }

  // IN-ITEM-1: prompts in brackets, LINE and variables, print items.
  bool InputItems() {
    for (;;) {
      Position p = PrPosn1();
      while (p == Position::kMore) p = PrPosn1();
      if (p == Position::kEnd) return true;
      {
        std::uint8_t a = GetChar();
        if (a == '(') {
          NextChar();
          if (!Print2()) return false;
          if (GetChar() != ')')
            return Fail("expected \")\" after the INPUT prompt");
          NextChar();
        } else if (a == syntax::kTokenLine) {
          NextChar();
          if (!Class01("INPUT LINE")) return false;
          if (numeric_) return Fail("INPUT LINE needs a string variable");
        } else if (IsAlpha(a)) {
          if (!Class01("INPUT")) return false;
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
    std::string name = Name(GetChar());
    NextChar();
    return ExpectNumber(name);
  }
  // CO-TEMP-2: colour items before coordinates, each followed by ";" or ",".
  bool ColourItems() {
    while (IsColour(GetChar())) {
      if (!ColourItem()) return false;
      std::uint8_t a = GetChar();
      if (a != ';' && a != ',')
        return Fail("expected \";\" or \",\" after the colour item");
      NextChar();
    }
    return true;
  }

  bool ExpectNumber(std::string_view after) {
    if (!Scan()) return false;
    return numeric_ ||
           Fail("expected a numeric expression after " + std::string(after));
  }
  bool ExpectString(std::string_view after) {
    if (!Scan()) return false;
    return !numeric_ ||
           Fail("expected a string expression after " + std::string(after));
  }
  // EXPT-2NUM
  bool ExpectTwoNumbers(std::string_view after) {
    if (!ExpectNumber(after)) return false;
    if (GetChar() != ',')
      return Fail("expected \",\" and a second number here");
    NextChar();
    return ExpectNumber("\",\"");
  }

  // CLASS-01: a variable, with its subscripts or slices.
  bool Class01(std::string_view statement) {
    std::optional<Variable> v =
        LookVars(std::string(statement) + " needs a variable here");
    return v && (!v->subscripted || StkVar(v->c));
  }
  // CLASS-04: FOR and NEXT take a single-letter numeric variable.
  bool Class04(std::string_view statement) {
    std::string text =
        std::string(statement) + " needs a single-letter variable";
    std::optional<Variable> v = LookVars(text);
    if (!v) return false;
    return (v->c & 0x60) == 0x60 || Fail(text);
  }

  // LOOK-VARS while checking: a name and its type; nothing is looked up.
  std::optional<Variable> LookVars(const std::string& not_a_letter) {
    numeric_ = true;
    std::uint8_t a = GetChar();
    if (!IsAlpha(a)) {
      Fail(not_a_letter);
      return std::nullopt;
    }
    std::uint8_t c = a & 0x1F;
    a = NextChar();
    if (a != '(') {
      c |= 0x40;
      if (a == '$') {
        NextChar();
        numeric_ = false;
      } else {
        c |= 0x20;
        while (IsAlnum(a)) {
          c &= 0xBF;
          a = NextChar();
        }
      }
    }
    bool subscripted = GetChar() == '(' && (c & 0x20) == 0;
    return Variable{c, static_cast<std::uint8_t>((c & 0xE0) | 0x80),
                    subscripted};
  }

  // STK-VAR while checking: subscripts of an array, or the subscripts and
  // slices of a string.
  bool StkVar(std::uint8_t c) {
    const bool string = (c & 0x40) != 0;
    for (int subscripts = 1;; ++subscripts) {
      NextChar();
      if (c == 0xC0) {
        std::uint8_t a = GetChar();
        if (a == ')') return StringSlices(false);
        if (a == syntax::kTokenTo) return StringSlices(true);
      }
      if (!ExpectNumber("\"(\" or \",\"")) return false;
      if (subscripts == kMaxSubscripts) return Fail("too many subscripts");
      subscripts_left_ = static_cast<std::uint8_t>(kMaxSubscripts - subscripts);
      std::uint8_t a = GetChar();
      if (a == ',') continue;
      if (string) {
        if (a == ')') return StringSlices(false);
        if (a != syntax::kTokenTo)
          return Fail("expected \",\", \")\" or TO here");
        return StringSlices(true);
      }
      if (a != ')') return Fail("expected \",\" or \")\" after the subscript");
      NextChar();
      return true;
    }
  }
  // SV-SLICE and SV-DIM: at ")" (or at TO, which begins a slice), then any
  // further slices.
  bool StringSlices(bool at_to) {
    if (at_to) {
      --pos_;  // SV-CH-ADD: SLICING steps onto the TO
      if (!Slicing()) return false;
    }
    while (NextChar() == '(') {
      if (!Slicing()) return false;
    }
    numeric_ = false;
    return true;
  }

  // SLICING while checking: "( )", "(n)", "(n TO)", "(TO m)", "(n TO m)";
  // leaves the position at the ")".
  bool Slicing() {
    std::uint8_t a = NextChar();
    if (a != ')') {
      if (a != syntax::kTokenTo) {
        if (!ExpectNumber("\"(\"")) return false;
        a = GetChar();
        if (a != syntax::kTokenTo) {
          if (a != ')') return Fail("expected TO or \")\" in the slice");
          numeric_ = false;
          return true;
        }
      }
      if (NextChar() != ')') {
        if (!ExpectNumber("TO")) return false;
        if (GetChar() != ')') return Fail("expected \")\" after the slice");
      }
    }
    numeric_ = false;
    return true;
  }

  // SCANNING: operands and operators by priority; leaves the position at
  // the first byte after the expression and numeric_ as its type.
  bool Scan() {
    ops_.push_back(Op{});
    std::uint8_t a = GetChar();
    for (;;) {
      // S-LOOP-1: prefix operators, then one operand.
      bool value = false;
      while (!value) {
        const syntax::Function* f = syntax::FindFunction(a);
        if (a == '+') {
          a = NextChar();
        } else if (a == '-') {
          ops_.push_back(
              {syntax::kPriorityNegate, Type::kNumber, Type::kNumber, "-"});
          a = NextChar();
        } else if (f != nullptr && f->form == Form::kPrefix) {
          ops_.push_back({f->token == 0xC3 ? syntax::kPriorityNot
                                           : syntax::kPriorityFunction,
                          f->operand, f->result, f->name});
          a = NextChar();
        } else if (f != nullptr && f->form == Form::kInkey) {
          a = NextChar();
          if (a == '#') {
            ops_.push_back({syntax::kPriorityFunction, Type::kNumber,
                            Type::kString, "INKEY$ #"});
            a = NextChar();
          } else {
            numeric_ = false;
            value = true;
          }
        } else {
          if (!Operand(a, f)) return false;
          value = true;
        }
      }
      // S-CONT-2 and S-CONT-3: slices of a string value.
      a = GetChar();
      Op next;
      const syntax::Operator* op = nullptr;
      while (a == '(' && !numeric_) {
        if (!Slicing()) return false;
        a = NextChar();
      }
      if (a != '(') {
        op = syntax::FindOperator(a);
        if (op != nullptr)
          next = {op->priority, Type::kNumber, Type::kNumber, op->name, true};
      } else if (bracket_priority_ != 0) {
        // After a numeric array element or a long name, the ROM goes on with
        // what its registers still hold from LOOK-VARS and STK-VAR: the "("
        // becomes an operation that binds tighter than any other and takes
        // a string.
        next = {bracket_priority_, Type::kString, Type::kNumber,
                kBracketAfterVariable};
      }
      // S-LOOP: apply what binds at least as tightly as the next operator.
      for (;;) {
        Op prev = ops_.back();
        ops_.pop_back();
        if (prev.priority < next.priority) {
          ops_.push_back(prev);
          if (!numeric_) {
            // S-TIGHTER: the string form of the operator, if it has one.
            if (op == nullptr || !op->strings)
              return Fail(Name(a) + " does not take a string");
            next.operand = op->name == "AND" ? Type::kNumber : Type::kString;
            next.result = op->name == "+"     ? Type::kString
                          : op->name == "AND" ? Type::kString
                                              : Type::kNumber;
          }
          ops_.push_back(next);
          a = NextChar();
          break;
        }
        if (prev.priority == 0) {
          GetChar();
          return true;
        }
        if (prev.operand != Type::kAny &&
            (prev.operand == Type::kNumber) != numeric_) {
          if (prev.name == kBracketAfterVariable) {
            return Fail(
                "a numeric array element or a long variable name cannot be "
                "followed by \"(\"");
          }
          return Fail(prev.binary ? "the right side of \"" +
                                        std::string(prev.name) + "\" must be " +
                                        TypeName(prev.operand) + " expression"
                                  : std::string(prev.name) + " needs " +
                                        TypeName(prev.operand) + " argument");
        }
        numeric_ = prev.result == Type::kNumber;
      }
    }
  }

  // One operand at the position (not a prefix operator); numeric_ becomes
  // its type and the position stays right after it.
  bool Operand(std::uint8_t a, const syntax::Function* f) {
    bracket_priority_ = 0;
    if (a == '"') return QuotedString();
    if (a == '(') {
      NextChar();
      if (!Scan()) return false;
      if (GetChar() != ')') return Fail("expected \")\" here");
      NextChar();
      return true;
    }
    if (a == '.' || IsDigit(a) ||
        (f != nullptr && f->form == Form::kNumberForm)) {
      numeric_ = true;
      return DecToFp();
    }
    if (IsAlpha(a)) {
      std::optional<Variable> v = LookVars("");
      if (!v || (v->subscripted && !StkVar(v->c))) return false;
      if (numeric_)
        bracket_priority_ = v->subscripted ? subscripts_left_ : v->b;
      return true;
    }
    if (f == nullptr)
      return Fail("expected a number, a string, a variable or a function here");
    switch (f->form) {
      case Form::kValue:
        NextChar();
        numeric_ = true;
        return true;
      case Form::kFn:
        return FnCall();
      case Form::kCoords: {
        // S-2-COORD
        if (NextChar() != '(')
          return Fail("expected \"(\" after " + std::string(f->name));
        NextChar();
        if (!ExpectTwoNumbers("\"(\"")) return false;
        if (GetChar() != ')') return Fail("expected \")\" here");
        NextChar();
        numeric_ = f->result == Type::kNumber;
        return true;
      }
      default:
        return Fail(Name(a) + " cannot stand here");
    }
  }

  // S-QUOTE: the bytes up to the closing quote are read as they are; two
  // quotes stand for one.
  bool QuotedString() {
    for (;;) {
      std::uint8_t c = RawNext();
      if (c == kEnter) return Fail("the string is not closed");
      if (c == '"' && RawNext() != '"') break;
    }
    numeric_ = false;
    return true;
  }

  // S-FN-SBRN while checking.
  bool FnCall() {
    std::uint8_t a = NextChar();
    if (!IsAlpha(a))
      return Fail("FN needs a single letter as the function's name");
    a = NextChar();
    const bool string = a == '$';
    if (string) a = NextChar();
    if (a != '(') return Fail("expected \"(\" after the function's name");
    a = NextChar();
    if (a != ')') {
      for (;;) {
        if (!Scan()) return false;
        a = GetChar();
        if (a != ',') break;
        NextChar();
      }
      if (a != ')') return Fail("expected \",\" or \")\" after an FN argument");
    }
    NextChar();
    numeric_ = !string;
    return true;
  }

  // DEC-TO-FP: the number's text as the ROM reads it. Whole digits are read
  // as they stand, digits after the point pass over spaces.
  bool DecToFp() {
    std::uint8_t a = At(pos_);
    if (a == 0xC4) {  // BIN
      unsigned value = 0;
      for (a = NextChar(); a == '0' || a == '1'; a = NextChar()) {
        value = value * 2 + (a - '0');
        if (value > 0xFFFF)
          return Fail("number too big: BIN takes at most 16 digits", '6');
      }
      return true;
    }
    bool fraction = false;
    if (a == '.') {
      a = NextChar();
      if (!IsDigit(a)) return Fail("expected a digit after \".\"");
      fraction = true;
    } else {
      while (IsDigit(a)) a = RawNext();
      if (a == '.') {
        a = NextChar();
        fraction = IsDigit(a);
      }
    }
    if (fraction) {
      for (a = GetChar(); IsDigit(a); a = GetChar()) NextChar();
    }
    if (a != 'E' && a != 'e') return true;
    a = NextChar();
    if (a == '+' || a == '-') a = NextChar();
    if (!IsDigit(a)) return Fail("expected the digits of the exponent here");
    unsigned exponent = 0;
    for (; IsDigit(a); a = RawNext()) {
      exponent = exponent * 10 + (a - '0');
      if (exponent > 1000) exponent = 1000;
    }
    // FP-TO-A takes the exponent only up to 127, and e-to-fp squares ten
    // once for each further bit of it: from 64 up, 10^64 is too big.
    if (exponent > kMaxExponent) {
      return Fail("number too big: the exponent is above 127", '6');
    }
    if (exponent >= kFirstOverflowingExponent) {
      return Fail(
          "number too big: the ROM computes 10^64 for an exponent of 64 or "
          "more",
          '6');
    }
    return true;
  }

  std::string_view line_;
  size_t pos_ = 0;
  bool numeric_ = true;               // FLAGS bit 6: the last value is a number
  std::uint8_t subscripts_left_ = 0;  // STK-VAR's B: 256 less the subscripts
  std::uint8_t bracket_priority_ = 0;  // B after the last operand, if not 0
  std::vector<Op> ops_;
  std::optional<RomFault> fault_;
};

}  // namespace

size_t RomLine::StoredOffset(size_t rom_offset, size_t body_size) const {
  return rom_offset < stored.size() ? stored[rom_offset] : body_size;
}

RomLine REMOVEFP(std::string_view body) {
  RomLine line;
  line.bytes.reserve(body.size());
  line.stored.reserve(body.size());
  size_t i = 0;
  for (;;) {
    // The byte that follows a removed number is taken without a look: a
    // second 0x0E right after one stays.
    if (i < body.size() &&
        static_cast<std::uint8_t>(body[i]) == kHiddenNumber) {
      i += kHiddenNumberSize;
    }
    if (i >= body.size()) break;
    line.bytes.push_back(body[i]);
    line.stored.push_back(i);
    if (static_cast<std::uint8_t>(body[i++]) == kEnter) return line;
  }
  line.bytes.push_back(static_cast<char>(kEnter));
  line.stored.push_back(body.size());
  return line;
}

std::optional<RomFault> LINESCAN(const RomLine& line) {
  return Scanner(line.bytes).Run();
}

}  // namespace morla
