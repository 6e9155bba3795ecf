#include "tokeniser/setlabels.h"

#include <algorithm>
#include <deque>
#include <optional>
#include <unordered_map>

#include "text/bytes.h"
#include "tokeniser/compile.h"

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

constexpr size_t kNone = static_cast<size_t>(-1);

// The text cut before every " @": a head that no pattern can touch, then one
// slot per " @". A slot's current bytes are two pieces: untouched, its
// original bytes; after a replacement, the number written and what follows.
class Slots {
 public:
  explicit Slots(std::string_view text) {
    size_t first = FindReference(text, 0);
    head_ = text.substr(0, first);
    while (first != std::string_view::npos) {
      size_t next = FindReference(text, first + 1);
      std::string_view bytes = text.substr(
          first, next == std::string_view::npos ? next : next - first);
      slots_.push_back({bytes, {}, false});
      first = next;
    }
  }

  size_t size() const { return slots_.size(); }
  bool touched(size_t i) const { return slots_[i].touched; }

  // The bytes from an untouched slot's "@" up to the next space or the end.
  std::string_view Run(size_t i) const {
    std::string_view run = slots_[i].first.substr(1);
    return run.substr(0, run.find(' '));
  }

  // Puts `number` in place of the first `length` bytes of untouched slot i.
  void ReplaceWithin(size_t i, size_t length, std::string_view number) {
    Slot& slot = slots_[i];
    slot.second = slot.first.substr(length);
    slot.first = number;
    slot.touched = true;
  }

  // Where " " + `label` ends when it matches the current text from slot i:
  // the last slot it reaches and the offset just past it there; nullopt if
  // it does not match.
  std::optional<std::pair<size_t, size_t>> MatchAt(
      size_t i, std::string_view label) const {
    const size_t want = 1 + label.size();
    size_t pos = 0;  // bytes of the pattern matched so far
    for (size_t j = i; j < slots_.size(); ++j) {
      size_t offset = 0;
      for (std::string_view piece : {slots_[j].first, slots_[j].second}) {
        for (char c : piece) {
          if (c != (pos == 0 ? ' ' : label[pos - 1])) return std::nullopt;
          ++offset;
          if (++pos == want) return std::make_pair(j, offset);
        }
      }
    }
    return std::nullopt;
  }

  // Puts `number` in place of the bytes from slot i up to `end`.
  void ReplaceUpTo(size_t i, std::pair<size_t, size_t> end,
                   std::string_view number) {
    auto [last, offset] = end;
    std::string merged(number);
    const Slot& tail = slots_[last];
    if (offset < tail.first.size()) {
      merged.append(tail.first.substr(offset));
      merged.append(tail.second);
    } else {
      merged.append(tail.second.substr(offset - tail.first.size()));
    }
    for (size_t j = i; j <= last; ++j) slots_[j] = {{}, {}, true};
    slots_[i].first = owned_.emplace_back(std::move(merged));
  }

  std::string Joined() const {
    size_t size = head_.size();
    for (const Slot& slot : slots_)
      size += slot.first.size() + slot.second.size();
    std::string text;
    text.reserve(size);
    text += head_;
    for (const Slot& slot : slots_) {
      text += slot.first;
      text += slot.second;
    }
    return text;
  }

 private:
  // The next " @" at or after `from`; "@" is the rarer byte to look for.
  static size_t FindReference(std::string_view text, size_t from) {
    for (size_t at = text.find('@', from + 1); at != std::string_view::npos;
         at = text.find('@', at + 1)) {
      if (text[at - 1] == ' ') return at - 1;
    }
    return std::string_view::npos;
  }

  struct Slot {
    std::string_view first;
    std::string_view second;
    bool touched;  // written over or swallowed: no reference starts here
  };

  std::string_view head_;
  std::vector<Slot> slots_;
  std::deque<std::string> owned_;  // bytes of merged slots; never moves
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
    return (static_cast<std::uint64_t>(node) << 8) |
           static_cast<unsigned char>(c);
  }

  std::unordered_map<std::uint64_t, size_t> children_;
  std::vector<size_t> ends_{kNone};  // node 0 is the root
};

}  // namespace

std::vector<Label> SortedLabels(std::string_view text) {
  std::vector<Label> labels;
  std::int64_t counter = kLineStep;
  ForEachLine(text, [&](std::string_view line) {
    std::string_view trimmed = Trim(line);
    if (IsBlank(trimmed)) return;
    if (PrefixEqual(trimmed, "@")) {
      labels.push_back({trimmed, counter});
    } else {
      counter += kLineStep;
    }
  });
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

  std::vector<std::string> numbers;
  numbers.reserve(labels.size());
  LabelTrie trie;
  std::unordered_map<std::string_view, std::vector<size_t>> slots_by_run;
  for (size_t k = 0; k < labels.size(); ++k) {
    numbers.push_back(" " + IntegerText(labels[k].number));
    std::string_view label = labels[k].text;
    size_t space = label.find(' ');
    if (space == std::string_view::npos) {
      trie.Add(label, k);
    } else {
      slots_by_run.try_emplace(label.substr(0, space));
    }
  }
  // Which slots each pass may touch: a space-free label's slots, grouped by
  // label in one array, and the slots whose run is the first word of some
  // spaced label.
  std::vector<size_t> claim(slots.size());
  std::vector<size_t> claims_per_label(labels.size() + 1, 0);
  for (size_t i = 0; i < slots.size(); ++i) {
    std::string_view run = slots.Run(i);
    claim[i] = trie.LongestPrefixOf(run);
    if (claim[i] != kNone) ++claims_per_label[claim[i] + 1];
    if (!slots_by_run.empty()) {
      auto it = slots_by_run.find(run);
      if (it != slots_by_run.end()) it->second.push_back(i);
    }
  }
  for (size_t k = 0; k < labels.size(); ++k) {
    claims_per_label[k + 1] += claims_per_label[k];
  }
  std::vector<size_t> claimed(claims_per_label.back());
  std::vector<size_t> fill(claims_per_label.begin(),
                           claims_per_label.end() - 1);
  for (size_t i = 0; i < slots.size(); ++i) {
    if (claim[i] != kNone) claimed[fill[claim[i]]++] = i;
  }

  for (size_t k = 0; k < labels.size(); ++k) {
    std::string_view label = labels[k].text;
    size_t space = label.find(' ');
    if (space == std::string_view::npos) {
      for (size_t c = claims_per_label[k]; c < claims_per_label[k + 1]; ++c) {
        size_t i = claimed[c];
        if (!slots.touched(i))
          slots.ReplaceWithin(i, 1 + label.size(), numbers[k]);
      }
      continue;
    }
    for (size_t i : slots_by_run[label.substr(0, space)]) {
      if (slots.touched(i)) continue;
      if (auto end = slots.MatchAt(i, label))
        slots.ReplaceUpTo(i, *end, numbers[k]);
    }
  }
  return slots.Joined();
}

}  // namespace morla
