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
// Each construct that waits for an expression inside it holds at least 4
// bytes of the ROM's machine stack (SCANNING's return address and its
// priority marker). The stack and the program share the memory from PROG
// (23755 on a 48K Spectrum) to the top, 65535 with RAMTOP as high as CLEAR
// sets it, and TEST-ROOM keeps 80 bytes between them: nesting deeper than
// that beside a line stops the ROM with "4 Out of memory", or overruns the
// line itself.
constexpr size_t kProgramStart = 23755, kMemoryTop = 65536,
                 kTestRoomMargin = 80, kStackPerNest = 4;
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

size_t Scanning::MostNests(size_t size) {
  constexpr size_t kRoom = kMemoryTop - kProgramStart - kTestRoomMargin;
  return size < kRoom ? (kRoom - size) / kStackPerNest : 0;
}

bool Scanning::Enter(Nest::Kind kind, std::uint8_t c) {
  if (nests_.size() >= most_nests_) {
    return Fail(
        "nested too deeply for a Spectrum's memory: the ROM stops with "
        "\"4 Out of memory\"",
        '4');
  }
  nests_.push_back({kind, c, 0, in_statement_, bottom_});
  return true;
}

// The ROM's routines call each other here as they do on its machine stack;
// the constructs that wait for an expression inside them are kept in
// nests_ instead, and an expression's end goes back to the last of them.
bool Scanning::Expressions(Step step, std::uint8_t c) {
  const size_t base = nests_.size();
  const std::uint32_t outer_bottom = bottom_;
  const bool outer_in_statement = in_statement_;
  bottom_ = static_cast<std::uint32_t>(ops_.size());
  in_statement_ = step == Step::kSubscript;
  if (in_statement_ && !Enter(Nest::Kind::kSubscript, c)) return false;
  // A "(" right after a variable takes this priority (0: the "(" ends the
  // expression).
  std::uint8_t bracket_priority = 0;
  std::uint8_t a = GetChar();
  // A new expression inside the construct just entered.
  const auto begin = [&] {
    bottom_ = static_cast<std::uint32_t>(ops_.size());
    in_statement_ = false;
    step = Step::kOperand;
  };
  // The last construct is read: back to what it returns to.
  const auto leave = [&] {
    bottom_ = nests_.back().bottom;
    in_statement_ = nests_.back().in_statement;
    nests_.pop_back();
  };
  for (;;) {
    switch (step) {
      case Step::kOperand: {
        // S-LOOP-1: prefix operators, then one operand.
        bracket_priority = 0;
        step = Step::kOperators;
        for (;;) {
          if (IsDigit(a) || a == '.') {
            numeric_ = true;
            if (!DecToFp()) return false;
            break;
          }
          if (IsAlpha(a)) {
            const Variable v = LookVarsAtLetter();
            if (v.subscripted) {
              if (!Enter(Nest::Kind::kSubscript, v.c)) return false;
              step = Step::kSubscript;
            } else if (numeric_) {
              bracket_priority = v.b;
            }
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
            ops_.push_back({syntax::kPriorityFunction, Type::kNumber,
                            Type::kString, syntax::kTokenInkey});
            a = NextChar();
          } else if (a == '"') {
            if (!QuotedString()) return false;
            break;
          } else if (a == '(') {
            if (!Enter(Nest::Kind::kBracket)) return false;
            a = NextChar();
            begin();
            break;
          } else if (f != nullptr && f->form == Form::kNumberForm) {
            numeric_ = true;
            if (!DecToFp()) return false;
            break;
          } else if (f == nullptr) {
            return Fail(
                "expected a number, a string, a variable or a function here");
          } else if (f->form == Form::kValue) {
            NextChar();
            numeric_ = true;
            break;
          } else if (f->form == Form::kFn) {
            // S-FN-SBRN while checking.
            a = NextChar();
            if (!IsAlpha(a))
              return Fail("FN needs a single letter as the function's name");
            a = NextChar();
            const bool string = a == '$';
            if (string) a = NextChar();
            if (a != '(')
              return Fail("expected \"(\" after the function's name");
            if (!Enter(Nest::Kind::kFnArgument, string ? 0 : 1)) return false;
            a = NextChar();
            if (a != ')') {
              begin();
              break;
            }
            NextChar();
            numeric_ = !string;
            leave();
            break;
          } else if (f->form == Form::kCoords) {
            // S-2-COORD
            if (NextChar() != '(') {
              return Fail("expected \"(\" after " +
                          std::string(KeywordText(f->token)));
            }
            if (!Enter(Nest::Kind::kFirstCoordinate,
                       f->result == Type::kNumber ? 1 : 0)) {
              return false;
            }
            a = NextChar();
            begin();
            break;
          } else {
            return Fail(Name(a) + " cannot stand here");
          }
        }
        a = GetChar();
        continue;
      }

      case Step::kSubscript: {
        // STK-VAR while checking, at "(" or ",": a subscript, or for a
        // string the slices that may stand in its place.
        a = NextChar();
        if (nests_.back().c == 0xC0) {
          if (a == ')' || a == syntax::kTokenTo) {
            leave();
            if (!Enter(Nest::Kind::kSlice)) return false;
            step = a == ')' ? Step::kAfterSlice : Step::kSliceAfterTo;
            continue;
          }
        }
        begin();
        continue;
      }

      case Step::kSlice:
        // SLICING while checking, at "(": "( )", "(n)", "(n TO)", "(TO m)",
        // "(n TO m)"; leaves the position at the ")".
        a = NextChar();
        if (a == ')') {
          step = Step::kAfterSlice;
        } else if (a != syntax::kTokenTo) {
          nests_.back().kind = Nest::Kind::kSliceFrom;
          begin();
        } else {
          step = Step::kSliceAfterTo;
        }
        continue;

      case Step::kSliceAfterTo:
        if (NextChar() != ')') {
          nests_.back().kind = Nest::Kind::kSliceTo;
          a = GetChar();
          begin();
        } else {
          step = Step::kAfterSlice;
        }
        continue;

      case Step::kAfterSlice:
        // SV-SLICE and S-CONT-2 alike: further slices of the string.
        leave();
        numeric_ = false;
        a = NextChar();
        if (a == '(') {
          if (!Enter(Nest::Kind::kSlice)) return false;
          step = Step::kSlice;
          continue;
        }
        if (in_statement_ && nests_.size() == base) {
          bottom_ = outer_bottom;
          in_statement_ = outer_in_statement;
          return true;
        }
        bracket_priority = 0;
        step = Step::kOperators;
        continue;

      case Step::kOperators:
        break;
    }

    // S-CONT-2 and S-CONT-3: slices of a string value.
    a = GetChar();
    if (a == '(' && !numeric_) {
      if (!Enter(Nest::Kind::kSlice)) return false;
      step = Step::kSlice;
      continue;
    }
    Op next;
    const syntax::Operator* op = nullptr;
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
    bool ended = false;
    for (;;) {
      const std::uint8_t below =
          ops_.size() > bottom_ ? ops_.back().priority : 0;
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
        step = Step::kOperand;
        break;
      }
      if (below == 0) {
        ended = true;
        break;
      }
      const Op& prev = ops_.back();
      if (prev.operand != Type::kAny &&
          (prev.operand == Type::kNumber) != numeric_) {
        return Fail(OperandFault(prev));
      }
      numeric_ = prev.result == Type::kNumber;
      ops_.pop_back();
    }
    if (!ended) continue;

    // The expression is read: back to the construct that asked for it.
    if (nests_.size() == base) {
      bottom_ = outer_bottom;
      in_statement_ = outer_in_statement;
      return true;
    }
    Nest& n = nests_.back();
    a = GetChar();
    bracket_priority = 0;
    step = Step::kOperators;
    switch (n.kind) {
      case Nest::Kind::kBracket:
        if (a != ')') return Fail("expected \")\" here");
        NextChar();
        leave();
        break;
      case Nest::Kind::kSubscript:
        if (!numeric_) return FailType(true, "\"(\" or \",\"");
        if (++n.subscripts == kMaxSubscripts)
          return Fail("too many subscripts");
        subscripts_left_ =
            static_cast<std::uint8_t>(kMaxSubscripts - n.subscripts);
        if (a == ',') {
          step = Step::kSubscript;
        } else if ((n.c & 0x40) != 0) {
          if (a != ')' && a != syntax::kTokenTo)
            return Fail("expected \",\", \")\" or TO here");
          leave();
          if (!Enter(Nest::Kind::kSlice)) return false;
          step = a == ')' ? Step::kAfterSlice : Step::kSliceAfterTo;
        } else {
          if (a != ')')
            return Fail("expected \",\" or \")\" after the subscript");
          NextChar();
          leave();
          if (in_statement_ && nests_.size() == base) {
            bottom_ = outer_bottom;
            in_statement_ = outer_in_statement;
            return true;
          }
          bracket_priority = subscripts_left_;
        }
        break;
      case Nest::Kind::kSliceFrom:
        if (!numeric_) return FailType(true, "\"(\"");
        if (a == syntax::kTokenTo) {
          step = Step::kSliceAfterTo;
        } else {
          if (a != ')') return Fail("expected TO or \")\" in the slice");
          step = Step::kAfterSlice;
        }
        break;
      case Nest::Kind::kSliceTo:
        if (!numeric_) return FailType(true, "TO");
        if (a != ')') return Fail("expected \")\" after the slice");
        step = Step::kAfterSlice;
        break;
      case Nest::Kind::kFnArgument:
        if (a == ',') {
          a = NextChar();
          begin();
          break;
        }
        if (a != ')')
          return Fail("expected \",\" or \")\" after an FN argument");
        NextChar();
        numeric_ = n.c != 0;
        leave();
        break;
      case Nest::Kind::kFirstCoordinate:
        if (!numeric_) return FailType(true, "\"(\"");
        if (a != ',') return Fail("expected \",\" and a second number here");
        n.kind = Nest::Kind::kSecondCoordinate;
        a = NextChar();
        begin();
        break;
      case Nest::Kind::kSecondCoordinate:
        if (!numeric_) return FailType(true, "\",\"");
        if (a != ')') return Fail("expected \")\" here");
        NextChar();
        numeric_ = n.c != 0;
        leave();
        break;
      case Nest::Kind::kSlice:
        break;  // never waits for an expression of its own
    }
    a = GetChar();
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
