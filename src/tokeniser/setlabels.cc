#include "tokeniser/setlabels.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

#include "text/bytes.h"

// Replacing label after label over the whole text costs labels x text. The
// resolver gets the same result in about one pass, from these facts:
//
// - Every pattern starts with " @", and no replacement writes an "@", so a
//   match can only start where the original text holds " @" (a slot, below)
//   and that slot is still untouched.
// - The text from a slot's "@" to the next space (its run) stays as written
//   while the slot is untouched, since replacements start at spaces.
// - A label without a space matches at a slot exactly when it is a prefix of
//   the run, and never reaches past it. The first such label in resolving
//   order is the longest one: a trie walk over the run finds it.
// - A label with a space must equal the run up to its first space, then may
//   run on into later slots and into numbers already written. Those are tried
//   against the current text, pass by pass, only at slots with that run.

namespace morla {
namespace {

constexpr std::int64_t kLineStep = 10;
constexpr size_t kNone = static_cast<size_t>(-1);

// The text cut before every " @": a head that no pattern can touch, then one
// slot per " @", each holding its current bytes.
struct Slots {
  std::string_view head;
  std::vector<std::string_view> original;
  std::vector<std::string> current;  // valid once `replaced` is set
  std::vector<bool> replaced;        // written over or swallowed by a match
  std::vector<bool> touched;         // no longer starts a reference

  explicit Slots(std::string_view text) {
    size_t first = text.find(" @");
    head = text.substr(0, first);
    while (first != std::string_view::npos) {
      size_t next = text.find(" @", first + 1);
      original.push_back(text.substr(first, next == std::string_view::npos
                                                ? std::string_view::npos
                                                : next - first));
      first = next;
    }
    current.resize(original.size());
    replaced.assign(original.size(), false);
    touched.assign(original.size(), false);
  }

  std::string_view Bytes(size_t i) const {
    return replaced[i] ? std::string_view(current[i]) : original[i];
  }

  // The bytes from the slot's "@" up to the next space or the end.
  std::string_view Run(size_t i) const {
    std::string_view run = original[i].substr(1);
    return run.substr(0, run.find(' '));
  }

  // Where " " + `label` ends when it matches the current text at slot i: the
  // last slot it reaches and the offset just past it there; nullopt if not.
  std::optional<std::pair<size_t, size_t>> MatchAt(size_t i,
                                                   std::string_view label) const {
    size_t want = 1 + label.size();
    size_t pos = 0;  // bytes of the pattern matched so far
    for (size_t j = i; j < original.size(); ++j) {
      std::string_view bytes = Bytes(j);
      size_t take = std::min(bytes.size(), want - pos);
      for (size_t k = 0; k < take; ++k, ++pos) {
        char expected = pos == 0 ? ' ' : label[pos - 1];
        if (bytes[k] != expected) return std::nullopt;
      }
      if (pos == want) return std::make_pair(j, take);
    }
    return std::nullopt;
  }

  // Puts `replacement` in place of the bytes from slot i up to `end`.
  void Replace(size_t i, std::pair<size_t, size_t> end,
               const std::string& replacement) {
    std::string rest(Bytes(end.first).substr(end.second));
    for (size_t j = i; j <= end.first; ++j) {
      current[j].clear();
      replaced[j] = touched[j] = true;
    }
    current[i] = replacement + rest;
  }

  std::string Joined() const {
    std::string text(head);
    for (size_t i = 0; i < original.size(); ++i) text += Bytes(i);
    return text;
  }
};

// A trie over the space-free labels; each end node keeps the first label
// (in resolving order) with that text.
class LabelTrie {
 public:
  void Add(std::string_view text, size_t label) {
    size_t node = 0;
    for (char c : text) {
      auto [it, added] = children_.try_emplace(Key(node, c), ends_.size());
      if (added) ends_.push_back(kNone);
      node = it->second;
    }
    if (ends_[node] == kNone) ends_[node] = label;
  }

  // The longest label that `run` begins with, or kNone.
  size_t LongestPrefixOf(std::string_view run) const {
    size_t node = 0;
    size_t found = kNone;
    for (char c : run) {
      auto it = children_.find(Key(node, c));
      if (it == children_.end()) break;
      node = it->second;
      if (ends_[node] != kNone) found = ends_[node];
    }
    return found;
  }

 private:
  static std::uint64_t Key(size_t node, char c) {
    return (static_cast<std::uint64_t>(node) << 8) | static_cast<unsigned char>(c);
  }

  std::unordered_map<std::uint64_t, size_t> children_;
  std::vector<size_t> ends_{kNone};  // node 0 is the root
};

}  // namespace

std::vector<Label> SortedLabels(std::string_view text) {
  std::vector<Label> labels;
  std::int64_t counter = kLineStep;
  for (std::string_view line : SplitLines(text)) {
    std::string_view trimmed = Trim(line);
    if (IsBlank(trimmed)) continue;
    if (PrefixEqual(trimmed, "@")) {
      labels.push_back({trimmed, counter});
    } else {
      counter += kLineStep;
    }
  }
  std::stable_sort(labels.begin(), labels.end(),
                   [](const Label& a, const Label& b) {
                     return a.text.size() > b.text.size();
                   });
  return labels;
}

std::string SETLABELS(std::string_view text) {
  std::vector<Label> labels = SortedLabels(text);
  if (labels.empty()) return std::string(text);
  Slots slots(text);

  LabelTrie trie;
  std::unordered_map<std::string_view, std::vector<size_t>> spaced_by_word;
  for (size_t k = 0; k < labels.size(); ++k) {
    std::string_view label = labels[k].text;
    size_t space = label.find(' ');
    if (space == std::string_view::npos) {
      trie.Add(label, k);
    } else {
      spaced_by_word.try_emplace(label.substr(0, space));
    }
  }
  // Which slots each pass may touch: a space-free label's slots, and the
  // slots whose run is the first word of some spaced label.
  std::vector<std::vector<size_t>> claimed(labels.size());
  std::unordered_map<std::string_view, std::vector<size_t>> slots_by_run;
  for (size_t i = 0; i < slots.original.size(); ++i) {
    std::string_view run = slots.Run(i);
    size_t k = trie.LongestPrefixOf(run);
    if (k != kNone) claimed[k].push_back(i);
    if (spaced_by_word.count(run)) slots_by_run[run].push_back(i);
  }

  for (size_t k = 0; k < labels.size(); ++k) {
    std::string_view label = labels[k].text;
    std::string replacement = " " + IntegerText(labels[k].number);
    size_t space = label.find(' ');
    if (space == std::string_view::npos) {
      for (size_t i : claimed[k]) {
        if (!slots.touched[i]) slots.Replace(i, {i, 1 + label.size()}, replacement);
      }
      continue;
    }
    auto it = slots_by_run.find(label.substr(0, space));
    if (it == slots_by_run.end()) continue;
    for (size_t i : it->second) {
      if (slots.touched[i]) continue;
      if (auto end = slots.MatchAt(i, label)) slots.Replace(i, *end, replacement);
    }
  }
  return slots.Joined();
}

}  // namespace morla
