#include "tokeniser/atokens.h"

#include "text/bytes.h"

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

enum class Action {
  kAppend,
  kEmitJoined,            // emit the token followed by c; start empty
  kEmitDropByte,          // emit the token; c (a space) is dropped; start empty
  kEmitStartByte,         // emit the token; start with c
  kEmitStartByteOrEmpty,  // emit the token; start with c, or empty for a space
};

struct Rule {
  TokenIs token;
  std::string_view text;
  ByteIs byte;
  char ch;
  Action action;
};

// Tried in order for every byte; the first rule whose two tests hold applies.
// When none holds, the byte is dropped (only a space ever is).
constexpr Rule kRules[] = {
    {TokenIs::kEmpty, "", ByteIs::kNotSpace, 0, Action::kAppend},
    {TokenIs::kExactly, "OPEN", ByteIs::kSpace, 0, Action::kAppend},
    {TokenIs::kExactly, "OPEN ", ByteIs::kChar, '#', Action::kEmitJoined},
    {TokenIs::kExactly, "CLOSE", ByteIs::kSpace, 0, Action::kAppend},
    {TokenIs::kExactly, "CLOSE ", ByteIs::kChar, '#', Action::kEmitJoined},
    {TokenIs::kExactly, "DEF", ByteIs::kSpace, 0, Action::kAppend},
    {TokenIs::kExactly, "DEF ", ByteIs::kChar, 'F', Action::kAppend},
    {TokenIs::kExactly, "DEF F", ByteIs::kChar, 'N', Action::kAppend},
    {TokenIs::kExactly, "DEF FN", ByteIs::kSpace, 0, Action::kEmitDropByte},
    {TokenIs::kExactly, "GO", ByteIs::kSpace, 0, Action::kAppend},
    {TokenIs::kExactly, "GO ", ByteIs::kChar, 'T', Action::kAppend},
    {TokenIs::kExactly, "GO T", ByteIs::kChar, 'O', Action::kAppend},
    {TokenIs::kExactly, "GO TO", ByteIs::kSpace, 0, Action::kEmitDropByte},
    {TokenIs::kExactly, "INKEY", ByteIs::kChar, '$', Action::kAppend},
    {TokenIs::kExactly, "SCREEN", ByteIs::kChar, '$', Action::kAppend},
    {TokenIs::kExactly, "VAL", ByteIs::kChar, '$', Action::kAppend},
    {TokenIs::kExactly, "STR", ByteIs::kChar, '$', Action::kAppend},
    {TokenIs::kExactly, "CHR", ByteIs::kChar, '$', Action::kAppend},
    {TokenIs::kExactly, "<", ByteIs::kChar, '>', Action::kEmitJoined},
    {TokenIs::kExactly, "<", ByteIs::kChar, '=', Action::kEmitJoined},
    {TokenIs::kExactly, ">", ByteIs::kChar, '=', Action::kEmitJoined},
    {TokenIs::kNotQuoteLed, "", ByteIs::kQuote, 0, Action::kEmitStartByte},
    {TokenIs::kQuoteLed, "", ByteIs::kNotQuote, 0, Action::kAppend},
    {TokenIs::kQuoteLed, "", ByteIs::kQuote, 0, Action::kEmitJoined},
    {TokenIs::kLetterLed, "", ByteIs::kAlnum, 0, Action::kAppend},
    {TokenIs::kLetterLed, "", ByteIs::kNotAlnum, 0,
     Action::kEmitStartByteOrEmpty},
    // Exponent notation as the Spectrum reads it: 1E-3, 1e3, .5E3, .5e-3.
    {TokenIs::kAtFirstMark, "", ByteIs::kSign, 0, Action::kAppend},
    {TokenIs::kDotNumberNoMark, "", ByteIs::kMark, 0, Action::kAppend},
    {TokenIs::kDotLed, "", ByteIs::kDigit, 0, Action::kAppend},
    {TokenIs::kDigitLed, "", ByteIs::kNumberByte, 0, Action::kAppend},
    {TokenIs::kDigitLed, "", ByteIs::kNotDigit, 0,
     Action::kEmitStartByteOrEmpty},
    {TokenIs::kNotAlnumLed, "", ByteIs::kChar, '.', Action::kEmitStartByte},
    {TokenIs::kNotAlnumLed, "", ByteIs::kOther, 0, Action::kEmitStartByte},
    {TokenIs::kNotAlnumLed, "", ByteIs::kAlnum, 0, Action::kEmitStartByte},
};

