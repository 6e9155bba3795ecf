#include "tokeniser/memory_saving.h"

#include "text/bytes.h"

namespace morla {
namespace {

struct KeywordForm {
  std::string_view token;
  std::string_view bytes;
  bool takes_next_operator;  // NOT: the operator after PI joins its operand
};

constexpr KeywordForm kKeywordForms[] = {
    {"0", "\xC3\xA7", true},   // NOT PI
    {"1", "\xBC\xA7", false},  // SGN PI
    {"3", "\xBA\xA7", false},  // INT PI
};
constexpr char kVal = '\xB0';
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
