// SCANNING and the routines the statements share with it, in syntax mode:
// CH_ADD's moves over a stored line body as the ROM would move over it once
// REMOVE-FP has removed its hidden numbers, expressions with their types,
// variables with their subscripts and slices, and the first fault with the
// position where CH_ADD stood. Used by the line check (line_scan.cc) only.
#ifndef MORLA_CHECK_SCANNING_H_
#define MORLA_CHECK_SCANNING_H_

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/line_scan.h"
#include "check/syntax_tables.h"
#include "format/hidden_number.h"
#include "format/line_record.h"

namespace morla {

inline bool IsDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }
inline bool IsAlpha(std::uint8_t c) {
  return static_cast<std::uint8_t>((c | 0x20) - 'a') < 26;
}
inline bool IsStatementEnd(std::uint8_t c) { return c == kEnter || c == ':'; }
inline bool IsAlnum(std::uint8_t c) { return IsDigit(c) || IsAlpha(c); }
// How a byte is named in a message: a keyword by its text, a character in
// quotes.
std::string Name(std::uint8_t byte);
// "a numeric" or "a string".
std::string TypeName(syntax::Type t);

// What an expected operand follows, for a message: a name, or a byte named
// as Name names it, made into text only when there is a fault to report.
class After {
 public:
  After(std::string_view name) : name_(name) {}  // NOLINT: a name is an After
  After(const char* name) : name_(name) {}       // NOLINT
  static After Byte(std::uint8_t byte) {
    After after("");
    after.byte_ = byte;
    after.is_byte_ = true;
    return after;
  }
  std::string Text() const {
    return is_byte_ ? Name(byte_) : std::string(name_);
  }

 private:
  std::string_view name_;
  std::uint8_t byte_ = 0;
  bool is_byte_ = false;
};

// One entry of SCANNING's operation stack. Priority 0 marks the bottom of
// one expression. `byte` names the operation in a message: an operator's
// character or token, a function's token, "(" after a variable, INKEY$ for
// INKEY$ #.
struct ScanOp {
  std::uint8_t priority = 0;
  syntax::Type operand = syntax::Type::kAny;
  syntax::Type result = syntax::Type::kNumber;
  std::uint8_t byte = 0;
  bool binary = false;
};

// A stored body as CH_ADD moves over it. REMOVE-FP takes out each 0x0E
// with the five bytes after it, except a 0x0E right after one it took out,
// and cuts the line after its first 0x0D, adding one if there is none; a
// step here passes over the same bytes instead. Positions are offsets in the
// body; the added 0x0D is at the body's size, and past the line's 0x0D
// stand the positions from size + 1 on, where the ROM meets the edit line's
// end marker. The body is read from a copy in `room` (kept from line to
// line) that ends in that 0x0D and a run of end markers, so a byte is read
// without a bounds check.
class RomCursor {
 public:
  RomCursor(std::string_view body, std::string& room) : size_(body.size()) {
    Copy(body, room);
    data_ = reinterpret_cast<const std::uint8_t*>(room.data());
    end_ = data_ + size_;
  }
  // The copy the cursor reads: the body, its added 0x0D and end markers.
  static void Copy(std::string_view body, std::string& room) {
    const size_t size = body.size();
    if (room.size() < kLineEnd.size() || room.size() - kLineEnd.size() < size)
      Grow(room, size);
    if (size > 0) std::memcpy(room.data(), body.data(), size);
    std::memcpy(room.data() + size, kLineEnd.data(), kLineEnd.size());
  }

  size_t size() const { return size_; }
  size_t Start() const {
    return data_[0] == kHiddenNumberMarker ? Clamp(kHiddenNumberSize) : 0;
  }
  // A position as a pointer into the copy, and back.
  const std::uint8_t* Pointer(size_t i) const { return data_ + i; }
  size_t Offset(const std::uint8_t* p) const {
    return static_cast<size_t>(p - data_);
  }
  // The next position, from any but the line's 0x0D: only a colour control
  // takes that as its parameter (SKIP-OVER), which StepAny serves.
  const std::uint8_t* Step(const std::uint8_t* p) const {
    return p[1] == kHiddenNumberMarker
               ? std::min(p + 1 + kHiddenNumberSize, end_)
               : p + 1;
  }
  size_t Step(size_t i) const { return Offset(Step(Pointer(i))); }
  size_t StepAny(size_t i) const;
  // The position in REMOVEFP's bytes.
  size_t RomOffset(size_t i) const;

 private:
  static constexpr size_t kPast = 8;  // positions kept past the line's end
  // The added 0x0D, and end markers far enough for every step a fault can
  // still take past the line's end.
  static constexpr std::array<char, 2 * kPast> kLineEnd = [] {
    std::array<char, 2 * kPast> end{};
    end.fill(static_cast<char>(0x80));
    end[0] = static_cast<char>(kEnter);
    return end;
  }();
  [[gnu::cold]] static void Grow(std::string& room, size_t size) {
    room.resize(size + kLineEnd.size());
  }
  size_t Clamp(size_t i) const { return i < size_ ? i : size_; }

