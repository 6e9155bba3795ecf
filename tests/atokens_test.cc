// Covers the lexer's rule table through token lists of whole bodies.
#include "tokeniser/atokens.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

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
      {"go to 10", "[go][to][10]"},
      {"GO  TO 10", "[GO ][TO][10]"},
      {"GO TO10", "[GO TO10]"},
      {"LET GO =5", "[LET][GO ][=][5]"},
      {"DEF FN a(x,y)=x*y", "[DEF FN][a][(][x][,][y][)][=][x][*][y]"},
      {"DEF FNa(x)=x", "[DEF FNa][(][x][)][=][x]"},
      {"def fn a(x)=x", "[def][fn][a][(][x][)][=][x]"},
      {"IF a<>b THEN GOTO 20", "[IF][a][<>][b][THEN][GOTO][20]"},
      {"IF x< =1 THEN STOP", "[IF][x][<=][1][THEN][STOP]"},
      {"IF x>=1", "[IF][x][>=][1]"},
      {"LET x=.5+1E3", "[LET][x][=][.5][+][1E3]"},
      {"OPEN #4,\"p\"", "[OPEN #][4][,][\"p\"]"},
      {"OPEN # 4", "[OPEN #][4]"},
      {"OPEN  #4", "[OPEN ][#][4]"},
      {"CLOSE #4", "[CLOSE #][4]"},
      {"PRINT INKEY$", "[PRINT][INKEY$]"},
      {"PRINT inkey$", "[PRINT][inkey][$]"},
      {"PRINT STR$a", "[PRINT][STR$a]"},
      {"PRINT SCREEN$ (0,0)", "[PRINT][SCREEN$][(][0][,][0][)]"},
      {"PRINT 1.5.5", "[PRINT][1.5.5]"},
      {"PRINT .5 5", "[PRINT][.55]"},
      {"PRINT ..5", "[PRINT][.][.5]"},
      {"PRINT 12AB", "[PRINT][12][AB]"},
      {"REM go to the shop, now", "[REM][go][to][the][shop][,][now]"},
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
// that nothing can join emitted at once): on a few bodies and on many made
// of the bytes the rules tell apart, it gives what the rules give, starts
// and kinds included.
TEST(LexedTokens, AgreeWithTheRuleTable) {
  std::vector<std::string> bodies = {
      "LET x=72.58*y+7E-16: LET y=y-.522",
      "PRINT AT 11,21; INK 4;\"SCORE: \";s;\" LIVES \";l",
      "DEF FN m(x,y)=x*BIN 1010+y*BIN 1101100",
      "  GO  SUB 10 :  OPEN # 4, \"p\" : IF a< >b THEN",
      "PRINT . 5 E -3 ,\t, \t"};
  static constexpr std::string_view kBytes = "AaEeFGNOPT0159.+-<>=#$\" ,:\t@";
  std::mt19937 random(1982);
  for (int i = 0; i < 20000; ++i) {
    std::string body(random() % 12, ' ');
    for (char& c : body) c = kBytes[random() % kBytes.size()];
    bodies.push_back(body);
  }
  for (const std::string& body : bodies)
    ASSERT_EQ(RuleTokens(body), LexedTokens(body)) << "body: " << body;
}

}  // namespace
}  // namespace morla
