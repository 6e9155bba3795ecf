#include "tokeniser/atokens.h"

#include <array>
#include <cstdint>

#include "text/bytes.h"
#include "tokeniser/lexer.h"

namespace morla {
namespace {

constexpr char kQuoteByte = '"';

constexpr bool IsExponentMark(char c) { return c == 'E' || c == 'e'; }

// What a rule asks of the current token.
enum class TokenIs {
  kEmpty,
  kExactly,  // equal to the rule's text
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
  kChar,  // equal to the rule's byte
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
  std::string_view text;
  ByteIs byte;
  char ch;
  LexAction action;
};

// Tried in order for every byte; the first rule whose two tests hold applies.
// When none holds, the byte is dropped (only a space ever is).
constexpr Rule kRules[] = {
    {TokenIs::kEmpty, "", ByteIs::kNotSpace, 0, LexAction::kAppend},
    {TokenIs::kExactly, "OPEN", ByteIs::kSpace, 0, LexAction::kAppend},
    {TokenIs::kExactly, "OPEN ", ByteIs::kChar, '#', LexAction::kEmitJoined},
    {TokenIs::kExactly, "CLOSE", ByteIs::kSpace, 0, LexAction::kAppend},
    {TokenIs::kExactly, "CLOSE ", ByteIs::kChar, '#', LexAction::kEmitJoined},
    {TokenIs::kExactly, "DEF", ByteIs::kSpace, 0, LexAction::kAppend},
    {TokenIs::kExactly, "DEF ", ByteIs::kChar, 'F', LexAction::kAppend},
    {TokenIs::kExactly, "DEF F", ByteIs::kChar, 'N', LexAction::kAppend},
    {TokenIs::kExactly, "DEF FN", ByteIs::kSpace, 0, LexAction::kEmitDropByte},
    {TokenIs::kExactly, "GO", ByteIs::kSpace, 0, LexAction::kAppend},
    {TokenIs::kExactly, "GO ", ByteIs::kChar, 'T', LexAction::kAppend},
    {TokenIs::kExactly, "GO T", ByteIs::kChar, 'O', LexAction::kAppend},
    {TokenIs::kExactly, "GO TO", ByteIs::kSpace, 0, LexAction::kEmitDropByte},
    {TokenIs::kExactly, "INKEY", ByteIs::kChar, '$', LexAction::kAppend},
    {TokenIs::kExactly, "SCREEN", ByteIs::kChar, '$', LexAction::kAppend},
    {TokenIs::kExactly, "VAL", ByteIs::kChar, '$', LexAction::kAppend},
    {TokenIs::kExactly, "STR", ByteIs::kChar, '$', LexAction::kAppend},
    {TokenIs::kExactly, "CHR", ByteIs::kChar, '$', LexAction::kAppend},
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

constexpr bool ByteHolds(const Rule& rule, char c) {
  switch (rule.byte) {
    case ByteIs::kSpace:
      return c == ' ';
    case ByteIs::kNotSpace:
      return c != ' ';
    case ByteIs::kChar:
      return c == rule.ch;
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
// texts that kExactly rules compare with (and which), the class of its first
// byte, and the exponent-mark facts. Tokens with the same shape meet the same
// rules, so the shapes reachable from the empty token are the lexer's states.
enum class Lead : std::uint8_t { kNone, kQuote, kLetter, kDot, kDigit, kOther };

constexpr Lead LeadOf(char c) {
  if (c == kQuoteByte) return Lead::kQuote;
  if (IsLetter(c)) return Lead::kLetter;
  if (c == '.') return Lead::kDot;
  if (IsDigit(c)) return Lead::kDigit;
  return Lead::kOther;
}

constexpr size_t kMaxPrefixes = 64;
constexpr int kNoPrefix = -1;

// Every prefix of every kExactly text, the empty one first.
struct Prefixes {
  std::array<std::string_view, kMaxPrefixes> text{};
  size_t size = 0;

  constexpr int Find(std::string_view t) const {
    for (size_t i = 0; i < size; ++i)
      if (text[i] == t) return static_cast<int>(i);
    return kNoPrefix;
  }
  // The prefix that is prefix `node` followed by c.
  constexpr int Child(int node, char c) const {
    if (node == kNoPrefix) return kNoPrefix;
    std::string_view parent = text[static_cast<size_t>(node)];
    for (size_t i = 0; i < size; ++i) {
      std::string_view t = text[i];
      if (t.size() == parent.size() + 1 && t.back() == c &&
          t.substr(0, parent.size()) == parent)
        return static_cast<int>(i);
    }
    return kNoPrefix;
  }
};

constexpr Prefixes ExactPrefixes() {
  Prefixes p;
  p.text[p.size++] = "";
  for (const Rule& rule : kRules) {
    if (rule.token != TokenIs::kExactly) continue;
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

constexpr Shape Appended(Shape s, char c, const Prefixes& prefixes) {
  if (s.lead == Lead::kNone) s.lead = LeadOf(c);
  s.node = prefixes.Child(s.node, c);
  if (IsExponentMark(c) && s.marks < 2) ++s.marks;
  s.last_is_mark = IsExponentMark(c);
  if (IsDigit(c)) s.has_digit = true;
  return s;
}

// Bytes that every rule and every shape fact treat alike share a class; a
// byte that occurs in a kExactly text has a class of its own.
constexpr std::uint64_t Signature(char c, const Prefixes& prefixes) {
  std::uint64_t bits = 0;
  for (const Rule& rule : kRules) bits = bits << 1 | (ByteHolds(rule, c) ? 1 : 0);
  bits = bits << 1 | (IsExponentMark(c) ? 1 : 0);
  bits = bits << 1 | (IsDigit(c) ? 1 : 0);
  bits = bits << 3 | static_cast<std::uint64_t>(LeadOf(c));
  for (size_t i = 0; i < prefixes.size; ++i) {
    if (prefixes.text[i].find(c) != std::string_view::npos)
      return bits | (static_cast<std::uint64_t>(static_cast<unsigned char>(c)) + 1) << 48;
  }
  return bits;
}
// The rule bits and the three facts stay below bit 48, where a byte goes.
static_assert(std::size(kRules) + 5 <= 48);

constexpr LexMachine Derive() {
  const Prefixes prefixes = ExactPrefixes();
  LexMachine m;
  std::array<std::uint64_t, kLexMaxClasses> signatures{};
  std::array<char, kLexMaxClasses> sample{};
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    const std::uint64_t sig = Signature(c, prefixes);
    size_t k = 0;
    while (k < m.classes && signatures[k] != sig) ++k;
    if (k == m.classes) {
      if (m.classes == kLexMaxClasses) throw "too many byte classes";
      signatures[k] = sig;
      sample[k] = c;
      ++m.classes;
    }
    m.byte_class[static_cast<size_t>(b)] = static_cast<std::uint8_t>(k);
  }
  std::array<Shape, kLexMaxStates> shapes{};
  m.states = 1;  // the empty token
  auto state_of = [&](const Shape& s) {
    size_t i = 0;
    while (i < m.states && !(shapes[i] == s)) ++i;
    if (i == m.states) {
      if (m.states == kLexMaxStates) throw "too many lexer states";
      shapes[m.states++] = s;
    }
    return static_cast<std::uint8_t>(i);
  };
  for (size_t state = 0; state < m.states; ++state) {
    for (size_t k = 0; k < m.classes; ++k) {
      const Shape s = shapes[state];
      const char c = sample[k];
      LexMove move{static_cast<std::uint8_t>(state), LexAction::kDrop};
      for (const Rule& rule : kRules) {
        if (!ByteHolds(rule, c) || !TokenHolds(rule, s, prefixes)) continue;
        Shape after;
        switch (rule.action) {
          case LexAction::kAppend:
            after = Appended(s, c, prefixes);
            break;
          case LexAction::kEmitJoined:
          case LexAction::kEmitDropByte:
            break;
          case LexAction::kEmitStartByte:
            after = Appended(Shape{}, c, prefixes);
            break;
          case LexAction::kEmitStartByteOrEmpty:
            if (c != ' ') after = Appended(Shape{}, c, prefixes);
            break;
          case LexAction::kDrop:  // no rule asks for it
            break;
        }
        move = {state_of(after), rule.action};
        break;
      }
      m.moves[state][k] = move;
    }
  }
  return m;
}

}  // namespace

constexpr LexMachine kLexMachine = Derive();

void ForEachToken(std::string_view body, const TokenVisitor& visit) {
  LexBody(body, visit);
}

std::vector<std::string> ATOKENS(std::string_view body) {
  std::vector<std::string> tokens;
  LexBody(body, [&](std::string_view token, size_t) {
    tokens.emplace_back(token);
    return true;
  });
  return tokens;
}

}  // namespace morla
