#include "tokeniser/atokens.h"

#include <array>
#include <bit>
#include <cstdint>

#include "text/bytes.h"
#include "tokeniser/lexer.h"

namespace morla {
namespace {

constexpr char kQuoteByte = '"';

// What a rule asks of the current token.
enum class TokenIs {
  kEmpty,
  kExactly,    // equal to the rule's text in any letter case
  kSpacedOut,  // the same, with spaces dropped after it (a run of two or more)
  kQuoteLed,
  kNotQuoteLed,
  kLetterLed,
  kDotLed,
  kDigitLed,
  kNotAlnumLed,
  kAtFirstMark,      // a number whose only "E"/"e" is its last byte
  kDotNumberNoMark,  // "."-led, holds a digit, no "E"/"e" yet
};

// What a rule asks of the next byte c.
enum class ByteIs {
  kSpace,
  kNotSpace,
  kChar,  // equal to the rule's byte in any letter case
  kQuote,
  kNotQuote,
  kAlnum,
  kNotAlnum,
  kDigit,
  kNotDigit,
  kNumberByte,  // digit, ".", "E" or "e"
  kMark,        // "E" or "e"
  kSign,        // "+" or "-"
  kOther,       // neither letter, digit nor space
};

struct Rule {
  TokenIs token;
  std::string_view text;  // upper case
  ByteIs byte;
  char ch;  // upper case
  LexAction action;
};

// Tried in order for every byte; the first rule whose two tests hold applies.
// When none holds, the byte is dropped (only a space ever is).
constexpr Rule kRules[] = {
    {TokenIs::kEmpty, "", ByteIs::kNotSpace, 0, LexAction::kAppend},
    // The compound keywords, in any letter case, with one space or more
    // where the keyword has one: the first is kept, the others are dropped.
    // A head whose one space is not followed by the compound's next byte
    // goes on as a word ("GO 1"); after a run of spaces it ends there
    // ("GO  1" is "GO " and "1").
    {TokenIs::kExactly, "OPEN", ByteIs::kSpace, 0, LexAction::kAppend},
    {TokenIs::kExactly, "OPEN ", ByteIs::kSpace, 0, LexAction::kDrop},
    {TokenIs::kExactly, "OPEN ", ByteIs::kChar, '#', LexAction::kEmitJoined},
    {TokenIs::kSpacedOut, "OPEN ", ByteIs::kAlnum, 0,
     LexAction::kEmitStartByte},
    {TokenIs::kExactly, "CLOSE", ByteIs::kSpace, 0, LexAction::kAppend},
    {TokenIs::kExactly, "CLOSE ", ByteIs::kSpace, 0, LexAction::kDrop},
    {TokenIs::kExactly, "CLOSE ", ByteIs::kChar, '#', LexAction::kEmitJoined},
    {TokenIs::kSpacedOut, "CLOSE ", ByteIs::kAlnum, 0,
     LexAction::kEmitStartByte},
    {TokenIs::kExactly, "DEF", ByteIs::kSpace, 0, LexAction::kAppend},
    {TokenIs::kExactly, "DEF ", ByteIs::kSpace, 0, LexAction::kDrop},
    {TokenIs::kExactly, "DEF ", ByteIs::kChar, 'F', LexAction::kAppend},
    {TokenIs::kSpacedOut, "DEF ", ByteIs::kAlnum, 0, LexAction::kEmitStartByte},
    {TokenIs::kExactly, "DEF F", ByteIs::kChar, 'N', LexAction::kAppend},
    {TokenIs::kExactly, "DEF FN", ByteIs::kSpace, 0, LexAction::kEmitDropByte},
    {TokenIs::kExactly, "GO", ByteIs::kSpace, 0, LexAction::kAppend},
    {TokenIs::kExactly, "GO ", ByteIs::kSpace, 0, LexAction::kDrop},
    {TokenIs::kExactly, "GO ", ByteIs::kChar, 'T', LexAction::kAppend},
    {TokenIs::kExactly, "GO ", ByteIs::kChar, 'S', LexAction::kAppend},
    {TokenIs::kSpacedOut, "GO ", ByteIs::kAlnum, 0, LexAction::kEmitStartByte},
    {TokenIs::kExactly, "GO T", ByteIs::kChar, 'O', LexAction::kAppend},
    {TokenIs::kExactly, "GO TO", ByteIs::kSpace, 0, LexAction::kEmitDropByte},
    {TokenIs::kExactly, "INKEY", ByteIs::kChar, '$', LexAction::kAppend},
    {TokenIs::kExactly, "SCREEN", ByteIs::kChar, '$', LexAction::kAppend},
    {TokenIs::kExactly, "VAL", ByteIs::kChar, '$', LexAction::kAppend},
    {TokenIs::kExactly, "STR", ByteIs::kChar, '$', LexAction::kAppend},
    {TokenIs::kExactly, "CHR", ByteIs::kChar, '$', LexAction::kAppend},
    // The rest of a body after REM is its text, as written.
    {TokenIs::kExactly, "REM", ByteIs::kNotAlnum, 0, LexAction::kEmitRest},
    {TokenIs::kExactly, "<", ByteIs::kChar, '>', LexAction::kEmitJoined},
    {TokenIs::kExactly, "<", ByteIs::kChar, '=', LexAction::kEmitJoined},
    {TokenIs::kExactly, ">", ByteIs::kChar, '=', LexAction::kEmitJoined},
    {TokenIs::kNotQuoteLed, "", ByteIs::kQuote, 0, LexAction::kEmitStartByte},
    {TokenIs::kQuoteLed, "", ByteIs::kNotQuote, 0, LexAction::kAppend},
    {TokenIs::kQuoteLed, "", ByteIs::kQuote, 0, LexAction::kEmitJoined},
    {TokenIs::kLetterLed, "", ByteIs::kAlnum, 0, LexAction::kAppend},
    {TokenIs::kLetterLed, "", ByteIs::kNotAlnum, 0,
     LexAction::kEmitStartByteOrEmpty},
    // Exponent notation as the Spectrum reads it: 1E-3, 1e3, .5E3, .5e-3.
    {TokenIs::kAtFirstMark, "", ByteIs::kSign, 0, LexAction::kAppend},
    {TokenIs::kDotNumberNoMark, "", ByteIs::kMark, 0, LexAction::kAppend},
    {TokenIs::kDotLed, "", ByteIs::kDigit, 0, LexAction::kAppend},
    {TokenIs::kDigitLed, "", ByteIs::kNumberByte, 0, LexAction::kAppend},
    {TokenIs::kDigitLed, "", ByteIs::kNotDigit, 0,
     LexAction::kEmitStartByteOrEmpty},
    {TokenIs::kNotAlnumLed, "", ByteIs::kChar, '.', LexAction::kEmitStartByte},
    {TokenIs::kNotAlnumLed, "", ByteIs::kOther, 0, LexAction::kEmitStartByte},
    {TokenIs::kNotAlnumLed, "", ByteIs::kAlnum, 0, LexAction::kEmitStartByte},
};

// Texts and bytes are compared in any letter case, so the table holds them
// in upper case only.
constexpr bool UpperCaseOnly() {
  for (const Rule& rule : kRules) {
    if (rule.ch != UpperByte(rule.ch)) return false;
    for (char c : rule.text)
      if (c != UpperByte(c)) return false;
  }
  return true;
}
static_assert(UpperCaseOnly());

constexpr bool ByteHolds(const Rule& rule, char c) {
  switch (rule.byte) {
    case ByteIs::kSpace:
      return c == ' ';
    case ByteIs::kNotSpace:
      return c != ' ';
    case ByteIs::kChar:
      return UpperByte(c) == rule.ch;
    case ByteIs::kQuote:
      return c == kQuoteByte;
    case ByteIs::kNotQuote:
      return c != kQuoteByte;
    case ByteIs::kAlnum:
      return IsAlnum(c);
    case ByteIs::kNotAlnum:
      return !IsAlnum(c);
    case ByteIs::kDigit:
      return IsDigit(c);
    case ByteIs::kNotDigit:
      return !IsDigit(c);
    case ByteIs::kNumberByte:
      return IsDigit(c) || c == '.' || IsExponentMark(c);
    case ByteIs::kMark:
      return IsExponentMark(c);
    case ByteIs::kSign:
      return c == '+' || c == '-';
    case ByteIs::kOther:
      return !IsAlnum(c) && c != ' ';
  }
  return false;
}

// What the rules can see of a token: whether it is a prefix of one of the
// texts that the rules compare with (and which, in upper case), the class of
// its first byte, the exponent-mark facts, and whether a byte was dropped.
// Tokens with the same shape meet the same rules, so the shapes reachable from
// the empty token are the lexer's states. A token of white space alone (kWhite,
// led by a tab, CR or LF) is one that the end of a body drops: the rules treat
// it as any kOther token.
enum class Lead : std::uint8_t {
  kNone,
  kQuote,
  kLetter,
  kDot,
  kDigit,
  kWhite,
  kOther
};

constexpr Lead LeadOf(char c) {
  if (c == kQuoteByte) return Lead::kQuote;
  if (IsLetter(c)) return Lead::kLetter;
  if (c == '.') return Lead::kDot;
  if (IsDigit(c)) return Lead::kDigit;
  if (IsWhite(c)) return Lead::kWhite;
  return Lead::kOther;
}

constexpr size_t kMaxPrefixes = 64;
constexpr int kNoPrefix = -1;

// Every prefix of every rule's text, the empty one first.
struct Prefixes {
  std::array<std::string_view, kMaxPrefixes> text{};
  size_t size = 0;

