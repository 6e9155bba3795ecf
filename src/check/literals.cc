// Literal operands and the faults they make certain. The bounds are those the
// Spectrum checks when the statement runs, each value first rounded as the
// ROM rounds it (FP-TO-BC: the whole number nearest above x - 0.5).
#include "check/literals.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "check/reports.h"
#include "check/scanning.h"

namespace morla {
namespace {

// The byte at `i`, or the line's end past the body.
std::uint8_t At(std::string_view body, size_t i) {
  return i < body.size() ? ByteAt(body, i) : kEnter;
}

// The bytes SkipExpression looks at; it passes over every other.
constexpr std::array<bool, 256> kExpressionStop = [] {
  std::array<bool, 256> stop{};
  for (std::uint8_t c :
       {std::uint8_t{'"'}, kHiddenNumberMarker, kEnter, std::uint8_t{':'},
        std::uint8_t{'('}, std::uint8_t{')'}, std::uint8_t{','},
        std::uint8_t{';'}, std::uint8_t{'\''}, token::kThen}) {
    stop[c] = true;
  }
  return stop;
}();

bool IsWhole(double x) { return Floor(x) == x && std::abs(x) < 1e15; }

// How the literal is written: its bytes without the hidden form, BIN by
// its name.
std::string LiteralText(std::string_view body, const Literal& literal) {
  std::string text;
  for (size_t k = literal.at; k < literal.end;) {
    const std::uint8_t c = ByteAt(body, k);
    if (c == kHiddenNumberMarker) {
      k += kHiddenNumberSize;
      continue;
    }
    if (c == token::kBin) {
      text += "BIN ";
    } else {
      text += static_cast<char>(c);
    }
    ++k;
  }
  return text;
}

// A string literal as a message shows it, cut when long.
std::string Quoted(std::string_view body, size_t at, size_t end) {
  constexpr size_t kShown = 24;
  std::string_view text = body.substr(at, end - at);
  if (text.size() <= kShown) return std::string(text);
  return std::string(text.substr(0, kShown)) + "...\"";
}

LiteralFault OutOfRange(std::string_view body, const Literal& literal,
                        std::string_view name, std::string_view range,
                        char report = 'B') {
  return {literal.at, std::string(name) + " " + LiteralText(body, literal) +
                          " is outside " + std::string(range) + ": this " +
                          StopsWith(report)};
}

// A colour keyword and the values it takes from 0 to 9 (bit n: n is taken).
struct ColourRule {
  std::uint8_t token;
  std::uint16_t taken;
  std::string_view name, range;
};
// In token order from INK; BORDER last.
constexpr std::array<ColourRule, 7> kColours = {{
    {token::kInk, 0x3FF, "INK", "0 to 9"},
    {token::kPaper, 0x3FF, "PAPER", "0 to 9"},
    {token::kFlash, 0x103, "FLASH", "0, 1 or 8"},
    {token::kBright, 0x103, "BRIGHT", "0, 1 or 8"},
    {token::kInverse, 0x003, "INVERSE", "0 or 1"},
    {token::kOver, 0x003, "OVER", "0 or 1"},
    {token::kBorder, 0x0FF, "BORDER", "0 to 7"},
}};

// A statement's arguments, each within bounds once rounded.
struct Bound {
  double low, high;
  std::string_view name, range;
};
struct ArgumentRule {
  std::uint8_t token;
  bool colour_items;  // colour items may come first (PLOT, DRAW, CIRCLE)
  size_t count;       // the arguments read
  std::array<Bound, 2> bounds;
};
constexpr std::array<ArgumentRule, 5> kArguments = {{
    {token::kPause, false, 1, {{{0, 65535, "PAUSE", "0 to 65535"}}}},
    {token::kPoke,
     false,
     2,
     {{{0, 65535, "POKE's address", "0 to 65535"},
       {-255, 255, "POKE's value", "-255 to 255"}}}},
    {token::kPlot,
     true,
     2,
     {{{0, 255, "PLOT's x", "0 to 255"}, {0, 175, "PLOT's y", "0 to 175"}}}},
    {token::kDraw,
     true,
     3,
     {{{-255, 255, "DRAW's x", "-255 to 255"},
       {-175, 175, "DRAW's y", "-175 to 175"}}}},
    {token::kCircle,
     true,
     3,
     {{{0, 255, "CIRCLE's x", "0 to 255"},
       {0, 175, "CIRCLE's y", "0 to 175"}}}},
}};

std::optional<LiteralFault> ColourFault(std::string_view body, size_t i,
                                        const ColourRule& rule) {
  const std::optional<Literal> literal = ReadWholeLiteral(body, i + 1);
  if (!literal) return std::nullopt;
  const double v = Rounded(literal->value);
  if (v < 0 || v > 255)
    return OutOfRange(body, *literal, rule.name, rule.range);
  if (v <= 9 && (rule.taken >> static_cast<int>(v) & 1) != 0) {
    return std::nullopt;
  }
  return LiteralFault{literal->at, std::string(rule.name) + " takes " +
                                       std::string(rule.range) + ": " +
                                       std::string(rule.name) + " " +
                                       LiteralText(body, *literal) + " " +
                                       StopsWith('K')};
}

// A circle the Spectrum cannot draw whole: its edge off the screen. The
// left edge may stand one pixel off, as the ROM's arcs round.
std::optional<LiteralFault> CircleFault(std::string_view body, const Literal& x,
                                        const Literal& y, const Literal& r) {
  if (!IsWhole(x.value) || !IsWhole(y.value) || !IsWhole(r.value)) {
    return std::nullopt;
  }
  const double radius = std::abs(r.value);
  std::string_view edge;
  if (x.value + radius > 255) {
    edge = "right";
  } else if (x.value - radius < -1) {
    edge = "left";
  } else if (y.value + radius > 175) {
    edge = "top";
  } else if (y.value - radius < 0) {
    edge = "bottom";
  } else {
    return std::nullopt;
  }
  return LiteralFault{r.at, "CIRCLE " + LiteralText(body, x) + "," +
                                LiteralText(body, y) + "," +
                                LiteralText(body, r) + " reaches past the " +
                                std::string(edge) +
                                " edge of the screen: this " + StopsWith('B')};
}

// BEEP: the duration from 0 to 10 seconds, the pitch from -60 up, and the
// note's cycles (duration times frequency) within 65535. A 48K refuses a
// pitch of 70; OpenSE BASIC plays it, so only a pitch above 70 is certain.
std::optional<LiteralFault> BeepFault(std::string_view body, size_t i) {
  const Arguments args = ReadArguments(body, i, 2);
  const Literal* const duration = args[0];
  const Literal* const pitch = args[1];
  if (duration && (duration->value < 0 || Rounded(duration->value) > 10)) {
    return OutOfRange(body, *duration, "BEEP's duration", "0 to 10 seconds");
  }
  if (pitch && (pitch->value < -60 || pitch->value > 70)) {
    return OutOfRange(body, *pitch, "BEEP's pitch", "-60 to 69");
  }
  // Middle C, pitch 0, is 261.63 Hz. The margin keeps the ROM's rounding of
  // the frequency out of the verdict. Below 4 seconds no pitch is too high.
  constexpr double kMiddleC = 261.6255653, kMostCycles = 65535 * 1.01;
  if (!duration || !pitch || duration->value < 4) return std::nullopt;
  const double cycles =
      duration->value * kMiddleC * std::exp2(pitch->value / 12);
  if (cycles <= kMostCycles) return std::nullopt;
  return LiteralFault{duration->at,
                      "BEEP " + LiteralText(body, *duration) + "," +
                          LiteralText(body, *pitch) +
                          " is a note too long for its pitch (duration times "
                          "frequency above 65535): this " +
                          StopsWith('B')};
}

// Past the colour items at `i` (INK 2; and the like).
size_t SkipColourItems(std::string_view body, size_t i) {
  while (At(body, i) >= token::kInk && At(body, i) <= token::kOver) {
    i = SkipExpression(body, i + 1);
    if (At(body, i) != ';' && At(body, i) != ',') break;
    ++i;
  }
  return i;
}

// Past the subscript or slice bound at `i`: at "," or ")" outside brackets,
// or at TO; `to` is set at TO.
size_t SkipBound(std::string_view body, size_t i, bool& to) {
  int depth = 0;
  to = false;
  const size_t give_up = i + kLookAhead;
  while (i < body.size()) {
    if (i > give_up) return body.size() - 1;
    const std::uint8_t c = ByteAt(body, i);
    if (c == '"') {
      i = SkipString(body, i);
      continue;
    }
    if (c == kHiddenNumberMarker) {
      i += kHiddenNumberSize;
      continue;
    }
    if (c == kEnter || c == ':') return i;
    if (depth == 0 && (c == ',' || c == ')')) return i;
    if (depth == 0 && c == token::kTo) {
      to = true;
      return i;
    }
    if (c == '(') ++depth;
    if (c == ')') --depth;
    ++i;
  }
  return i;
}

}  // namespace

std::optional<std::int64_t> WholeBetween(std::string_view body, size_t i,
                                         size_t end) {
  const std::optional<Literal> literal = ReadLiteral(body, i);
  if (!literal || literal->end != end || !IsWhole(literal->value)) {
    return std::nullopt;
  }
  return static_cast<std::int64_t>(literal->value);
}

namespace {}  // namespace

size_t SkipNumber(std::string_view body, size_t i) {
  while (i < body.size() && kNumberText[ByteAt(body, i)]) ++i;
  if (i < body.size() && ByteAt(body, i) == kHiddenNumberMarker) {
    return std::min(i + kHiddenNumberSize, body.size());
  }
  return i;
}

size_t SkipString(std::string_view body, size_t i) {
  const size_t last = body.size() - 1;
  for (++i;;) {
    const void* quote = std::memchr(body.data() + i, '"', last - i);
    if (quote == nullptr) return last;  // not closed
    i = static_cast<size_t>(static_cast<const char*>(quote) - body.data()) + 1;
    if (body[i] != '"') return i;
    ++i;  // "" stands for one quote
  }
}

std::string StringText(std::string_view body, size_t i) {
  const size_t end = SkipString(body, i);
  const size_t stop = body[end - 1] == '"' && end > i + 1 ? end - 1 : end;
  std::string text;
  for (size_t k = i + 1; k < stop; ++k) {
    text += body[k];
    if (body[k] == '"') ++k;  // "" stands for one quote
  }
  return text;
}

size_t SkipExpression(std::string_view body, size_t i) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(body.data());
  const size_t last = body.size() - 1;
  const size_t give_up = i + kLookAhead;
  int depth = 0;
  for (;; ++i) {
    // Only a byte that stops the run can end the expression: the look
    // ahead is given up at the first one past its end.
    while (!kExpressionStop[data[i]]) ++i;
    if (i > give_up) return last;
    switch (data[i]) {
      case '"':
        i = SkipString(body, i) - 1;
        break;
      case kHiddenNumberMarker:
        i += kHiddenNumberSize - 1;
        if (i >= last) return last;
        break;
      case '(':
        ++depth;
        break;
      case ')':
        if (depth == 0) return i;
        --depth;
        break;
      case ',':
      case ';':
      case '\'':
      case token::kThen:
        if (depth == 0) return i;
        break;
      default:  // the line's end or ":"
        return i;
    }
  }
}

