// The line check walks the statement table the way the ROM's LINE-SCAN does
// in syntax mode, with SCANNING (scanning.cc) for expressions and variables.
// Names in comments (CHECK-END, PR-ITEM-1, ...) are the ROM routines each
// part follows.
#include "check/line_scan.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#include "check/scanning.h"
#include "check/syntax_tables.h"
#include "tokeniser/keywords.h"

namespace morla {
namespace {

using syntax::Routine;
using syntax::Type;

// SUBPPC counts statements in a signed byte: the 128th is refused.
constexpr int kMaxStatements = 127;

// What follows a statement once its operands are checked.
enum class Flow { kFault, kNext, kLineEnd, kAfterThen };

class LineScanner {
 public:
  LineScanner(std::string_view body, std::string& room,
              std::vector<ScanOp>& ops, bool copied = false)
      : body_(body), s_(body, room, ops, copied) {}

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
    const bool save = name == "SAVE", merge = name == "MERGE";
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
  LineScanner scanner(body, room, ops);
  if (scanner.Run()) return std::nullopt;
  const ScanFault& fault = *scanner.scanning().fault();
  const RomCursor& cursor = scanner.scanning().cursor();
  return RomFault{fault.report, cursor.RomOffset(fault.at),
                  std::min(fault.at, body.size()), fault.text};
}

namespace {

// How a line's shape takes each byte outside strings.
enum ShapeClass : std::uint8_t {
  kKeep,       // as it stands
  kSpace,      // as it stands, but GET-CHAR passes over it
  kNoShape,    // a control byte: the line has no shape
  kLineEnd,    // the check stops here
  kHidden,     // a hidden number, left out
  kDigit,      // a run of digits, one byte
  kQuote,      // a string, one byte
  kRemToken,   // the rest is a REM's text
};
constexpr std::array<std::uint8_t, 256> kShapeClass = [] {
  std::array<std::uint8_t, 256> shape{};
  for (size_t c = 0; c < 0x20; ++c) shape[c] = kNoShape;
  shape[' '] = kSpace;
  shape[kEnter] = kLineEnd;
  shape[RomCursor::kHiddenNumber] = kHidden;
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
  ok[kEnter] = ok[RomCursor::kHiddenNumber] = ok['"'] = false;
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
constexpr size_t kWord = sizeof(std::uint64_t);
// Where keeping shapes stops: lines have so few shapes in common after
// this many that the shapes cost more than they save, or the kept shapes
// have grown this large.
constexpr size_t kTrialLines = 1024, kMaxKeptBytes = size_t{1} << 24;

// Passes over the hidden number at `p`; false when it is cut short or
// another 0x0E follows it (the check reads that one as a byte).
bool PassHidden(const std::uint8_t*& p, const std::uint8_t* end) {
  p += RomCursor::kHiddenNumberSize;
  return p <= end && *p != RomCursor::kHiddenNumber;
}

}  // namespace

AcceptedShapes::AcceptedShapes() = default;
AcceptedShapes::~AcceptedShapes() = default;

bool AcceptedShapes::Take(const std::uint8_t* line, size_t size) {
  const std::uint8_t* p = line;
  const std::uint8_t* const end = line + size;  // the added 0x0D
  if (key_.size() < size + kWord) key_.resize(size + 2 * kWord);
  auto* const key = reinterpret_cast<std::uint8_t*>(key_.data());
  size_t k = 0;
  std::uint8_t last = 0;  // the shape's last byte that is not a space
  if (*p == RomCursor::kHiddenNumber && !PassHidden(p, end)) return false;
  for (;;) {
    std::uint8_t c = *p;
    const std::uint8_t shape = kShapeClass[c];
    if (shape == kKeep) {
      key[k++] = last = c;
      ++p;
      continue;
    }
    if (shape == kDigit) {
      // DEC-TO-FP and the name of a variable read any digits alike, across
      // hidden numbers; only BIN and an exponent read their value. Which of
      // them may read the run shows in the bytes before it.
      std::uint8_t reader = kDigitReader[last];
      if (reader == kSignReads) {
        size_t j = k - 1;
        while (j > 0 && key[j - 1] == ' ') --j;
        reader = j > 0 && (key[j - 1] | 0x20) == 'e' ? kExponentReads
                                                      : kDecimalReads;
      }
      if (reader == kDecimalReads) {
        do {
          ++p;
          if (*p == RomCursor::kHiddenNumber && !PassHidden(p, end))
            return false;
        } while (IsDigit(*p));
      } else {
        const unsigned base = reader == kBinReads ? 2 : 10;
        const unsigned limit =
            reader == kBinReads ? 0x10000 : kFirstOverflowingExponent;
        unsigned value = 0;
        do {
          const unsigned digit = *p - '0';
          if (digit >= base) return false;
          value = std::min(value * base + digit, limit);
          ++p;
          if (*p == RomCursor::kHiddenNumber && !PassHidden(p, end))
            return false;
        } while (IsDigit(*p));
        if (value >= limit) return false;
      }
      // Digits after spaces may go on the run (BIN's digits do).
      if (*p == ' ') {
        const std::uint8_t* after = p;
        while (*after == ' ') ++after;
        if (IsDigit(*after) || *after == RomCursor::kHiddenNumber)
          return false;
      }
      key[k++] = last = kDigitShape;
      continue;
    }
    switch (shape) {
      case kSpace:
        key[k++] = c;
        ++p;
        continue;
      case kHidden:
        if (!PassHidden(p, end)) return false;
        continue;
      case kQuote:
        // S-QUOTE: two quotes stand for one.
        ++p;
        for (;;) {
          c = *p++;
          if (c == '"') {
            if (*p == '"') {
              ++p;
              continue;
            }
            if (*p == RomCursor::kHiddenNumber) return false;
            break;
          }
          if (!kStringByte[c]) return false;
        }
        key[k++] = last = kStringShape;
        continue;
      case kRemToken:
        // The check reads a REM's text only for a UTF-8 character, as
        // RemText does, up to the first 0x0D.
        for (const std::uint8_t* r = p + 1; *r != kEnter; ++r) {
          if (*r >= 0xC0 && (r[1] & 0xC0) == 0x80) return false;
        }
        key[k++] = c;
        break;
      case kLineEnd:
        break;
      default:
        return false;
    }
    break;
  }
  if (k == 0) return false;  // an empty slot is one of size 0
  std::memset(key + k, 0, kWord);
  key_size_ = k;
  hash_ = Hash();
  return true;
}

std::uint64_t AcceptedShapes::Hash() const {
  std::uint64_t h = key_size_ * 0x9E3779B97F4A7C15u;
  for (size_t i = 0; i < key_size_; i += kWord) {
    std::uint64_t word;
    std::memcpy(&word, key_.data() + i, kWord);
    h = (std::rotl(h, 23) ^ word) * 0x9E3779B97F4A7C15u;
  }
  return h ^ (h >> 31);
}

// The slot that holds the shape taken, or the empty one where it would go.
AcceptedShapes::Slot* AcceptedShapes::Find() {
  const size_t mask = slots_.size() - 1;
  for (size_t i = hash_ & mask;; i = (i + 1) & mask) {
    Slot& slot = slots_[i];
    if (slot.size == 0) return &slot;
    if (slot.hash == hash_ && slot.size == key_size_ &&
        std::memcmp(keys_.data() + slot.at, key_.data(), key_size_) == 0)
      return &slot;
  }
}

bool AcceptedShapes::Known() {
  if (slots_.empty()) slots_.resize(256);
  const bool known = Find()->size != 0;
  ++asked_;
  found_ += known;
  if (asked_ == kTrialLines && found_ < kTrialLines / 4) worth_ = false;
  return known;
}

void AcceptedShapes::Add() {
  if (keys_.size() + key_size_ > kMaxKeptBytes) return;
  if ((kept_ + 1) * 2 > slots_.size()) {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    const size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
      if (slot.size == 0) continue;
      size_t i = slot.hash & mask;
      while (slots_[i].size != 0) i = (i + 1) & mask;
      slots_[i] = slot;
    }
  }
  Slot* slot = Find();
  if (slot->size != 0) return;
  *slot = {hash_, static_cast<std::uint32_t>(keys_.size()),
           static_cast<std::uint32_t>(key_size_)};
  keys_.append(key_.data(), key_size_);
  ++kept_;
}

LineChecker::LineChecker() = default;
LineChecker::~LineChecker() = default;

// The statement routines are inlined into one function: on most lines the
// calls between them would cost more than their work.
[[gnu::flatten]] std::optional<size_t> LineChecker::Check(std::string_view body,
                                                          std::string& text) {
  RomCursor::Copy(body, room_);
  // A line of a shape accepted before is accepted the same way.
  const bool shaped =
      shapes_.worth() &&
      shapes_.Take(reinterpret_cast<const std::uint8_t*>(room_.data()),
                   body.size());
  if (shaped && shapes_.Known()) {
    text_to_scan_ = false;
    return std::nullopt;
  }
  LineScanner scanner(body, room_, ops_, true);
  const bool accepted = scanner.Run();
  text_to_scan_ = !accepted || scanner.odd_text();
  if (shaped && !text_to_scan_) shapes_.Add();
  if (accepted) return std::nullopt;
  const ScanFault& fault = *scanner.scanning().fault();
  text = fault.text;
  return std::min(fault.at, body.size());
}

}  // namespace morla
