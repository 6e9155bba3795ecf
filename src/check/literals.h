// Literal operands in a stored line body, and the faults they make certain:
// a colour, coordinate, address, duration or character code out of range,
// PRINT AT off the screen, a division by 0, SQR of a negative number, VAL of
// a text that is no expression, a slice past a string literal's end. A
// literal is a number as stored (its text, then 0x0E and five bytes), with
// an optional sign and brackets around it; its value is that of its hidden
// form, the value the Spectrum computes with. Each check looks ahead from a
// keyword or operator and never moves the caller's walk. Every body given
// here ends in its 0x0D, which stops every read.
#ifndef MORLA_CHECK_LITERALS_H_
#define MORLA_CHECK_LITERALS_H_

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "format/hidden_number.h"
#include "format/line_record.h"
#include "tokeniser/keyword_table.h"

namespace morla {

struct ScanOp;
struct Nest;

// Tokens the runtime checks look at.
namespace token {
inline constexpr std::uint8_t
    kFn = KeywordByte("FN"),
    kAt = KeywordByte("AT"), kValString = KeywordByte("VAL$"),
    kCode = KeywordByte("CODE"), kVal = KeywordByte("VAL"),
    kSqr = KeywordByte("SQR"), kUsr = KeywordByte("USR"),
    kChr = KeywordByte("CHR$"), kBin = KeywordByte("BIN"),
    kLine = KeywordByte("LINE"), kThen = KeywordByte("THEN"),
    kTo = KeywordByte("TO"), kDefFn = KeywordByte("DEF FN"),
    kMerge = KeywordByte("MERGE"), kVerify = KeywordByte("VERIFY"),
    kBeep = KeywordByte("BEEP"), kCircle = KeywordByte("CIRCLE"),
    kInk = KeywordByte("INK"), kPaper = KeywordByte("PAPER"),
    kFlash = KeywordByte("FLASH"), kBright = KeywordByte("BRIGHT"),
    kInverse = KeywordByte("INVERSE"), kOver = KeywordByte("OVER"),
    kRead = KeywordByte("READ"), kData = KeywordByte("DATA"),
    kBorder = KeywordByte("BORDER"), kDim = KeywordByte("DIM"),
    kRem = KeywordByte("REM"), kFor = KeywordByte("FOR"),
    kGoSub = KeywordByte("GO SUB"), kInput = KeywordByte("INPUT"),
    kLoad = KeywordByte("LOAD"), kLet = KeywordByte("LET"),
    kPause = KeywordByte("PAUSE"), kNext = KeywordByte("NEXT"),
    kPoke = KeywordByte("POKE"), kPrint = KeywordByte("PRINT"),
    kPlot = KeywordByte("PLOT"), kSave = KeywordByte("SAVE"),
    kDraw = KeywordByte("DRAW"), kReturn = KeywordByte("RETURN");
static_assert(kInk + 5 == kOver);  // INK, PAPER, FLASH, BRIGHT, INVERSE, OVER
}  // namespace token

// The bytes of a number's text: digits, ".", and an exponent with its sign.
inline constexpr std::array<bool, 256> kNumberText = [] {
  std::array<bool, 256> text{};
  for (char c : {'.', 'E', 'e', '+', '-'})
    text[static_cast<std::uint8_t>(c)] = true;
  for (int c = '0'; c <= '9'; ++c) text[static_cast<size_t>(c)] = true;
  return text;
}();

inline std::uint8_t ByteAt(std::string_view body, size_t i) {
  return static_cast<std::uint8_t>(body[i]);
}

// Past the number whose text starts at `i` (a digit or "."): past its
// hidden form, or where its text ends when it has none.
size_t SkipNumber(std::string_view body, size_t i);
// Past the string literal whose opening quote is at `i` ("" inside it is
// one quote); the body's end when it is not closed.
size_t SkipString(std::string_view body, size_t i);
// The characters of the string literal whose opening quote is at `i`, ""
// read as one quote.
std::string StringText(std::string_view body, size_t i);

struct Literal {
  double value;
  size_t at;   // its first byte: the bracket, the sign or the number
  size_t end;  // the byte after it
};

// The literal at `i`: ["("] ["+" | "-"] [BIN] number [")"]; nullopt when
// something else stands there.
inline std::optional<Literal> ReadLiteral(std::string_view body, size_t i) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(body.data());
  const size_t last = body.size() - 1;  // the 0x0D
  auto number = [data](size_t at) {
    return data[at] == '.' || (data[at] >= '0' && data[at] <= '9');
  };
  size_t k = i;
  bool bracket = false, negative = false;
  if (!number(k)) {  // most literals are a number alone
    bracket = data[k] == '(';
    if (bracket) ++k;
    negative = data[k] == '-';
    if (negative || data[k] == '+') ++k;
    if (data[k] == token::kBin) ++k;
    if (!number(k)) return std::nullopt;
  }
  while (kNumberText[data[++k]]) {
  }
  size_t end = k + kHiddenNumberSize;
  if (data[k] != kHiddenNumberMarker || end > last) return std::nullopt;
  const double value = HiddenNumberValue(data + k + 1);
  if (bracket) {
    if (data[end] != ')') return std::nullopt;
    ++end;
  }
  return Literal{negative ? -value : value, i, end};
}

