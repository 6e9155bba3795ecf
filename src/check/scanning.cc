// SCANNING in syntax mode. Names in comments (STK-VAR, SLICING, ...) are
// the ROM routines each part follows; CH_ADD moves exactly as the ROM moves
// it over the line without its hidden numbers, so a fault lands where the
// ROM's marker would.
#include "check/scanning.h"

#include <utility>

#include "tokeniser/keywords.h"

namespace morla {
namespace {

using syntax::Form;
using syntax::Type;

// STK-VAR counts subscripts in one byte while checking: 256 are refused.
constexpr int kMaxSubscripts = 256;
constexpr unsigned kMaxExponent = 127, kFirstOverflowingExponent = 64;
// The "(" after a numeric array element or a long name (see Scan).
constexpr std::uint8_t kBracketAfterVariable = '(';

// The fault of an operation whose operand has the other type.
std::string OperandFault(const ScanOp& op) {
  if (op.byte == kBracketAfterVariable) {
    return "a numeric array element or a long variable name cannot be "
           "followed by \"(\"";
  }
  const std::string type = TypeName(op.operand);
  if (op.binary) {
    return "the right side of \"" +
           std::string(syntax::FindOperator(op.byte)->name) + "\" must be " +
           type + " expression";
  }
  const std::string_view name = op.byte == '-' ? "-"
                                : op.byte == syntax::kTokenInkey
                                    ? "INKEY$ #"
                                    : KeywordText(op.byte);
  return std::string(name) + " needs " + type + " argument";
}

}  // namespace

std::string Name(std::uint8_t byte) {
  if (std::string_view text = KeywordText(byte); !text.empty()) {
    return std::string(text);
  }
  if (byte == kEnter) return "the end of the line";
  if (byte >= 0x20 && byte < 0x7F)
    return std::string{'"', static_cast<char>(byte), '"'};
  return "this byte";
}

std::string TypeName(Type t) {
  return t == Type::kNumber ? "a numeric" : "a string";
}

size_t RomCursor::StepAny(size_t i) const {
  if (i < size_ && data_[i] != kEnter) return Step(i);
  const size_t past = (i > size_ ? i : size_) + 1;
  return past < size_ + kPast ? past : size_ + kPast;
}

size_t RomCursor::RomOffset(size_t i) const {
  size_t rom = 0, at = Start();
  while (at < i && at < size_ && data_[at] != kEnter) {
    at = Step(at);
    ++rom;
  }
  // Past the line's 0x0D, each position is one byte of the ROM's.
  return i > at ? rom + (i - size_) : rom;
}

const std::uint8_t* Scanning::SkipOver(const std::uint8_t* p) {
  size_t i = cursor_.Offset(p);
  for (;;) {
    std::uint8_t c = *cursor_.Pointer(i);
    if (c >= 0x21 || c == kEnter) return cursor_.Pointer(i);
    if (c != ' ') odd_text_ = true;
    int bytes = (c >= 0x10 && c < 0x16) ? 2 : (c == 0x16 || c == 0x17) ? 3 : 1;
    while (bytes-- > 0) i = cursor_.StepAny(i);
  }
}

bool Scanning::Fail(std::string_view text, char report) {
  if (!fault_) fault_ = ScanFault{report, pos(), std::string(text)};
  return false;
}

bool Scanning::FailType(bool numeric, const After& after) {
  return Fail(std::string("expected a ") + (numeric ? "numeric" : "string") +
              " expression after " + after.Text());
}

bool Scanning::FailWith(const After& subject, std::string_view rest) {
  return Fail(subject.Text() += rest);
}

// STK-VAR while checking: subscripts of an array, or the subscripts and
// slices of a string.
bool Scanning::StkVar(std::uint8_t c) {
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
bool Scanning::StringSlices(bool at_to) {
  // SV-CH-ADD steps back before the TO, and SLICING steps onto it again.
  if (at_to && !Slicing(true)) return false;
  while (NextChar() == '(') {
    if (!Slicing()) return false;
  }
  numeric_ = false;
  return true;
}

// SLICING while checking: "( )", "(n)", "(n TO)", "(TO m)", "(n TO m)";
// leaves the position at the ")".
bool Scanning::Slicing(bool at_to) {
  std::uint8_t a = at_to ? GetChar() : NextChar();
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
// the first byte after the expression and numeric_ as its type. This
// expression's operations are those above `bottom` on the stack.
bool Scanning::ScanFrom(bool operand_read) {
  const size_t bottom = ops_.size();
  std::uint8_t a = GetChar();
  for (;;) {
    // S-LOOP-1: prefix operators, then one operand.
    std::uint8_t bracket_priority = 0;
    for (; !operand_read;) {
      if (IsDigit(a) || a == '.') {
        numeric_ = true;
        if (!DecToFp()) return false;
        break;
      }
      if (IsAlpha(a)) {
        if (!VariableOperand(bracket_priority)) return false;
        break;
      }
      const syntax::Function* f = syntax::FindFunction(a);
      if (a == '+') {
        a = NextChar();
      } else if (a == '-') {
        ops_.push_back(
            {syntax::kPriorityNegate, Type::kNumber, Type::kNumber, '-'});
        a = NextChar();
      } else if (f != nullptr && f->form == Form::kPrefix) {
        ops_.push_back({f->token == syntax::kTokenNot
                            ? syntax::kPriorityNot
                            : syntax::kPriorityFunction,
                        f->operand, f->result, f->token});
        a = NextChar();
      } else if (f != nullptr && f->form == Form::kInkey) {
        a = NextChar();
        if (a != '#') {
          numeric_ = false;
          break;
        }
        ops_.push_back({syntax::kPriorityFunction, Type::kNumber, Type::kString,
                        syntax::kTokenInkey});
        a = NextChar();
      } else {
        if (!Operand(a, f)) return false;
        break;
      }
    }
    operand_read = false;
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
        next = {op->priority, Type::kNumber, Type::kNumber, op->byte, true};
    } else if (bracket_priority != 0) {
      // After a numeric array element or a long name, the ROM goes on with
      // what its registers still hold from LOOK-VARS and STK-VAR: the "("
      // becomes an operation that binds tighter than any other and takes
      // a string.
      next = {bracket_priority, Type::kString, Type::kNumber,
              kBracketAfterVariable};
    }
    // S-LOOP: apply what binds at least as tightly as the next operator;
    // below this expression's operations lies a priority of 0.
    for (;;) {
      const std::uint8_t below =
          ops_.size() > bottom ? ops_.back().priority : 0;
      if (below < next.priority) {
        if (!numeric_) {
          // S-TIGHTER: the string form of the operator, if it has one.
          if (op == nullptr || !op->strings)
            return Fail(Name(a) + " does not take a string");
          next.operand =
              op->byte == syntax::kTokenAnd ? Type::kNumber : Type::kString;
          next.result = op->byte == '+'                 ? Type::kString
                        : op->byte == syntax::kTokenAnd ? Type::kString
                                                        : Type::kNumber;
        }
        ops_.push_back(next);
        a = NextChar();
        break;
      }
      if (below == 0) return true;
      const Op& prev = ops_.back();
      if (prev.operand != Type::kAny &&
          (prev.operand == Type::kNumber) != numeric_) {
        return Fail(OperandFault(prev));
      }
      numeric_ = prev.result == Type::kNumber;
      ops_.pop_back();
    }
  }
}

// With its subscripts or slices.
inline bool Scanning::VariableOperand(std::uint8_t& bracket_priority) {
  const Variable v = LookVarsAtLetter();
  if (v.subscripted && !StkVar(v.c)) return false;
  if (numeric_) bracket_priority = v.subscripted ? subscripts_left_ : v.b;
  return true;
}

// Any other operand at the position (not a prefix operator); numeric_
// becomes its type and the position stays right after it.
bool Scanning::Operand(std::uint8_t a, const syntax::Function* f) {
  if (a == '"') return QuotedString();
  if (a == '(') {
    NextChar();
    if (!Scan()) return false;
    if (GetChar() != ')') return Fail("expected \")\" here");
    NextChar();
    return true;
  }
  if (f != nullptr && f->form == Form::kNumberForm) {
    numeric_ = true;
    return DecToFp();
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
        return Fail("expected \"(\" after " +
                    std::string(KeywordText(f->token)));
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
bool Scanning::QuotedString() {
  for (;;) {
    const std::uint8_t* from = at_;
    std::uint8_t c = RawNext();
    // A hidden number taken out of the string.
    if (at_ != from + 1) odd_text_ = true;
    if (c == kEnter) return Fail("the string is not closed");
    if (c == '"') {
      from = at_;
      if (RawNext() != '"') break;
      if (at_ != from + 1) odd_text_ = true;
    }
    string_bytes_ |= c;
  }
  at_ = Skip(at_);
  numeric_ = false;
  return true;
}

// S-FN-SBRN while checking.
bool Scanning::FnCall() {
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

bool Scanning::BinDigits() {
  unsigned value = 0;
  for (std::uint8_t a = NextChar(); a == '0' || a == '1'; a = NextChar()) {
    value = value * 2 + (a - '0');
    if (value > 0xFFFF)
      return Fail("number too big: BIN takes at most 16 digits", '6');
  }
  return true;
}

// At the "E" of the exponent.
bool Scanning::Exponent() {
  std::uint8_t a = NextChar();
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
  at_ = Skip(at_);
  return true;
}

}  // namespace morla
