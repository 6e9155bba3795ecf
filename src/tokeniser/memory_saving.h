// Memory-saving number forms, written for every number token when the run
// asks for them ("/o"): NOT PI, SGN PI and INT PI for the exact tokens 0, 1
// and 3, otherwise VAL followed by the token in double quotes. No value is
// computed, so every number token has a form and none carries a hidden number.
//
// NOT binds more loosely than arithmetic and comparisons, so NOT PI+1 is
// NOT (PI+1), which is 0, where 0+1 is 1. A 0 that such an operator follows
// is therefore written as VAL "0" instead.
#ifndef MORLA_TOKENISER_MEMORY_SAVING_H_
#define MORLA_TOKENISER_MEMORY_SAVING_H_

#include <string_view>

#include "text/byte_buffer.h"

namespace morla {

// Writes the form for the number token `token` (written in upper case) at
// `at`, which has room for token.size() + 3 bytes, and gives the cursor past
// it; `next_token` is the token after it in the line (empty at the end of
// the line).
char* AppendMemorySavingForm(std::string_view token,
                             std::string_view next_token, char* at);

}  // namespace morla

#endif  // MORLA_TOKENISER_MEMORY_SAVING_H_