Arguments ReadArguments(std::string_view body, size_t i, size_t count) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(body.data());
  Arguments args;
  count = std::min(count, args.values.size());
  while (args.count < count) {
    // Every read stops at the body's 0x0D or before: `i` stays in it.
    const size_t k = args.count++;
    if (const std::optional<Literal> literal = ReadWholeLiteral(body, i)) {
      args.values[k] = *literal;
      args.whole[k] = true;
      i = literal->end;
    } else {
      i = SkipExpression(body, i);
    }
    if (data[i] != ',') break;
    ++i;
  }
  return args;
}

std::optional<LiteralFault> ArgumentFault(std::string_view body, size_t i,
                                          std::uint8_t token) {
  if (token >= token::kInk && token <= token::kOver) {
    return ColourFault(body, i, kColours[token - token::kInk]);
  }
  if (token == token::kBorder) return ColourFault(body, i, kColours.back());
  if (token == token::kBeep) return BeepFault(body, i + 1);
  for (const ArgumentRule& rule : kArguments) {
    if (rule.token != token) continue;
    const size_t first =
        rule.colour_items ? SkipColourItems(body, i + 1) : i + 1;
    const Arguments args = ReadArguments(body, first, rule.count);
    for (size_t k = 0; k < args.size() && k < rule.bounds.size(); ++k) {
      const Bound& bound = rule.bounds[k];
      if (args[k] && (Rounded(args[k]->value) < bound.low ||
                      Rounded(args[k]->value) > bound.high)) {
        return OutOfRange(body, *args[k], bound.name, bound.range);
      }
    }
    if (token == token::kCircle && args.size() == 3 && args[0] && args[1] &&
        args[2]) {
      return CircleFault(body, *args[0], *args[1], *args[2]);
    }
    return std::nullopt;
  }
  return std::nullopt;
}

