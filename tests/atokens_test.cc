// Covers the lexer's rule table through token lists of whole bodies.
#include "tokeniser/atokens.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace morla
