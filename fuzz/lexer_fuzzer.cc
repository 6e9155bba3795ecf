// Lexer invariants on arbitrary bodies: the machine gives the tokens that the
// rule table gives when its rules are tried byte by byte (with their starts
// and kinds); no token is empty, and the tokens, put back together with the
// spaces the lexer dropped (and a final blank token of tabs, CR or LF), give
// the body again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "text/bytes.h"
#include "tokeniser/atokens.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  if (morla::LexedTokens(body) != morla::RuleTokens(body)) std::abort();
  std::string joined;
  for (const std::string& token : morla::ATOKENS(body)) {
    if (token.empty()) std::abort();
    joined += token;
  }
  size_t i = 0;
  size_t j = 0;
  while (i < body.size() && j < joined.size()) {
    if (body[i] == joined[j]) {
      ++j;
    } else if (body[i] != ' ') {
      std::abort();  // a byte other than a space went missing or moved
    }
    ++i;
  }
  if (j != joined.size()) std::abort();  // a token holds bytes not in the body
  if (!morla::IsBlank(body.substr(i))) std::abort();
  return 0;
}