std::optional<AtFault> PrintAtFault(std::string_view body, size_t i) {
  const Arguments args = ReadArguments(body, i + 1, 2);
  if (args.size() < 2) return std::nullopt;
  // The ROM looks at the column first. A negative value counts by its size.
  if (args[1] && args[1]->value >= 0 && Rounded(args[1]->value) > 31) {
    return AtFault{OutOfRange(body, *args[1], "PRINT AT's column", "0 to 31")};
  }
  if (!args[0] || args[0]->value < 0) return std::nullopt;
  const double row = Rounded(args[0]->value);
  if (row > 22) {
    return AtFault{OutOfRange(body, *args[0], "PRINT AT's row", "0 to 21")};
  }
  if (row < 22) return std::nullopt;
  return AtFault{{args[0]->at, "PRINT AT's row " + LiteralText(body, *args[0]) +
                                   " is in the lower screen (rows 0 to 21 "
                                   "are the upper): this " +
                                   StopsWith('5')},
                 true};
}

std::optional<LiteralFault> OperandFault(std::string_view body, size_t i,
                                         std::string& room,
                                         std::vector<ScanOp>& ops,
                                         std::vector<Nest>& nests) {
  const std::uint8_t op = ByteAt(body, i);
  if (op == token::kVal || op == token::kValString) {
    if (At(body, i + 1) != '"') return std::nullopt;
    const size_t end = SkipString(body, i + 1);
    if (At(body, end) == '(' || end > body.size()) return std::nullopt;
    const std::string text = StringText(body, i + 1);
    Scanning scan(text, room, ops, nests);
    const bool numeric = op == token::kVal;
    char report = 0;
    if (!scan.Scan()) {
      report = scan.fault()->report;
    } else if (scan.GetChar() != kEnter || scan.numeric() != numeric) {
      report = 'C';
    }
    if (report == 0) return std::nullopt;
    return LiteralFault{
        i + 1, std::string(op == token::kVal ? "VAL " : "VAL$ ") +
                   Quoted(body, i + 1, end) + " is no " +
                   (numeric ? "numeric" : "string") + " expression: this " +
                   StopsWith(report)};
  }
  const std::optional<Literal> operand = ReadLiteral(body, i + 1);
  if (!operand || At(body, operand->end) == '^') return std::nullopt;
  if (op == '/' && operand->value == 0) {
    return LiteralFault{operand->at, "division by " +
                                         LiteralText(body, *operand) +
                                         ": this " + StopsWith('6')};
  }
  if (op == token::kSqr && operand->value < 0) {
    return LiteralFault{operand->at, "SQR of the negative number " +
                                         LiteralText(body, *operand) +
                                         ": this " + StopsWith('A')};
  }
  if (op == token::kChr &&
      (Rounded(operand->value) < 0 || Rounded(operand->value) > 255)) {
    return OutOfRange(body, *operand, "CHR$", "0 to 255");
  }
  return std::nullopt;
}

