// The lexer's rules. One ordered rule table (atokens.cc) cuts a line body
// into tokens in a single left-to-right pass: words (with the compound
// keywords "OPEN #", "CLOSE #", "DEF FN", "GO TO", "GO SUB" and the "$" names
// joined in any letter case, one space kept of a run), numbers (with exponent
// and sign), strings, the operator pairs "<>", "<=", ">=", single bytes, and
// after the word REM the rest of the body as written. Spaces outside strings
// and REM text are dropped; no token is empty, and a blank final token is
// dropped. It never fails. The compiler runs the state machine derived from
// the table (LexBody, lexer.h); the lists below are for the tests and the
// fuzz targets.
#ifndef MORLA_TOKENISER_ATOKENS_H_
#define MORLA_TOKENISER_ATOKENS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace morla {

// What a token is, as its first byte tells: a word (letter-led), a number
// ("."- or digit-led), a string (quote-led), or a symbol (any other byte: one
// byte, or "<>", "<=", ">="). The exceptions are the text of a REM, all that
// follows the keyword in its body (less one space), whatever its first byte;
// and a byte that an escape gave, outside strings and REM text, which stands
// for itself (LexLiterals, lexer.h).
enum class TokenKind : std::uint8_t {
  kNone,
  kWord,
  kNumber,
  kString,
  kSymbol,
  kRemText,
  kLiteral,
};

// The kind of a token that begins with `first` (never kRemText).
TokenKind KindOfFirstByte(char first);

// The token texts, as the machine gives them.
std::vector<std::string> ATOKENS(std::string_view body);

// A token with the offset of the byte that began it, and its kind.
struct LexedToken {
  std::string text;
  size_t start;
  TokenKind kind;
  bool operator==(const LexedToken&) const = default;
};

// The tokens as the lexer's machine gives them. With `read` (the body as
// the lexer reads it, LiteralReading in lexer.h), as LexLiterals gives them.
std::vector<LexedToken> LexedTokens(std::string_view body,
                                    std::string_view read = {});

// The tokens by the rule table alone, every byte tried against the rules in
// order: slow, and what the machine, derived from the same table, must give
// (the lexer fuzz target and the tests hold it to that).
std::vector<LexedToken> RuleTokens(std::string_view body);

}  // namespace morla

#endif  // MORLA_TOKENISER_ATOKENS_H_