bool ByteHolds(const Rule& rule, char c) {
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

// The current token, with the two facts about it that the exponent rules
// need, kept up to date so that every test costs O(1).
class Lexer {
 public:
  explicit Lexer(const TokenVisitor& visit) : visit_(visit) {}

  void Run(std::string_view body) {
    for (at_ = 0; at_ < body.size(); ++at_) {
      Step(body[at_]);
      if (stopped_) return;
    }
    if (!IsBlank(token_)) visit_(token_, start_);
  }

 private:
  bool TokenHolds(const Rule& rule) const {
    switch (rule.token) {
      case TokenIs::kEmpty:
        return token_.empty();
      case TokenIs::kExactly:
        return token_ == rule.text;
      case TokenIs::kQuoteLed:
        return PrefixEqual(token_, "\"");
      case TokenIs::kNotQuoteLed:
        return !PrefixEqual(token_, "\"");
      case TokenIs::kLetterLed:
        return IsLetterLed(token_);
      case TokenIs::kDotLed:
        return PrefixEqual(token_, ".");
      case TokenIs::kDigitLed:
        return IsDigitLed(token_);
      case TokenIs::kNotAlnumLed:
        return !IsAlnumLed(token_);
      case TokenIs::kAtFirstMark:
        return (IsDigitLed(token_) || PrefixEqual(token_, ".")) &&
               marks_ == 1 && IsExponentMark(token_.back());
      case TokenIs::kDotNumberNoMark:
        return PrefixEqual(token_, ".") && has_digit_ && marks_ == 0;
    }
    return false;
  }

  void Step(char c) {
    for (const Rule& rule : kRules) {
      if (!ByteHolds(rule, c) || !TokenHolds(rule)) continue;
      switch (rule.action) {
        case Action::kAppend:
          Append(c);
          break;
        case Action::kEmitJoined:
          Append(c);
          Emit();
          break;
        case Action::kEmitDropByte:
          Emit();
          break;
        case Action::kEmitStartByte:
          Emit();
          Append(c);
          break;
        case Action::kEmitStartByteOrEmpty:
          Emit();
          if (c != ' ') Append(c);
          break;
      }
      return;
    }
  }

  void Append(char c) {
    if (token_.empty()) start_ = at_;
    token_.push_back(c);
    if (IsExponentMark(c)) ++marks_;
    if (IsDigit(c)) has_digit_ = true;
  }

  void Emit() {
    if (!stopped_ && !visit_(token_, start_)) stopped_ = true;
    token_.clear();
    marks_ = 0;
    has_digit_ = false;
  }

  const TokenVisitor& visit_;
  bool stopped_ = false;
  std::string token_;  // one buffer, reused for every token
  size_t at_ = 0;      // the byte being read
  size_t start_ = 0;   // where the current token began
  size_t marks_ = 0;
  bool has_digit_ = false;
};

}  // namespace

void ForEachToken(std::string_view body, const TokenVisitor& visit) {
  Lexer(visit).Run(body);
}

std::vector<std::string> ATOKENS(std::string_view body) {
  std::vector<std::string> tokens;
  ForEachToken(body, [&](std::string_view token, size_t) {
    tokens.emplace_back(token);
    return true;
  });
  return tokens;
}

}  // namespace morla
