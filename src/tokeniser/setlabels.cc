#include "tokeniser/setlabels.h"

namespace morla {

// Labels are not resolved yet: the text goes on unchanged.
std::string SETLABELS(std::string_view text) { return std::string(text); }

}  // namespace morla
