// The label resolver. A line whose trimmed text begins with "@" defines a
// label: its whole trimmed text, numbered as the line compiler will number the
// next program line (10, plus 10 for every earlier line that is neither blank
// nor a definition). SETLABELS replaces every reference, a space followed by
// a label's text, anywhere in the text, with a space and that number: one
// label after the other, longest first (ties in definition order), each
// search left to right over the text the previous labels left. Definition
// lines stay in the text. It prints nothing and never fails.
#ifndef MORLA_TOKENISER_SETLABELS_H_
#define MORLA_TOKENISER_SETLABELS_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morla {

struct Label {
  std::string_view text;  // with its "@"; points into the source text
  std::int64_t number;
};

// The label table in resolving order: longest text first, stable.
std::vector<Label> SortedLabels(std::string_view text);

// The number of the last definition of `label` (its text, with its "@"),
// or nullopt when the text defines no such label. Holds nothing per label.
std::optional<std::int64_t> LabelNumber(std::string_view text,
                                        std::string_view label);

// A label with spaces whose first words begin more than `heavy_slots`
// references that run into the next one, and so many that reading the
// label's length after each would cost more than the whole text, is searched
// for over the whole text rather than slot by slot. The text is taken whole:
// without labels it is handed back as it is, and it is resolved where it lies
// unless a label is searched for so.
std::string SETLABELS(std::string text, size_t heavy_slots = 4096);

// SETLABELS over a text that the caller keeps (to show lines as written):
// nullopt when the text defines no label that a reference in it (a " @")
// could name, and so stays as it is.
std::optional<std::string> ResolveLabels(std::string_view text,
                                         size_t heavy_slots = 4096);

}  // namespace morla

#endif  // MORLA_TOKENISER_SETLABELS_H_
