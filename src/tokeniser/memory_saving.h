// Memory-saving number forms, written for every number token when the run
// asks for them ("/o"): NOT PI, SGN PI and INT PI for the exact tokens 0, 1
// and 3, otherwise VAL followed by the token in double quotes. No value is
// computed, so every number token has a form and none carries a hidden number.
#ifndef MORLA_TOKENISER_MEMORY_SAVING_H_
#define MORLA_TOKENISER_MEMORY_SAVING_H_

#include <string>
#include <string_view>

namespace morla {

// The form for a number token's upper-case form `upper`.
std::string MemorySavingForm(std::string_view upper);

}  // namespace morla

#endif  // MORLA_TOKENISER_MEMORY_SAVING_H_
