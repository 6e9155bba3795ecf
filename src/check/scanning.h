// SCANNING and the routines the statements share with it, in syntax mode:
// CH_ADD's moves over a line as the ROM checks it (REMOVEFP's bytes),
// expressions with their types, variables with their subscripts and slices,
// and the first fault with the position where CH_ADD stood. Used by the line
// check (line_scan.cc) only.
#ifndef MORLA_CHECK_SCANNING_H_
#define MORLA_CHECK_SCANNING_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/line_scan.h"
#include "check/syntax_tables.h"

namespace morla {

inline constexpr std::uint8_t kEnter = 0x0D;

bool IsAlpha(std::uint8_t c);
bool IsStatementEnd(std::uint8_t c);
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
// one expression.
struct ScanOp {
  std::uint8_t priority = 0;
  syntax::Type operand = syntax::Type::kAny;
  syntax::Type result = syntax::Type::kNumber;
  std::string_view name;
  bool binary = false;
};

// A variable as LOOK-VARS leaves it while checking.
struct Variable {
  std::uint8_t b;    // the B register: C before the type bits were settled
  std::uint8_t c;    // the C register: 0x80 numeric array, 0xA0 long name,
                     // 0xC0 string, 0xE0 single letter
  bool subscripted;  // STK-VAR follows: a string or array with "("
};

// Every routine returns false after the fault it found; the first fault
// stays, with the position of that moment. `ops` is the operation stack,
// emptied first (its room is kept from line to line).
class Scanning {
 public:
  Scanning(std::string_view line, std::vector<ScanOp>& ops)
      : line_(line), ops_(ops) {
    ops_.clear();
  }

  // GET-CHAR and NEXT-CHAR: the byte at CH_ADD once spaces and control bytes
  // (the colour controls with their parameters) are passed over.
  std::uint8_t GetChar() {
    pos_ = Skip(pos_);
    return At(pos_);
  }
  std::uint8_t NextChar() {
    pos_ = Skip(pos_ + 1);
    return At(pos_);
  }
  bool Fail(std::string text, char report = 'C');
  const std::optional<RomFault>& fault() const { return fault_; }

  // FLAGS bit 6: the last value is a number.
  bool numeric() const { return numeric_; }
  void set_numeric(bool numeric) { numeric_ = numeric; }

  bool Scan();  // SCANNING: leaves CH_ADD after the expression
  bool ExpectNumber(After after);            // EXPT-1NUM
  bool ExpectString(After after);            // EXPT-EXP
  bool ExpectTwoNumbers(After after);        // EXPT-2NUM
  bool Class01(std::string_view statement);  // a variable to assign to
  bool Class04(std::string_view statement);  // a single-letter variable
  // Fails with `subject` and `rest` joined when no letter is at CH_ADD.
  std::optional<Variable> LookVars(std::string_view subject,
                                   std::string_view rest = {});
  bool StkVar(std::uint8_t c);  // subscripts and slices, at "("

 private:
  using Op = ScanOp;

  std::uint8_t At(size_t i) const {
    // Past the body the ROM meets the edit line's end marker.
    return i < line_.size() ? static_cast<std::uint8_t>(line_[i]) : 0x80;
  }
  // TEST-CHAR and SKIP-OVER: most bytes are taken as they stand.
  size_t Skip(size_t i) const {
    const std::uint8_t c = At(i);
    return c >= 0x21 || c == kEnter ? i : SkipOver(i);
  }
  size_t SkipOver(size_t i) const;
  std::uint8_t RawNext() { return At(++pos_); }  // CH-ADD+1

  bool StringSlices(bool at_to);
  bool Slicing();
  // One operand; `bracket_priority` becomes the priority that a "(" right
  // after it takes (0: the "(" ends the expression).
  bool Operand(std::uint8_t a, const syntax::Function* f,
               std::uint8_t& bracket_priority);
  bool QuotedString();
  bool FnCall();
  bool DecToFp();

  std::string_view line_;
  size_t pos_ = 0;
  bool numeric_ = true;
  std::uint8_t subscripts_left_ = 0;  // STK-VAR's B: 256 less the subscripts
  std::vector<Op>& ops_;
  std::optional<RomFault> fault_;
};

}  // namespace morla

#endif  // MORLA_CHECK_SCANNING_H_
