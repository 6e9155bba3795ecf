// The label resolver. SETLABELS replaces every reference to an "@" label (a
// space followed by the label's text) with the number that the line compiler
// gives the labelled line. It prints nothing and never fails.
#ifndef MORLA_TOKENISER_SETLABELS_H_
#define MORLA_TOKENISER_SETLABELS_H_

#include <string>
#include <string_view>

namespace morla {

std::string SETLABELS(std::string_view text);

}  // namespace morla

#endif  // MORLA_TOKENISER_SETLABELS_H_