// std::floor of a finite `x`, without a call: every double from 2^52 up
// in size is whole already.
inline double Floor(double x) {
  if (!(std::abs(x) < 0x1p52)) return x;
  const double whole = static_cast<double>(static_cast<std::int64_t>(x));
  return whole > x ? whole - 1 : whole;
}

// `x` rounded as the ROM rounds it (FP-TO-BC): the whole number nearest
// above x - 0.5.
inline double Rounded(double x) { return Floor(x + 0.5); }

// Whether `c` may follow an expression that ends there: ",", ";", "'",
// ")", ":" or the line's end.
inline bool EndsExpression(std::uint8_t c) {
  return c == ',' || c == ';' || c == '\'' || c == ')' || c == ':' ||
         c == kEnter;
}

// The literal at `i` when it is the whole expression there.
inline std::optional<Literal> ReadWholeLiteral(std::string_view body,
                                               size_t i) {
  std::optional<Literal> literal = ReadLiteral(body, i);
  if (literal && !EndsExpression(ByteAt(body, literal->end)))
    return std::nullopt;
  return literal;
}

// How far a check looks ahead of its keyword: an expression longer than
// this is taken as no literal, so that nested ones cost no more than a
// walk each.
inline constexpr size_t kLookAhead = 256;

// Past the expression at `i`: at the first ",", ";", "'", ":", THEN, ")"
// outside brackets, or the line's end (also where it runs on past
// kLookAhead).
size_t SkipExpression(std::string_view body, size_t i);

// The whole-literal arguments of a list of up to three expressions
// separated by "," from `i` on; an argument that is no whole literal has
// none.
struct Arguments {
  std::array<Literal, 3> values;  // where `whole` is set
  std::array<bool, 3> whole{};
  size_t count = 0;  // the arguments read
  // The literal of argument `k`; nullptr when it is none or not read.
  const Literal* operator[](size_t k) const {
    return whole[k] ? &values[k] : nullptr;
  }
  size_t size() const { return count; }
};
Arguments ReadArguments(std::string_view body, size_t i, size_t count);

struct LiteralFault {
  size_t at;  // the body offset of the operand at fault
  std::string text;
};

// The fault of the statement or colour item whose keyword `token` stands at
// `i` (BORDER, PAUSE, POKE, BEEP, PLOT, DRAW, CIRCLE, INK to OVER).
std::optional<LiteralFault> ArgumentFault(std::string_view body, size_t i,
                                          std::uint8_t token);

// The fault of PRINT's AT at `i`. A row in the lower screen gives a fault
// with `lower_screen` set: it stands only where the program never changes
// the lower screen's size.
struct AtFault {
  LiteralFault fault;
  bool lower_screen = false;
};
std::optional<AtFault> PrintAtFault(std::string_view body, size_t i);

// The fault of the operator or function at `i` with its operand: "/" by 0,
// SQR of a negative number, CHR$ out of range, VAL or VAL$ of a string
// literal that is no expression of its type. `room`, `ops` and `nests` are
// the expression scanner's, kept from call to call.
std::optional<LiteralFault> OperandFault(std::string_view body, size_t i,
                                         std::string& room,
                                         std::vector<ScanOp>& ops,
                                         std::vector<Nest>& nests);

// The fault of slicing the string literal that starts at `i` (its opening
// quote), when a "(" follows it: a literal start or end past the string.
std::optional<LiteralFault> SliceFault(std::string_view body, size_t i);

// What stands between the brackets that open at `i`: each subscript's
// literal whole value (kUnknown where it is none, negative or holds TO),
// its offset, and whether a TO stands anywhere. The first kKept are kept;
// `count` counts them all.
struct Subscripts {
  static constexpr size_t kKept = 4;
  static constexpr std::int64_t kUnknown = -1;
  std::array<std::int64_t, kKept> values{};
  std::array<size_t, kKept> at{};
  size_t count = 0;
  bool slice = false;
  bool complete = true;  // the closing bracket was found
  size_t kept() const { return count < kKept ? count : kKept; }
};
Subscripts ReadSubscripts(std::string_view body, size_t i);

// The whole number of the literal that fills [i, end), if it is one.
std::optional<std::int64_t> WholeBetween(std::string_view body, size_t i,
                                         size_t end);

}  // namespace morla

#endif  // MORLA_CHECK_LITERALS_H_