  constexpr int Find(std::string_view t) const {
    for (size_t i = 0; i < size; ++i)
      if (text[i] == t) return static_cast<int>(i);
    return kNoPrefix;
  }
};

constexpr Prefixes ExactPrefixes() {
  Prefixes p;
  p.text[p.size++] = "";
  for (const Rule& rule : kRules) {
    if (rule.text.empty()) continue;
    for (size_t n = 1; n <= rule.text.size(); ++n) {
      if (p.Find(rule.text.substr(0, n)) != kNoPrefix) continue;
      if (p.size == kMaxPrefixes) throw "too many prefixes";
      p.text[p.size++] = rule.text.substr(0, n);
    }
  }
  return p;
}

struct Shape {
  int node = 0;  // into Prefixes, or kNoPrefix
  Lead lead = Lead::kNone;
  std::uint8_t marks = 0;  // "E"/"e" bytes, counted up to 2
  bool last_is_mark = false;
  bool has_digit = false;
  bool gapped = false;  // a byte was dropped since the token began
  // A word of one letter, apart from longer words that no rule tells from
  // it, so that the runner knows its size without counting.
  bool one_letter = false;

  constexpr bool operator==(const Shape&) const = default;
};

constexpr bool TokenHolds(const Rule& rule, const Shape& s,
                          const Prefixes& prefixes) {
  const bool number = s.lead == Lead::kDigit || s.lead == Lead::kDot;
  switch (rule.token) {
    case TokenIs::kEmpty:
      return s.lead == Lead::kNone;
    case TokenIs::kExactly:
      return s.node != kNoPrefix &&
             prefixes.text[static_cast<size_t>(s.node)] == rule.text;
    case TokenIs::kSpacedOut:
      return s.gapped && s.node != kNoPrefix &&
             prefixes.text[static_cast<size_t>(s.node)] == rule.text;
    case TokenIs::kQuoteLed:
      return s.lead == Lead::kQuote;
    case TokenIs::kNotQuoteLed:
      return s.lead != Lead::kQuote;
    case TokenIs::kLetterLed:
      return s.lead == Lead::kLetter;
    case TokenIs::kDotLed:
      return s.lead == Lead::kDot;
    case TokenIs::kDigitLed:
      return s.lead == Lead::kDigit;
    case TokenIs::kNotAlnumLed:
      return s.lead != Lead::kLetter && s.lead != Lead::kDigit;
    case TokenIs::kAtFirstMark:
      return number && s.marks == 1 && s.last_is_mark;
    case TokenIs::kDotNumberNoMark:
      return s.lead == Lead::kDot && s.has_digit && s.marks == 0;
  }
  return false;
}

constexpr size_t kRuleCount = std::size(kRules);
// A byte's signature: its rule mask, then its lead (3 bits), whether it is
// an exponent mark, a digit, and the byte in a rule's text (9 bits).
constexpr unsigned kLeadShift = 48, kMarkShift = 51, kDigitShift = 52,
                   kTextShift = 53;
static_assert(kRuleCount <= kLeadShift && kTextShift + 9 <= 64);

// Bit i stands for kRules[i], so the lowest bit set is the first rule.
using RuleMask = std::uint64_t;

// The derivation keeps its work small enough for any compiler's limit on
// compile-time evaluation: the rules' byte tests are evaluated once per byte,
// their token tests once per state, and the first rule of a pair is the
// lowest bit of the two masks.
constexpr std::uint16_t Row(std::uint8_t state) {
  return static_cast<std::uint16_t>(state * kLexMaxClasses);
}

constexpr TokenKind KindOf(Lead lead) {
  switch (lead) {
    case Lead::kNone:
      return TokenKind::kNone;
    case Lead::kQuote:
      return TokenKind::kString;
    case Lead::kLetter:
      return TokenKind::kWord;
    case Lead::kDot:
    case Lead::kDigit:
      return TokenKind::kNumber;
    case Lead::kWhite:
    case Lead::kOther:
      return TokenKind::kSymbol;
  }
  return TokenKind::kNone;
}

// A space after a token starts a gap; when no byte can join the token after
// the gap, the token is as good as emitted at the space, which then drops:
// that move becomes an emission, and the runner never holds the gap. Not for
// white space tokens, which the end of a body drops.
template <typename Shapes>
constexpr void EmitBeforeIdleGaps(LexMachine& m, const Shapes& shapes) {
  for (size_t s = 0; s < m.states; ++s) {
    if (shapes[s].lead == Lead::kWhite) continue;
    for (size_t k = 0; k < m.classes; ++k) {
      LexMove& move = m.moves[s * kLexMaxClasses + k];
      if (move.step != LexStep::kEnterGap) continue;
      // Each move of the gapped state must emit and go where the empty
      // state goes, or drop its byte as the empty state does.
      const LexMove* gapped = &m.moves[move.next];
      bool idle = true;
      for (size_t j = 0; j < m.classes; ++j) {
        const LexMove& g = gapped[j];
        const LexMove& fresh = m.moves[j];
        const bool dropped = g.action == LexAction::kDrop &&
                             g.next == move.next &&
                             fresh.step == LexStep::kStay;
        const bool emitted = (g.action == LexAction::kEmitStartByte ||
                              g.action == LexAction::kEmitStartByteOrEmpty ||
                              g.action == LexAction::kEmitDropByte) &&
                             g.next == fresh.next;
        idle = idle && (dropped || emitted);
      }
      if (idle) move = {0, LexStep::kEmitBefore, LexAction::kEmitDropByte};
    }
  }
}

// A state that every byte but one keeps, as it is, with its token extended
// (a string before its closing quote) lets the runner search for that byte
// instead of taking the bytes one by one: its extending moves become kSkip.
constexpr void MarkSkips(LexMachine& m) {
  std::array<size_t, kLexMaxClasses> bytes_in{};
  std::array<char, kLexMaxClasses> byte_of{};
  for (size_t b = 0; b < 256; ++b) {
    ++bytes_in[m.byte_class[b]];
    byte_of[m.byte_class[b]] = static_cast<char>(b);
  }
  for (size_t s = 0; s < m.states; ++s) {
    LexMove* moves = &m.moves[s * kLexMaxClasses];
    size_t others = 0;
    size_t other = 0;
    for (size_t k = 0; k < m.classes; ++k) {
      if (moves[k].step == LexStep::kExtend &&
          moves[k].next == Row(static_cast<std::uint8_t>(s)))
        continue;
      ++others;
      other = k;
    }
    if (others != 1 || bytes_in[other] != 1) continue;
    m.skip_to[s] = byte_of[other];
    for (size_t k = 0; k < m.classes; ++k)
      if (k != other) moves[k].step = LexStep::kSkip;
  }
}

constexpr LexMachine Derive() {
  const Prefixes prefixes = ExactPrefixes();
  LexMachine m;

  // Byte classes: bytes with the same rule mask and facts share one; a byte
  // that occurs in a rule's text gets its own, shared by its two cases.
  std::array<bool, 256> in_text{};
  for (size_t i = 1; i < prefixes.size; ++i)
    in_text[static_cast<unsigned char>(prefixes.text[i].back())] = true;
  std::array<std::uint64_t, kLexMaxClasses> signatures{};
  std::array<RuleMask, kLexMaxClasses> byte_rules{};
  std::array<char, kLexMaxClasses> sample{};
  for (size_t b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    RuleMask mask = 0;
    for (size_t r = 0; r < kRuleCount; ++r)
      if (ByteHolds(kRules[r], c)) mask |= RuleMask{1} << r;
    std::uint64_t sig = mask |
                        static_cast<std::uint64_t>(LeadOf(c)) << kLeadShift |
                        std::uint64_t{IsExponentMark(c)} << kMarkShift |
                        std::uint64_t{IsDigit(c)} << kDigitShift;
    const auto upper = static_cast<unsigned char>(UpperByte(c));
    if (in_text[upper]) sig |= (upper + 1ull) << kTextShift;
    size_t k = 0;
    while (k < m.classes && signatures[k] != sig) ++k;
    if (k == m.classes) {
      if (m.classes == kLexMaxClasses) throw "too many byte classes";
      signatures[k] = sig;
      byte_rules[k] = mask;
      sample[k] = c;
      ++m.classes;
    }
    m.byte_class[b] = static_cast<std::uint8_t>(k);
  }

  // The prefix that follows each prefix on each class.
  std::array<std::array<int, kLexMaxClasses>, kMaxPrefixes> child{};
  for (auto& row : child) row.fill(kNoPrefix);
  for (size_t i = 1; i < prefixes.size; ++i) {
    std::string_view t = prefixes.text[i];
    const int parent = prefixes.Find(t.substr(0, t.size() - 1));
    child[static_cast<size_t>(parent)]
         [m.byte_class[static_cast<unsigned char>(t.back())]] =
             static_cast<int>(i);
  }
  auto appended = [&](Shape s, size_t k) {
    const char c = sample[k];
    s.one_letter = s.lead == Lead::kNone && IsLetter(c);
    if (s.lead == Lead::kNone) s.lead = LeadOf(c);
    if (s.node != kNoPrefix) s.node = child[static_cast<size_t>(s.node)][k];
    if (IsExponentMark(c) && s.marks < 2) ++s.marks;
    s.last_is_mark = IsExponentMark(c);
    if (IsDigit(c)) s.has_digit = true;
    return s;
  };

  // The states: shapes reachable from the empty token, numbered as found.
  constexpr size_t kLeads = 7;
  constexpr size_t kShapeKeys = (kMaxPrefixes + 1) * kLeads * 3 * 2 * 2 * 2 * 2;
  auto key = [](const Shape& s) {
    size_t k = static_cast<size_t>(s.node + 1);
    k = k * kLeads + static_cast<size_t>(s.lead);
    k = k * 3 + s.marks;
    k = k * 2 + (s.last_is_mark ? 1 : 0);
    k = k * 2 + (s.has_digit ? 1 : 0);
    k = k * 2 + (s.one_letter ? 1 : 0);
    return k * 2 + (s.gapped ? 1 : 0);
  };
  std::array<std::uint8_t, kShapeKeys> state_by_key{};
  state_by_key.fill(0xFF);
  std::array<Shape, kLexMaxStates> shapes{};
  auto state_of = [&](const Shape& s) {
    std::uint8_t& id = state_by_key[key(s)];
    if (id == 0xFF) {
      if (m.states == kLexMaxStates) throw "too many lexer states";
      shapes[m.states] = s;
      m.kind[m.states] = KindOf(s.lead);
      m.one_letter[m.states] = s.one_letter;
      id = static_cast<std::uint8_t>(m.states++);
    }
    return id;
  };
  state_of(Shape{});  // state 0
  for (size_t state = 0; state < m.states; ++state) {
    const Shape s = shapes[state];
    RuleMask token_rules = 0;
    for (size_t r = 0; r < kRuleCount; ++r)
      if (TokenHolds(kRules[r], s, prefixes)) token_rules |= RuleMask{1} << r;
    for (size_t k = 0; k < m.classes; ++k) {
      const RuleMask both = token_rules & byte_rules[k];
      const bool empty = s.lead == Lead::kNone;
      if (both == 0 ||
          kRules[std::countr_zero(both)].action == LexAction::kDrop) {
        Shape after = s;
        if (!empty) after.gapped = true;
        m.moves[state * kLexMaxClasses + k] = {Row(state_of(after)),
                                               empty      ? LexStep::kStay
                                               : s.gapped ? LexStep::kInGap
                                                          : LexStep::kEnterGap,
                                               LexAction::kDrop};
        continue;
      }
      const Rule& rule = kRules[std::countr_zero(both)];
      Shape after;  // the empty token unless a byte is kept
      LexStep step = LexStep::kEmitBefore;
      switch (rule.action) {
        case LexAction::kAppend:
          after = appended(s, k);
          step = LexStep::kExtend;
          break;
        case LexAction::kEmitJoined:
          step = LexStep::kEmitThrough;
          break;
        case LexAction::kEmitStartByte:
          after = appended(Shape{}, k);
          break;
        case LexAction::kEmitStartByteOrEmpty:
          if (sample[k] != ' ') after = appended(Shape{}, k);
          break;
        case LexAction::kEmitRest:
          // The runner emits a word and what is left of the body.
          if (s.gapped || s.lead != Lead::kLetter) throw "a rest after no word";
          step = LexStep::kEmitRest;
          break;
        case LexAction::kEmitDropByte:
        case LexAction::kDrop:
          break;
      }
      if (s.gapped) step = LexStep::kInGap;
      m.moves[state * kLexMaxClasses + k] = {Row(state_of(after)), step,
                                             rule.action};
    }
  }
  EmitBeforeIdleGaps(m, shapes);
  MarkSkips(m);
  return m;
}

// An op for the runner: the move's step, with the kind of what it emits.
constexpr LexOp OpOf(LexStep step, TokenKind kind, bool one_letter,
                     bool empty_after) {
  const unsigned k =
      static_cast<unsigned>(kind) - static_cast<unsigned>(TokenKind::kWord);
  switch (step) {
    case LexStep::kEmitBefore:
      if (one_letter)
        return empty_after ? LexOp::kLetterBeforeEmpty : LexOp::kLetterBefore;
      return static_cast<LexOp>(
          static_cast<unsigned>(empty_after ? LexOp::kWordBeforeEmpty
                                            : LexOp::kWordBefore) +
          k);
    case LexStep::kEmitThrough:
      return static_cast<LexOp>(static_cast<unsigned>(LexOp::kWordThrough) + k);
    case LexStep::kEmitRest:
      return LexOp::kWordRest;
    default:
      return static_cast<LexOp>(step);
  }
}
static_assert(static_cast<unsigned>(LexOp::kInGap) ==
              static_cast<unsigned>(LexStep::kInGap));

// The runner's table of the machine: a row of kLexRow codes per state. A
// state's code for each byte class is worked out once, then spread over the
// bytes of the class (compilers bound the steps of a constant evaluation).
template <size_t kStates>
constexpr std::array<std::uint32_t, kStates * kLexRow> Codes(
    const LexMachine& m) {
  std::array<std::uint32_t, kStates * kLexRow> codes{};
  std::array<std::uint32_t, kLexMaxClasses> by_class{};
  for (size_t s = 0; s < kStates; ++s) {
    for (size_t c = 0; c < m.classes; ++c) {
      const LexMove& move = m.moves[s * kLexMaxClasses + c];
      // What the op needs of the state it leaves, so that the runner keeps
      // no copy of it: a skip's end byte, or a gap's action and kind.
      unsigned from = 0;
      if (move.step == LexStep::kSkip) {
        from = static_cast<unsigned char>(m.skip_to[s]);
      } else if (move.step == LexStep::kInGap) {
        from = static_cast<unsigned>(move.action) |
               static_cast<unsigned>(m.kind[s]) << kLexGapKindShift;
      }
      by_class[c] = static_cast<std::uint32_t>(
          from * kLexFromUnit +
          static_cast<unsigned>(
              OpOf(move.step, m.kind[s], m.one_letter[s], move.next == 0)) *
              kLexOpUnit +
          move.next / kLexMaxClasses * kLexRow);
    }
    for (size_t b = 0; b < kLexRow; ++b) {
      codes[s * kLexRow + b] = by_class[m.byte_class[b]];
    }
  }
  return codes;
}

}  // namespace

constexpr LexMachine kLexMachine = Derive();

static_assert(kLexMachine.states == kLexStates,
              "kLexStates in lexer.h must be the machine's number of states");

constexpr std::array<std::uint32_t, kLexStates* kLexRow> kLexCodes =
    Codes<kLexStates>(kLexMachine);

namespace {

// The runner dispatches on these ops alone.
constexpr bool OnlyKnownOps(const decltype(kLexCodes)& codes) {
  for (const std::uint32_t code : codes) {
    const unsigned op = code / kLexOpUnit;
    if (op > static_cast<unsigned>(LexOp::kLetterBeforeEmpty)) return false;
  }
  return true;
}
static_assert(OnlyKnownOps(kLexCodes));

// A symbol never grows: every move from a state that holds one emits it or
// skips a byte, so that a symbol emitted before a byte is that one byte.
constexpr bool SymbolsHoldOneByte(const LexMachine& m) {
  for (size_t s = 0; s < m.states; ++s) {
    if (m.kind[s] != TokenKind::kSymbol) continue;
    for (size_t k = 0; k < m.classes; ++k) {
      const LexStep step = m.moves[s * kLexMaxClasses + k].step;
      if (step == LexStep::kExtend || step == LexStep::kSkip) return false;
    }
  }
  return true;
}
static_assert(SymbolsHoldOneByte(kLexMachine));

// The stand-in for an escaped byte is read as any byte from 0x80 up, which
// no rule singles out.
static_assert(
    kLexMachine.byte_class[static_cast<unsigned char>(kLiteralStandIn)] ==
    kLexMachine.byte_class[0x80]);

}  // namespace

TokenKind KindOfFirstByte(char first) { return KindOf(LeadOf(first)); }

std::vector<std::string> ATOKENS(std::string_view body) {
  std::vector<std::string> tokens;
  LexBody(body, [&](std::string_view token, size_t, TokenKind) {
    tokens.emplace_back(token);
    return true;
  });
  return tokens;
}

std::vector<LexedToken> LexedTokens(std::string_view body,
                                    std::string_view read) {
  std::vector<LexedToken> tokens;
  auto note = [&](std::string_view token, size_t start, TokenKind kind) {
    tokens.push_back({std::string(token), start, kind});
    return true;
  };
  if (read.empty()) {
    LexBody(body, note);
  } else {
    LexLiterals(body, read, note);
  }
  return tokens;
}

std::string LiteralReading(std::string_view text,
                           std::span<const size_t> literals) {
  std::string read(text);
  for (size_t at : literals) read[at] = kLiteralStandIn;
  return read;
}

namespace {

// Whether `t` equals the upper-case `text` in any letter case.
bool EqualsInAnyCase(std::string_view t, std::string_view text) {
  if (t.size() != text.size()) return false;
  for (size_t i = 0; i < t.size(); ++i)
    if (UpperByte(t[i]) != text[i]) return false;
  return true;
}

// The token in hand, with what the rules ask of its bytes counted as they
// join it, so that a test costs the same however long the token grows.
struct HeldToken {
  std::string text;
  size_t marks = 0;    // exponent marks
  bool digit = false;  // a digit anywhere

