// Covers the lexer's rule table through token lists of whole bodies.
#include "tokeniser/atokens.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tokeniser/lexer.h"

namespace morla {
namespace {

std::string Shown(const std::vector<std::string>& tokens) {
  std::string shown;
  for (const std::string& t : tokens) shown += "[" + t + "]";
  return shown;
}

TEST(ATOKENS, TokenLists) {
  static const struct {
    const char* body;
    const char* tokens;
  } kCases[] = {
      {"", ""},
      {"PRINT \"A\"\"B\";a$(1 TO 2)",
       "[PRINT][\"A\"][\"B\"][;][a][$][(][1][TO][2][)]"},
      {"GO SUB 100", "[GO SUB][100]"},
      {"GO TO 10", "[GO TO][10]"},
      {"GO TO10", "[GO TO10]"},
      {"LET GO =5", "[LET][GO ][=][5]"},
      {"DEF FN a(x,y)=x*y", "[DEF FN][a][(][x][,][y][)][=][x][*][y]"},
      {"DEF FNa(x)=x", "[DEF FNa][(][x][)][=][x]"},
      // Compound keywords in any letter case, with one space or more where
      // the keyword has one (the token keeps one); a head whose spaces are
      // not followed by the compound's next byte stays as before.
      {"go to 10", "[go to][10]"},
      {"GO  TO 10", "[GO TO][10]"},
      {"Go   Sub 20", "[Go Sub][20]"},
      {"def fn a(x)=x", "[def fn][a][(][x][)][=][x]"},
      {"DEF  FN a(x)=x", "[DEF FN][a][(][x][)][=][x]"},
      {"def  fna(x)=x", "[def fna][(][x][)][=][x]"},
      {"close  #  4", "[close #][4]"},
      {"Open #4", "[Open #][4]"},
      {"GO 1", "[GO 1]"},
      {"GO  1", "[GO ][1]"},
      {"LET GO  =5", "[LET][GO ][=][5]"},
      {"OPEN x", "[OPEN x]"},
      {"OPEN  x", "[OPEN ][x]"},
      {"DEF  x", "[DEF ][x]"},
      {"GO\tTO 10", "[GO][\t][TO][10]"},
      {"PRINT inkey$;Screen$ (1,1);chr$ 65;str$ 1;val$ \"1\"",
       "[PRINT][inkey$][;][Screen$][(][1][,][1][)][;][chr$][65][;][str$][1][;]"
       "[val$][\"1\"]"},
      {"PRINT pi", "[PRINT][pi]"},
      {"IF a<>b THEN GOTO 20", "[IF][a][<>][b][THEN][GOTO][20]"},
      {"IF x< =1 THEN STOP", "[IF][x][<=][1][THEN][STOP]"},
      {"IF x>=1", "[IF][x][>=][1]"},
      {"LET x=.5+1E3", "[LET][x][=][.5][+][1E3]"},
      {"OPEN #4,\"p\"", "[OPEN #][4][,][\"p\"]"},
      {"OPEN # 4", "[OPEN #][4]"},
      {"OPEN  #4", "[OPEN #][4]"},
      {"CLOSE #4", "[CLOSE #][4]"},
      {"PRINT INKEY$", "[PRINT][INKEY$]"},
      {"PRINT STR$a", "[PRINT][STR$a]"},
      {"PRINT SCREEN$ (0,0)", "[PRINT][SCREEN$][(][0][,][0][)]"},
      {"PRINT 1.5.5", "[PRINT][1.5.5]"},
      {"PRINT .5 5", "[PRINT][.55]"},
      {"PRINT ..5", "[PRINT][.][.5]"},
      {"PRINT 12AB", "[PRINT][12][AB]"},
      // The text after REM as written, less the one space that follows the
      // keyword; REM only as a word of its own.
      {"REM go to the shop, now", "[REM][go to the shop, now]"},
      {"REM  two  spaces", "[REM][ two  spaces]"},
      {"rem say \"hi", "[rem][say \"hi]"},
      {"PRINT 1: Rem 5 o'clock: GO TO 10",
       "[PRINT][1][:][Rem][5 o'clock: GO TO 10]"},
      {"IF a THEN REM x", "[IF][a][THEN][REM][x]"},
      {"REM:PRINT", "[REM][:PRINT]"},
      {"REM\"x\"", "[REM][\"x\"]"},
      {"REM\tx", "[REM][\tx]"},
      {"REM", "[REM]"},
      {"REM ", "[REM]"},
      {"REM \t", "[REM][\t]"},
      {"REMARK 5", "[REMARK][5]"},
      {"REM5 x", "[REM5][x]"},
      {"PRINT \"REM x\"", "[PRINT][\"REM x\"]"},
      {"PRINT \"abc", "[PRINT][\"abc]"},
      {"PRINT \"", "[PRINT][\"]"},
      {"PRINT a_b", "[PRINT][a][_][b]"},
      {"PRINT\tA", "[PRINT][\t][A]"},
      {"PRINT A\t", "[PRINT][A]"},
      {"PRINT \"a  b\" ", "[PRINT][\"a  b\"]"},
      {"10PRINT", "[10][PRINT]"},
      {"PRINT \xC1\xFF", "[PRINT][\xC1][\xFF]"},
      // Exponent notation: an "e" like an "E", a sign right after the first
      // mark, and a "."-led number taking one mark.
      {"PRINT 1e3", "[PRINT][1e3]"},
      {"PRINT 1E-3", "[PRINT][1E-3]"},
      {"PRINT .5E3", "[PRINT][.5E3]"},
      {"PRINT 2.5E+2", "[PRINT][2.5E+2]"},
      {"PRINT .5e-3", "[PRINT][.5e-3]"},
      {"PRINT 1E2E3", "[PRINT][1E2E3]"},
      {"PRINT 1E2-3", "[PRINT][1E2][-][3]"},
      {"PRINT 1E2E-3", "[PRINT][1E2E][-][3]"},
      {"PRINT 1-2+3", "[PRINT][1][-][2][+][3]"},
      {"PRINT .E3", "[PRINT][.][E3]"},
      {"PRINT .5E3.2", "[PRINT][.5E3][.2]"},
      {"PRINT .5E3E", "[PRINT][.5E3][E]"},
      {"PRINT 1E--3", "[PRINT][1E-][-][3]"},
      {"PRINT .5E 3", "[PRINT][.5E3]"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.tokens, Shown(ATOKENS(c.body))) << "body: " << c.body;
  }
}

// The machine is derived from the rule table and then reshaped for speed
// (strings searched for their quote, starts kept in the empty state, a gap
// that nothing can join emitted at once, one-letter words apart from longer
// ones, emissions before a dropped byte apart from the others): on a few
// bodies and on many made of the bytes the rules tell apart, it gives what
// the rules give, starts and kinds included.
TEST(LexedTokens, AgreeWithTheRuleTable) {
  std::vector<std::string> bodies = {
      "LET x=72.58*y+7E-16: LET y=y-.522",
      "PRINT AT 11,21; INK 4;\"SCORE: \";s;\" LIVES \";l",
      "DEF FN m(x,y)=x*BIN 1010+y*BIN 1101100",
      "  GO  SUB 10 :  OPEN # 4, \"p\" : IF a< >b THEN",
      "PRINT . 5 E -3 ,\t, \t"};
  static constexpr std::string_view kBytes =
      "AaEeFGNOPTRMmr0159.+-<>=#$\" ,:\t@";
  std::mt19937 random(1982);
  for (int i = 0; i < 20000; ++i) {
    std::string body(random() % 12, ' ');
    for (char& c : body) c = kBytes[random() % kBytes.size()];
    bodies.push_back(body);
  }
  // Pieces of the compound keywords and REM, put together at random.
  static constexpr std::string_view kPieces[] = {
      "GO",  "go",  "DEF", "Def", "OPEN", "close", "INKEY", "chr",
      "REM", "rem", "T",   "o",   "S",    "ub",    "F",     "n",
      "#",   "$",   " ",   "  ",  "1",    "\"",    ":",     "x"};
  for (int i = 0; i < 20000; ++i) {
    std::string body;
    for (auto n = random() % 7; n > 0; --n)
      body += kPieces[random() % std::size(kPieces)];
    bodies.push_back(body);
  }
  for (const std::string& body : bodies)
    ASSERT_EQ(RuleTokens(body), LexedTokens(body)) << "body: " << body;
}

// An escaped byte, whatever it is, ends the word or number before it, joins
// nothing and is a token of its own; inside a string or REM text it stays
// there, and a quote that an escape gave ends no string.
TEST(LexedTokens, AnEscapedByteStandsForItself) {
  using K = TokenKind;
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    const std::string body = std::string("PRINT a") + c + "1";
    const size_t at = 7;
    const std::string read = LiteralReading(body, {&at, 1});
    EXPECT_EQ((std::vector<LexedToken>{
                  {"PRINT", 0, K::kWord},
                  {"a", 6, K::kWord},
                  {std::string(1, c), 7,
                   c == kLiteralStandIn ? K::kSymbol : K::kLiteral},
                  {"1", 8, K::kNumber}}),
              LexedTokens(body, read))
        << "byte " << b;
    const std::string quoted = std::string("P\"") + c + "\"1";
    const size_t in = 2;
    EXPECT_EQ((std::vector<LexedToken>{{"P", 0, K::kWord},
                                       {quoted.substr(1, 3), 1, K::kString},
                                       {"1", 4, K::kNumber}}),
              LexedTokens(quoted, LiteralReading(quoted, {&in, 1})))
        << "byte " << b;
    const std::string rem = std::string("REM") + c + "x";
    const size_t after = 3;
    EXPECT_EQ((std::vector<LexedToken>{{"REM", 0, K::kWord},
                                       {rem.substr(3), 3, K::kRemText}}),
              LexedTokens(rem, LiteralReading(rem, {&after, 1})))
        << "byte " << b;
  }
  // A "!" as written is a symbol, and so is an escaped one, which stores
  // the same byte.
  EXPECT_EQ((std::vector<LexedToken>{{"!", 0, TokenKind::kSymbol}}),
            LexedTokens("!", "!"));
}

}  // namespace
}  // namespace morla