  const std::uint8_t* data_;
  const std::uint8_t* end_;  // the added 0x0D
  size_t size_;
};

// A variable as LOOK-VARS leaves it while checking.
struct Variable {
  std::uint8_t b;    // the B register: C before the type bits were settled
  std::uint8_t c;    // the C register: 0x80 numeric array, 0xA0 long name,
                     // 0xC0 string, 0xE0 single letter
  bool subscripted;  // STK-VAR follows: a string or array with "("
};

// A construct that has called SCANNING for an expression inside it, with
// what it keeps (on the machine stack, in the ROM) until that expression is
// read: the check keeps these on a stack of its own, so that no depth of
// nesting deepens the program's own stack.
struct Nest {
  enum class Kind : std::uint8_t {
    kBracket,          // "(" and an expression, then ")"
    kSubscript,        // STK-VAR: the subscripts of an array or string
    kSlice,            // SLICING, before its first expression
    kSliceFrom,        // SLICING: the expression before TO or ")"
    kSliceTo,          // SLICING: the expression after TO
    kFnArgument,       // S-FN-SBRN: an argument
    kFirstCoordinate,  // S-2-COORD: POINT, ATTR, SCREEN$
    kSecondCoordinate,
  };
  Kind kind;
  // kSubscript: LOOK-VARS's C. kFnArgument and the coordinates: 1 when the
  // value is a number.
  std::uint8_t c = 0;
  std::uint16_t subscripts = 0;  // kSubscript: those read
  // What the construct returns to: the statement's own variable (LET, DIM,
  // READ ...) rather than an expression's operand; the operations of that
  // expression start at `bottom`.
  bool in_statement = false;
  std::uint32_t bottom = 0;
};

// The first fault: its report code, CH_ADD (a RomCursor position) and what
// is wrong.
struct ScanFault {
  char report;
  size_t at;
  std::string text;
};

// Every routine returns false after the fault it found; the first fault
// stays, with the position of that moment. `ops` is the operation stack and
// `nests` the constructs waiting for an expression, both emptied first
// (their room is kept from line to line).
class Scanning {
 public:
  Scanning(std::string_view body, std::string& room, std::vector<ScanOp>& ops,
           std::vector<Nest>& nests)
      : cursor_(body, room),
        at_(cursor_.Pointer(cursor_.Start())),
        ops_(ops),
        nests_(nests),
        most_nests_(MostNests(body.size())) {
    ops_.clear();
    nests_.clear();
    at_ = Skip(at_);
  }

  // GET-CHAR and NEXT-CHAR: the byte at CH_ADD once spaces and control bytes
  // (the colour controls with their parameters) are passed over. CH_ADD
  // always stands on such a byte: the routines that read bytes as they stand
  // (numbers, strings) pass over what follows them before they return, as
  // the GET-CHAR after them would, so GET-CHAR only reads.
  // Each byte is read before CH_ADD is stored: a byte read after it would
  // have to be read again.
  std::uint8_t GetChar() const { return *at_; }
  std::uint8_t NextChar() {
    // Most bytes are above 0x20: neither a hidden number nor one to skip.
    const std::uint8_t* next = at_ + 1;
    std::uint8_t c = *next;
    if (c <= 0x20) {
      next = Skip(cursor_.Step(at_));
      c = *next;
    }
    at_ = next;
    return c;
  }
  [[gnu::cold]] bool Fail(std::string_view text, char report = 'C');
  const std::optional<ScanFault>& fault() const { return fault_; }
  const RomCursor& cursor() const { return cursor_; }
  size_t pos() const { return cursor_.Offset(at_); }

  // What a look at the line's text must see for itself: a control byte
  // passed over, a hidden number inside a string, a byte from 0x80 up in a
  // string.
  bool odd_text() const { return odd_text_ || (string_bytes_ & 0x80) != 0; }

  // FLAGS bit 6: the last value is a number.
  bool numeric() const { return numeric_; }
  void set_numeric(bool numeric) { numeric_ = numeric; }

  // SCANNING: leaves CH_ADD after the expression. The operands it reads
  // most (numbers and variables) are inlined into it.
  bool Scan() {
    // Most expressions are a number or a string with no operator after it.
    const std::uint8_t a = GetChar();
    if (IsDigit(a) || a == '.') {
      numeric_ = true;
      if (!DecToFp()) return false;
    } else if (a == '"') {
      if (!QuotedString()) return false;
    } else {
      return Expressions(Step::kOperand);
    }
    const std::uint8_t next = GetChar();
    if (next != '(' && syntax::FindOperator(next) == nullptr) return true;
    return Expressions(Step::kOperators);
  }
  bool ExpectNumber(const After& after) {  // EXPT-1NUM
    return Scan() && (numeric_ || FailType(true, after));
  }
  bool ExpectString(const After& after) {  // EXPT-EXP
    return Scan() && (!numeric_ || FailType(false, after));
  }
  bool ExpectTwoNumbers(const After& after) {  // EXPT-2NUM
    if (!ExpectNumber(after)) return false;
    if (GetChar() != ',')
      return Fail("expected \",\" and a second number here");
    NextChar();
    return ExpectNumber("\",\"");
  }
  bool Class01(const After& statement);  // a variable to assign to
  bool Class04(const After& statement);  // a single-letter variable
  // Fails with `subject` and `rest` joined when no letter is at CH_ADD.
  std::optional<Variable> LookVars(const After& subject,
                                   std::string_view rest = {});
  // The same where a letter stands.
  [[gnu::always_inline]] Variable LookVarsAtLetter();
  // Subscripts and slices, at "(", of the variable a statement names.
  bool StkVar(std::uint8_t c) { return Expressions(Step::kSubscript, c); }

