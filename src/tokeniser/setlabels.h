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
#include <memory>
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

// The labels of a text that a reference in it could name, in resolving
// order, held as the resolver holds them (a few bytes a label), for
// resolving one line at a time: a reference never spans a line end. Empty
// for an empty text. The label texts point into `text`, which must outlive
// the index, unless `copy_texts`.
class LabelIndex {
 public:
  LabelIndex(std::string_view text, bool copy_texts);
  ~LabelIndex();
  LabelIndex(const LabelIndex&) = delete;
  LabelIndex& operator=(const LabelIndex&) = delete;

  size_t size() const;
  std::string_view text(size_t k) const;  // with its "@"
  std::int64_t number(size_t k) const;
  // The first label in resolving order whose text stands at `at` + 1 of
  // `line`, if it is `from` or after; size() when there is none.
  size_t FirstAt(std::string_view line, size_t at, size_t from) const;

 private:
  class Held;
  std::unique_ptr<Held> held_;
};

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

// ResolveLabels over a text that the caller gives up: resolved where it
// lies, and true, or left as it is, and false where ResolveLabels gives
// nullopt.
bool ResolveLabelsInPlace(std::string& text, size_t heavy_slots = 4096);

}  // namespace morla

#endif  // MORLA_TOKENISER_SETLABELS_H_
