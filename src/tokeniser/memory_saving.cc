#include "tokeniser/memory_saving.h"

namespace morla {
namespace {

struct KeywordForm {
  std::string_view token;
  std::string_view bytes;
};

constexpr KeywordForm kKeywordForms[] = {
    {"0", "\xC3\xA7"},  // NOT PI
    {"1", "\xBC\xA7"},  // SGN PI
    {"3", "\xBA\xA7"},  // INT PI
};
constexpr char kVal = '\xB0';
constexpr char kQuote = '"';

}  // namespace

std::string MemorySavingForm(std::string_view upper) {
  for (const KeywordForm& form : kKeywordForms) {
    if (upper == form.token) return std::string(form.bytes);
  }
  std::string bytes;
  bytes.reserve(upper.size() + 3);
  bytes += kVal;
  bytes += kQuote;
  bytes += upper;
  bytes += kQuote;
  return bytes;
}

}  // namespace morla
