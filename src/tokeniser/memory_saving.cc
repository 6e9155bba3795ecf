#include "tokeniser/memory_saving.h"

#include "text/bytes.h"
#include "tokeniser/keyword_table.h"

namespace morla {
namespace {

struct KeywordForm {
  std::string_view token;
  std::string_view bytes;
  bool takes_next_operator;  // NOT: the operator after PI joins its operand
};

// A keyword followed by PI.
template <std::uint8_t kKeyword>
constexpr char kOfPi[] = {static_cast<char>(kKeyword),
                          static_cast<char>(kPiKeyword)};

constexpr KeywordForm kKeywordForms[] = {
    {"0", {kOfPi<KeywordByte("NOT")>, 2}, true},
    {"1", {kOfPi<KeywordByte("SGN")>, 2}, false},
    {"3", {kOfPi<KeywordByte("INT")>, 2}, false},
};
constexpr char kVal = static_cast<char>(KeywordByte("VAL"));
constexpr char kQuote = '"';

// Operators that bind more tightly than NOT: arithmetic and comparisons
// (the pairs <>, <= and >= begin with one of these bytes too).
bool BindsTighterThanNot(std::string_view token) {
  return !token.empty() && std::string_view("+-*/^=<>").find(token.front()) !=
                               std::string_view::npos;
}

}  // namespace

char* AppendMemorySavingForm(std::string_view token,
                             std::string_view next_token, char* at) {
  for (const KeywordForm& form : kKeywordForms) {
    if (token != form.token) continue;
    if (form.takes_next_operator && BindsTighterThanNot(next_token)) break;
    return PutBytes(at, form.bytes);
  }
  *at++ = kVal;
  *at++ = kQuote;
  for (char c : token) *at++ = UpperByte(c);
  *at++ = kQuote;
  return at;
}

}  // namespace morla