std::optional<LiteralFault> SliceFault(std::string_view body, size_t i) {
  const size_t end = SkipString(body, i);
  if (At(body, end) != '(') return std::nullopt;
  const std::int64_t length =
      static_cast<std::int64_t>(StringText(body, i).size());
  // "(" [first] [TO [last]] ")", each a whole literal: anything else is
  // left alone.
  size_t k = end + 1;
  std::optional<std::int64_t> first = 1, last;
  if (At(body, k) != token::kTo) {
    const std::optional<Literal> literal = ReadLiteral(body, k);
    if (!literal || !IsWhole(literal->value)) return std::nullopt;
    first = static_cast<std::int64_t>(literal->value);
    k = literal->end;
  }
  if (At(body, k) == token::kTo) {
    ++k;
    last = length;
    if (At(body, k) != ')') {
      const std::optional<Literal> literal = ReadLiteral(body, k);
      if (!literal || !IsWhole(literal->value)) return std::nullopt;
      last = static_cast<std::int64_t>(literal->value);
      k = literal->end;
    }
  } else {
    last = first;
  }
  if (At(body, k) != ')' || *first < 0 || *last < 0 || *first > *last) {
    return std::nullopt;  // no literal slice, or an empty one
  }
  if (*first >= 1 && *last <= length) return std::nullopt;
  return LiteralFault{
      end, std::string("the slice of ") + Quoted(body, i, end) +
               (*first < 1 ? " starts before its first character"
                           : " reaches past its " + std::to_string(length) +
                                 " characters") +
               ": this " + StopsWith('3')};
}

Subscripts ReadSubscripts(std::string_view body, size_t i) {
  Subscripts subscripts;
  size_t k = i + 1;
  for (;;) {
    const size_t start = k;
    bool to = false;
    k = SkipBound(body, k, to);
    std::int64_t value = Subscripts::kUnknown;
    if (to) {
      subscripts.slice = true;
      bool again = false;
      k = SkipBound(body, k + 1, again);
    } else {
      value = WholeBetween(body, start, k).value_or(Subscripts::kUnknown);
      if (value < 0) value = Subscripts::kUnknown;
    }
    if (subscripts.count < Subscripts::kKept) {
      subscripts.values[subscripts.count] = value;
      subscripts.at[subscripts.count] = start;
    }
    ++subscripts.count;
    if (At(body, k) != ',') {
      subscripts.complete = At(body, k) == ')';
      break;
    }
    ++k;
  }
  return subscripts;
}

}  // namespace morla