 private:
  using Op = ScanOp;

  // TEST-CHAR and SKIP-OVER: most bytes are taken as they stand.
  static bool IsTaken(std::uint8_t c) { return c >= 0x21 || c == kEnter; }
  const std::uint8_t* Skip(const std::uint8_t* p) {
    return IsTaken(*p) ? p : SkipOver(p);
  }
  const std::uint8_t* SkipOver(const std::uint8_t* p);
  std::uint8_t RawNext() {  // CH-ADD+1
    const std::uint8_t* next = cursor_.Step(at_);
    const std::uint8_t c = *next;
    at_ = next;
    return c;
  }

  [[gnu::cold]] bool FailType(bool numeric, const After& after);
  [[gnu::cold]] bool FailWith(const After& subject, std::string_view rest);

  // Where Expressions starts, and the states it moves through.
  enum class Step : std::uint8_t {
    kOperand,    // S-LOOP-1: prefix operators, then an operand
    kOperators,  // S-CONT-2: after an operand, its slices and an operator
    kSubscript,  // STK-VAR, at "(" or ","
    kSlice,      // SLICING, at "("
    kSliceAfterTo,
    kAfterSlice,  // at the ")" that ends a slice
  };
  // SCANNING, and the constructs that call it for expressions inside them,
  // from `step` (with kSubscript, `c` is the variable's C) until the
  // expression or the statement's variable it began with is read. Leaves
  // CH_ADD after it and numeric_ as its type.
  bool Expressions(Step step, std::uint8_t c = 0);
  // A construct begins: what it returns to is kept with it. Fails when
  // nesting this deep would not fit in a Spectrum's memory.
  bool Enter(Nest::Kind kind, std::uint8_t c = 0);
  // How many constructs may wait at once beside a body of `size` bytes.
  static size_t MostNests(size_t size);
  bool QuotedString();
  bool DecToFp();
  bool BinDigits();
  bool Exponent();

  RomCursor cursor_;
  const std::uint8_t* at_;  // CH_ADD
  bool numeric_ = true;
  std::uint8_t subscripts_left_ = 0;  // STK-VAR's B: 256 less the subscripts
  bool odd_text_ = false;
  std::uint8_t string_bytes_ = 0;  // every byte of the strings, or-ed
  std::vector<Op>& ops_;
  std::vector<Nest>& nests_;
  size_t most_nests_;
  // The expression being read: where its operations start, and whether the
  // construct around it is a statement's variable.
  std::uint32_t bottom_ = 0;
  bool in_statement_ = false;
  std::optional<ScanFault> fault_;
};

// The routines on the common path are defined here, so that the line check
// has them inlined.

// DEC-TO-FP: the number's text as the ROM reads it. Whole digits are read
// as they stand, digits after the point pass over spaces.
inline bool Scanning::DecToFp() {
  std::uint8_t a = *at_;
  if (a == syntax::kTokenBin) return BinDigits();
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
    while (IsDigit(a)) a = NextChar();
  }
  if (a == 'E' || a == 'e') return Exponent();
  at_ = Skip(at_);
  return true;
}

// CLASS-01: a variable, with its subscripts or slices.
inline bool Scanning::Class01(const After& statement) {
  std::optional<Variable> v = LookVars(statement, " needs a variable here");
  return v && (!v->subscripted || StkVar(v->c));
}
// CLASS-04: FOR and NEXT take a single-letter numeric variable.
inline bool Scanning::Class04(const After& statement) {
  constexpr std::string_view kText = " needs a single-letter variable";
  std::optional<Variable> v = LookVars(statement, kText);
  if (!v) return false;
  return (v->c & 0x60) == 0x60 || FailWith(statement, kText);
}

// LOOK-VARS while checking: a name and its type; nothing is looked up.
inline std::optional<Variable> Scanning::LookVars(const After& subject,
                                                  std::string_view rest) {
  numeric_ = true;
  if (!IsAlpha(GetChar())) {
    FailWith(subject, rest);
    return std::nullopt;
  }
  return LookVarsAtLetter();
}

inline Variable Scanning::LookVarsAtLetter() {
  numeric_ = true;
  std::uint8_t c = *at_ & 0x1F;
  std::uint8_t a = NextChar();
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
  return Variable{c, static_cast<std::uint8_t>((c & 0xE0) | 0x80), subscripted};
}

}  // namespace morla

#endif  // MORLA_CHECK_SCANNING_H_
