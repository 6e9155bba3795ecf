// The lexer. ATOKENS cuts one line body into tokens in a single left-to-right
// pass driven by one ordered rule table: words (with the compound keywords
// "OPEN #", "CLOSE #", "DEF FN", "GO TO", "GO SUB" and the "$" names joined),
// numbers (with exponent and sign), strings, the operator pairs "<>", "<=",
// ">=", and single bytes. Spaces outside strings are dropped; no token is
// empty, and a blank final token is dropped. It never fails.
#ifndef MORLA_TOKENISER_ATOKENS_H_
#define MORLA_TOKENISER_ATOKENS_H_

#include <string>
#include <string_view>
#include <vector>

namespace morla {

std::vector<std::string> ATOKENS(std::string_view body);

}  // namespace morla

#endif  // MORLA_TOKENISER_ATOKENS_H_