  void Add(char c) {
    text += c;
    if (IsExponentMark(c)) ++marks;
    digit = digit || IsDigit(c);
  }
  void Clear() {
    text.clear();
    marks = 0;
    digit = false;
  }
};

// A rule's token test on the token itself, and on whether a byte was
// dropped since it began.
bool TokenTextHolds(const Rule& rule, const HeldToken& held, bool gapped) {
  const std::string_view t = held.text;
  const Lead lead = t.empty() ? Lead::kNone : LeadOf(t[0]);
  const bool number = lead == Lead::kDigit || lead == Lead::kDot;
  switch (rule.token) {
    case TokenIs::kEmpty:
      return t.empty();
    case TokenIs::kExactly:
      return EqualsInAnyCase(t, rule.text);
    case TokenIs::kSpacedOut:
      return gapped && EqualsInAnyCase(t, rule.text);
    case TokenIs::kQuoteLed:
      return lead == Lead::kQuote;
    case TokenIs::kNotQuoteLed:
      return lead != Lead::kQuote;
    case TokenIs::kLetterLed:
      return lead == Lead::kLetter;
    case TokenIs::kDotLed:
      return lead == Lead::kDot;
    case TokenIs::kDigitLed:
      return lead == Lead::kDigit;
    case TokenIs::kNotAlnumLed:
      return lead != Lead::kLetter && lead != Lead::kDigit;
    case TokenIs::kAtFirstMark:
      return number && held.marks == 1 && IsExponentMark(t.back());
    case TokenIs::kDotNumberNoMark:
      return lead == Lead::kDot && held.digit && held.marks == 0;
  }
  return false;
}

}  // namespace

std::vector<LexedToken> RuleTokens(std::string_view body) {
  std::vector<LexedToken> tokens;
  HeldToken token;
  size_t start = 0;
  bool gapped = false;  // a byte was dropped since the token began
  auto emit = [&] {
    tokens.push_back({token.text, start, KindOfFirstByte(token.text[0])});
    token.Clear();
    gapped = false;
  };
  auto start_with = [&](char c, size_t at) {
    token.Clear();
    token.Add(c);
    start = at;
  };
  for (size_t at = 0; at < body.size(); ++at) {
    const char c = body[at];
    const Rule* rule = nullptr;
    for (const Rule& r : kRules) {
      if (TokenTextHolds(r, token, gapped) && ByteHolds(r, c)) {
        rule = &r;
        break;
      }
    }
    if (rule == nullptr || rule->action == LexAction::kDrop) {
      if (!token.text.empty()) gapped = true;
      continue;
    }
    switch (rule->action) {
      case LexAction::kAppend:
        if (token.text.empty()) start = at;
        token.Add(c);
        break;
      case LexAction::kEmitJoined:
        token.Add(c);
        emit();
        break;
      case LexAction::kEmitDropByte:
        emit();
        break;
      case LexAction::kDrop:
        break;
      case LexAction::kEmitStartByte:
        emit();
        start_with(c, at);
        break;
      case LexAction::kEmitStartByteOrEmpty:
        emit();
        if (c != ' ') start_with(c, at);
        break;
      case LexAction::kEmitRest: {
        emit();
        const size_t rest = c == ' ' ? at + 1 : at;
        if (rest < body.size())
          tokens.push_back(
              {std::string(body.substr(rest)), rest, TokenKind::kRemText});
        return tokens;
      }
    }
  }
  if (!token.text.empty() && !IsBlank(token.text)) emit();
  return tokens;
}

}  // namespace morla
