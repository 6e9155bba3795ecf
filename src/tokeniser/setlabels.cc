#include "tokeniser/setlabels.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iterator>
#include <numeric>
#include <optional>
#include <span>
#include <unordered_map>

#include "text/byte_buffer.h"
#include "text/bytes.h"
#include "tokeniser/compile.h"

// Replacing label after label over the whole text costs labels x text. The
// resolver gets the same result in about one pass, from these facts:
//
// - Every pattern starts with " @", and no replacement writes an "@", so a
//   match can only start where the original text holds " @" (a slot, below)
//   and that slot is still untouched; while it is, its bytes up to the next
//   " @" (its word, from the "@") stay as written.
// - A label matches a slot's word statically when it is a prefix of it: the
//   first such label in resolving order takes the slot, unless the slot was
//   touched before. Found by hashing the word's prefixes.
// - A label can only reach past the word when the word, then a space, begins
//   the label (the next bytes are " @" or a number written over a later
//   slot). Such slots are dynamic. Without them every slot's fate is its
//   static label, and the text is resolved in one streaming pass with no
//   memory per slot.
// - Otherwise the slots that matter (claimed or dynamic) are kept with their
//   current bytes as linked pieces, so that a replacement never copies the
//   rest of the text, and each label tries its static slots and the dynamic
//   slots whose word and next bytes can begin it.

namespace morla {
namespace {

constexpr std::uint32_t kNone = static_cast<std::uint32_t>(-1);

// Calls visit(text, number) for each label definition in source order. A
// line is trimmed as Trim does: past its leading spaces and tabs (a line
// holds no other white space there) it is blank, a definition, or a line.
template <typename Visit>
void ForEachLabel(std::string_view text, Visit&& visit) {
  std::int64_t counter = kLineStep;
  ForEachLine(text, [&](std::string_view line) {
    size_t begin = 0;
    while (begin < line.size() && (line[begin] == ' ' || line[begin] == '\t'))
      ++begin;
    if (begin == line.size()) return;
    if (line[begin] != '@') {
      counter += kLineStep;
      return;
    }
    size_t end = line.size();
    while (line[end - 1] == ' ') --end;
    visit(line.substr(begin, end - begin), counter);
  });
}

// Room for " N", a label's number as it replaces a reference.
constexpr size_t kNumberRoom = 24;

// Writes " N" at `at`, which has kNumberRoom bytes; gives the cursor past it.
// Numbers are line numbers: never negative, and nearly always below 2^32,
// where the digits cost less to work out.
template <typename Unsigned>
char* PutDigits(char* at, Unsigned n) {
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233"
      "34353637383940414243444546474849505152535455565758596061626364656667"
      "6869707172737475767778798081828384858687888990919293949596979899";
  char digits[kNumberRoom];
  char* first = std::end(digits);
  for (; n >= 100; n /= 100) {
    first -= 2;
    std::memcpy(first, kPairs + 2 * (n % 100), 2);
  }
  if (n >= 10) {
    first -= 2;
    std::memcpy(first, kPairs + 2 * n, 2);
  } else {
    *--first = static_cast<char>('0' + n);
  }
  *--first = ' ';
  return PutBytes(
      at,
      std::string_view(first, static_cast<size_t>(std::end(digits) - first)));
}
char* PutNumberText(char* at, std::int64_t number) {
  const auto n = static_cast<std::uint64_t>(number);
  if (n <= 0xFFFFFFFFu) return PutDigits(at, static_cast<std::uint32_t>(n));
  return PutDigits(at, n);
}

// " N" appended to `out`.
void AppendNumberText(std::string& out, std::int64_t number) {
  char text[kNumberRoom];
  out.append(text, static_cast<size_t>(PutNumberText(text, number) - text));
}

// Whether `a` and `b` hold the same bytes: the short ones, which labels
// mostly are, compared without a call.
bool SameBytes(std::string_view a, std::string_view b) {
  const size_t n = a.size();
  if (n != b.size()) return false;
  const char* p = a.data();
  const char* q = b.data();
  auto differ = [&]<typename Word>(Word, size_t at) {
    Word x, y;
    std::memcpy(&x, p + at, sizeof x);
    std::memcpy(&y, q + at, sizeof y);
    return x != y;
  };
  if (n > 16) return std::memcmp(p, q, n) == 0;
  if (n >= 8)
    return !differ(std::uint64_t{}, 0) && !differ(std::uint64_t{}, n - 8);
  if (n >= 4)
    return !differ(std::uint32_t{}, 0) && !differ(std::uint32_t{}, n - 4);
  for (size_t i = 0; i < n; ++i)
    if (p[i] != q[i]) return false;
  return true;
}

std::uint64_t HashStep(std::uint64_t h, char c) {
  return h * 0x100000001B3ull + static_cast<unsigned char>(c) + 1;
}
// HashStep undone: the multiplier is odd, so it has an inverse mod 2^64.
std::uint64_t HashStepBack(std::uint64_t h, char c) {
  constexpr std::uint64_t kInverse = [] {
    std::uint64_t x = 1;  // Newton's steps double the bits that are right
    for (int i = 0; i < 6; ++i) x *= 2 - 0x100000001B3ull * x;
    return x;
  }();
  static_assert(kInverse * 0x100000001B3ull == 1);
  return (h - static_cast<unsigned char>(c) - 1) * kInverse;
}
std::uint64_t HashOf(std::string_view bytes) {
  std::uint64_t h = 0;
  for (char c : bytes) h = HashStep(h, c);
  return h;
}

// Ids of distinct byte strings, found by hash (open addressing); key(id)
// gives the bytes of an id, so that the set itself holds four bytes a slot.
template <typename Key>
class IdSet {
 public:
  explicit IdSet(Key key) : key_(key) { Reserve(0); }

  void Reserve(size_t n) {
    size_t size = 16;
    shift_ = 60;
    while (size < 2 * n) {
      size *= 2;
      --shift_;
    }
    slots_.assign(size, kNone);
  }
  // The id of `bytes` (whose hash is `h`), or kNone.
  std::uint32_t Find(std::uint64_t h, std::string_view bytes) const {
    for (size_t at = Home(h);; at = (at + 1) & Mask()) {
      const std::uint32_t id = slots_[at];
      if (id == kNone || SameBytes(key_(id), bytes)) return id;
    }
  }
  // Adds `id` for key(id), whose hash is `h`, unless its bytes are present;
  // gives the id kept.
  std::uint32_t Add(std::uint64_t h, std::uint32_t id) {
    if (2 * (size_ + 1) > slots_.size()) Grow();
    const std::string_view bytes = key_(id);
    size_t at = Home(h);
    for (; slots_[at] != kNone; at = (at + 1) & Mask()) {
      if (SameBytes(key_(slots_[at]), bytes)) return slots_[at];
    }
    slots_[at] = id;
    ++size_;
    return id;
  }
  bool empty() const { return size_ == 0; }

 private:
  size_t Mask() const { return slots_.size() - 1; }
  // The low bits of a polynomial hash follow the low bits of the bytes:
  // the slot comes from the high bits of a multiplied hash.
  size_t Home(std::uint64_t h) const {
    return static_cast<size_t>((h * 0x9E3779B97F4A7C15ull) >> shift_);
  }
  void Grow() {
    std::vector<std::uint32_t> old;
    old.swap(slots_);
    Reserve(old.size());
    for (std::uint32_t id : old) {
      if (id == kNone) continue;
      size_t at = Home(HashOf(key_(id)));
      while (slots_[at] != kNone) at = (at + 1) & Mask();
      slots_[at] = id;
    }
  }

  Key key_;
  std::vector<std::uint32_t> slots_;
  int shift_ = 60;  // 64 less the bits of a slot number
  size_t size_ = 0;
};

// Byte strings in a vector, as keys of an IdSet.
struct KeyIn {
  const std::vector<std::string_view>* views;
  std::string_view operator()(std::uint32_t id) const { return (*views)[id]; }
};

// A run of identical definitions (same text, same number) resolves as one
// label tried again and again while it still finds something.
struct Entry {
  std::string_view text;
  std::int64_t number;
  std::uint32_t repeat;
};

// The label table in resolving order, runs of identical definitions joined.
std::vector<Entry> SortedEntries(std::string_view text) {
  std::vector<Entry> labels;
  // Room for as many labels as the text holds "@" bytes, so that the
  // vector never moves: pages that stay unused are never touched.
  size_t ats = 0;
  for (size_t at = text.find('@'); at != std::string_view::npos;
       at = text.find('@', at + 1))
    ++ats;
  if (ats == 0) return labels;
  labels.reserve(ats);
  ForEachLabel(text, [&](std::string_view label, std::int64_t number) {
    if (!labels.empty() && labels.back().text == label &&
        labels.back().number == number) {
      ++labels.back().repeat;
    } else {
      labels.push_back({label, number, 1});
    }
  });
  // Longest first, labels of one length in source order. The order is found
  // over indexes and the entries then moved along its cycles: sorting the
  // entries themselves would hold a second table of them, and on a hostile
  // source the table is most of the memory a run takes.
  std::vector<size_t> order(labels.size());
  size_t longest = 0;
  for (const Entry& e : labels) longest = std::max(longest, e.text.size());
  if (longest < labels.size()) {
    // Counted by length, which costs no more room than the order itself.
    std::vector<size_t> place(longest + 2, 0);
    for (const Entry& e : labels) ++place[longest - e.text.size() + 1];
    for (size_t n = 1; n < place.size(); ++n) place[n] += place[n - 1];
    for (size_t i = 0; i < labels.size(); ++i)
      order[place[longest - labels[i].text.size()]++] = i;
  } else {
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      return labels[a].text.size() > labels[b].text.size();
    });
  }
  for (size_t start = 0; start < order.size(); ++start) {
    if (order[start] == start) continue;
    const Entry held = labels[start];
    size_t at = start;
    while (order[at] != start) {
      const size_t from = order[at];
      labels[at] = labels[from];
      order[at] = at;
      at = from;
    }
    labels[at] = held;
    order[at] = at;
  }
  return labels;
}

// Resolves `text` with the labels [first, last) of a table.
class Resolver {
 public:
  Resolver(std::string_view text, std::span<const Entry> labels)
      : text_(text), labels_(labels) {
    by_text_.Reserve(labels_.size());
    for (std::uint32_t k = 0; k < labels_.size(); ++k) {
      std::string_view t = labels_[k].text;
      longest_ = std::max(longest_, t.size());
      if (length_used_.size() <= t.size()) length_used_.resize(t.size() + 1);
      length_used_[t.size()] = true;
      std::uint64_t h = 0;
      // A word never holds " @", so neither does a head worth keeping.
      bool heads_left = true;
      for (size_t m = 0; m < t.size(); ++m) {
        if (t[m] == ' ' && heads_left) {
          longest_head_ = std::max(longest_head_, m);
          head_texts_.push_back(t.substr(0, m));
          if (heads_.Add(h,
                         static_cast<std::uint32_t>(head_texts_.size() - 1)) !=
              head_texts_.size() - 1)
            head_texts_.pop_back();
          heads_left = m + 1 == t.size() || t[m + 1] != '@';
        }
        h = HashStep(h, t[m]);
      }
      by_text_.Add(h, k);
    }
  }

  // The resolved text, which Take hands over once the text is let go.
  ByteBuffer Resolve() {
    if (!AnyDynamicSlot()) return Streamed();
    return General();
  }

  // The first label (used once) whose words before a space are the words of
  // more than `most` slots that run into the next one, or the number of
  // labels. Keeping those slots would cost more than searching the text.
  size_t FirstHeavy(size_t most) const {
    if (heads_.empty()) return labels_.size();
    std::vector<std::uint32_t> slots_of(head_texts_.size(), 0);
    bool any = false;
    ForEachSlot([&](size_t start, size_t end) {
      std::string_view word = Word(start, end);
      if (end == text_.size() || word.size() > longest_head_) return;
      std::uint32_t head = heads_.Find(HashOf(word), word);
      if (head == kNone) return;
      ++slots_of[head];
      any = true;
    });
    if (!any) return labels_.size();
    for (size_t k = 0; k < labels_.size(); ++k) {
      if (labels_[k].repeat != 1) continue;
      std::string_view t = labels_[k].text;
      size_t slots = 0;
      std::uint64_t h = 0;
      for (size_t m = 0; m < t.size(); ++m) {
        if (t[m] == ' ') {
          std::uint32_t head = heads_.Find(h, t.substr(0, m));
          if (head != kNone) slots += slots_of[head];
          if (m + 1 < t.size() && t[m + 1] == '@') break;
        }
        h = HashStep(h, t[m]);
      }
      if (slots > most) return k;
    }
    return labels_.size();
  }

 private:
  // The first label in resolving order that begins `rest` within its word,
  // which ends at the next " @", or kNone. That is the longest one (two
  // labels of one length that both begin the word are the same text), so
  // the prefixes are tried from the longest down, the hash taken back a
  // byte at a time. No label holds a line break, so no prefix worth trying
  // does either.
  std::uint32_t StaticLabel(std::string_view rest) const {
    const size_t limit = std::min(rest.size(), longest_);
    std::uint64_t h = 0;
    size_t m = 0;
    for (; m < limit; ++m) {
      const char c = rest[m];
      if (c == '\n' || c == '\r') break;
      if (c == ' ' && m + 1 < rest.size() && rest[m + 1] == '@') break;
      h = HashStep(h, c);
    }
    for (; m >= 1; --m) {
      if (length_used_[m]) {
        std::uint32_t k = by_text_.Find(h, rest.substr(0, m));
        if (k != kNone) return k;
      }
      h = HashStepBack(h, rest[m - 1]);
    }
    return kNone;
  }

  // Whether `word` (not at the end of the text), then a space, begins a label.
  bool IsHead(std::string_view word) const {
    if (heads_.empty() || word.size() > longest_head_) return false;
    return heads_.Find(HashOf(word), word) != kNone;
  }

  // Calls visit(start, word_end) for each slot: the " @" at start, its word
  // up to the next " @" or the end.
  template <typename Visit>
  void ForEachSlot(Visit&& visit) const {
    size_t slot = NextSlot(0);
    while (slot != std::string_view::npos) {
      size_t next = NextSlot(slot + 1);
      visit(slot, next == std::string_view::npos ? text_.size() : next);
      slot = next;
    }
  }
  size_t NextSlot(size_t from) const {
    for (size_t at = text_.find('@', from + 1); at != std::string_view::npos;
         at = text_.find('@', at + 1)) {
      if (text_[at - 1] == ' ') return at - 1;
    }
    return std::string_view::npos;
  }
  std::string_view Word(size_t start, size_t end) const {
    return text_.substr(start + 1, end - start - 1);
  }

  bool AnyDynamicSlot() const {
    if (heads_.empty()) return false;
    bool any = false;
    ForEachSlot([&](size_t start, size_t end) {
      if (!any && end < text_.size() && IsHead(Word(start, end))) any = true;
    });
    return any;
  }

  std::string_view NumberText(std::uint32_t k) {
    auto [it, added] = numbers_.try_emplace(labels_[k].number);
    if (added) AppendNumberText(it->second, labels_[k].number);
    return it->second;
  }

  // Every slot takes its static label. A label found ends within its word,
  // so the search for the next slot goes on past it.
  ByteBuffer Streamed() {
    // Where labels are few beside the text, and so most likely referenced
    // more than once each, each one's " N" is written out once and kept in
    // a word: the bytes, and their count in the last one. 0 until written.
    std::vector<std::uint64_t> kept_numbers(
        labels_.size() * 64 <= text_.size() ? labels_.size() : 0);
    auto put_number = [&](char* at, std::uint32_t k) {
      if (kept_numbers.empty()) return PutNumberText(at, labels_[k].number);
      std::uint64_t& kept = kept_numbers[k];
      if (kept == 0) {
        char room[kNumberRoom];
        const auto n =
            static_cast<size_t>(PutNumberText(room, labels_[k].number) - room);
        if (n >= sizeof kept) return PutBytes(at, std::string_view(room, n));
        room[sizeof kept - 1] = static_cast<char>(n);
        std::memcpy(&kept, room, sizeof kept);
      }
      char word[sizeof kept];
      std::memcpy(word, &kept, sizeof kept);
      std::memcpy(at, word, sizeof word);
      return at + word[sizeof word - 1];
    };
    ByteBuffer out(std::string::npos, text_.size() + kNumberRoom);
    size_t copied = 0;
    for (size_t at = text_.find('@', 1); at != std::string_view::npos;
         at = text_.find('@', at + 1)) {
      if (text_[at - 1] != ' ') continue;
      const std::uint32_t k = StaticLabel(text_.substr(at));
      if (k == kNone) continue;
      const std::string_view kept = text_.substr(copied, at - 1 - copied);
      out.Reserve(kept.size() + kNumberRoom);
      char* cursor = PutBytes(out.cursor(), kept);
      out.MoveTo(put_number(cursor, k));
      copied = at + labels_[k].text.size();
      at = copied - 1;
    }
    const std::string_view rest = text_.substr(copied);
    out.Reserve(rest.size());
    out.Put(rest);
    return out;
  }

  // The kept slots and their current bytes ------------------------------

  struct Piece {
    std::string_view bytes;
    std::uint32_t next;  // the next piece of the same slot, or kNone
  };
  struct Slot {
    size_t start;         // of its " @"
    std::uint32_t claim;  // its static label, or kNone
    std::uint32_t group;  // of dynamic slots with its word, or kNone
    std::uint32_t first_piece = kNone;  // kNone while untouched
    std::uint32_t prev = kNone;         // live neighbours in text order
    std::uint32_t next = kNone;
    bool touched = false;  // written over or swallowed
    bool followed_by_number = false;
    bool word_meets_next = false;  // its word ends where the next slot begins
  };
  struct Group {
    std::vector<std::uint32_t> before_at;      // next bytes " @"
    std::vector<std::uint32_t> before_number;  // next bytes a number
  };
  // Where a match ends: in slot `slot`, piece `piece` (kNone: the untouched
  // bytes), just before byte `offset` of it.
  struct End {
    std::uint32_t slot;
    std::uint32_t piece;
    size_t offset;
  };

  // Untouched bytes of slot i: up to the next kept slot.
  std::string_view Own(std::uint32_t i) const {
    size_t end = i + 1 < slots_.size() ? slots_[i + 1].start : text_.size();
    return text_.substr(slots_[i].start, end - slots_[i].start);
  }

  std::optional<End> MatchAt(std::uint32_t i, std::string_view label) const {
    const size_t want = 1 + label.size();
    size_t pos = 0;
    for (std::uint32_t j = i; j != kNone; j = slots_[j].next) {
      std::uint32_t piece = slots_[j].first_piece;
      std::string_view bytes = piece == kNone ? Own(j) : pieces_[piece].bytes;
      for (;;) {
        for (size_t o = 0; o < bytes.size(); ++o) {
          if (bytes[o] != (pos == 0 ? ' ' : label[pos - 1]))
            return std::nullopt;
          if (++pos == want) return End{j, piece, o + 1};
        }
        if (piece == kNone || pieces_[piece].next == kNone) break;
        piece = pieces_[piece].next;
        bytes = pieces_[piece].bytes;
      }
    }
    return std::nullopt;
  }

  std::uint32_t NewPiece(std::string_view bytes, std::uint32_t next) {
    pieces_.push_back({bytes, next});
    return static_cast<std::uint32_t>(pieces_.size() - 1);
  }

  void Replace(std::uint32_t i, End end, std::uint32_t k) {
    std::uint32_t rest;
    if (end.piece == kNone) {
      std::string_view tail = Own(end.slot).substr(end.offset);
      rest = tail.empty() ? kNone : NewPiece(tail, kNone);
    } else {
      const Piece p = pieces_[end.piece];  // NewPiece may move pieces_
      std::string_view tail = p.bytes.substr(end.offset);
      rest = tail.empty() ? p.next : NewPiece(tail, p.next);
    }
    slots_[i].first_piece = NewPiece(NumberText(k), rest);
    slots_[i].touched = true;
    // Swallowed slots leave the live list.
    std::uint32_t after = slots_[end.slot].next;
    for (std::uint32_t j = slots_[i].next; j != after; j = slots_[j].next)
      slots_[j].touched = true;
    slots_[i].next = after;
    if (after != kNone) slots_[after].prev = i;
    // The slot before now runs into a number.
    std::uint32_t p = slots_[i].prev;
    if (p != kNone && !slots_[p].touched && slots_[p].group != kNone &&
        !slots_[p].followed_by_number && slots_[p].word_meets_next) {
      slots_[p].followed_by_number = true;
      groups_[slots_[p].group].before_number.push_back(p);
    }
  }

  // Adds the untouched slots of `list` to `out`, dropping the others.
  void TakeLive(std::vector<std::uint32_t>& list, bool before_at,
                std::vector<std::uint32_t>& out) {
    size_t kept = 0;
    for (std::uint32_t i : list) {
      if (slots_[i].touched) continue;
      if (before_at && slots_[i].followed_by_number) continue;
      list[kept++] = i;
      out.push_back(i);
    }
    list.resize(kept);
  }

  ByteBuffer General() {
    std::vector<std::string_view> group_words;
    IdSet<KeyIn> group_of(KeyIn{&group_words});
    size_t last_word_end = 0;
    ForEachSlot([&](size_t start, size_t end) {
      std::string_view word = Word(start, end);
      std::uint32_t claim = StaticLabel(word);
      std::uint32_t group = kNone;
      if (end < text_.size() && IsHead(word)) {
        group_words.push_back(word);
        group = group_of.Add(HashOf(word),
                             static_cast<std::uint32_t>(groups_.size()));
        if (group == groups_.size()) {
          groups_.emplace_back();
        } else {
          group_words.pop_back();
        }
      }
      if (claim == kNone && group == kNone) return;
      const auto i = static_cast<std::uint32_t>(slots_.size());
      if (group != kNone) groups_[group].before_at.push_back(i);
      Slot slot{start, claim, group};
      if (i > 0) {
        slot.prev = i - 1;
        slots_.back().next = i;
        slots_.back().word_meets_next = last_word_end == start;
      }
      last_word_end = end;
      slots_.push_back(slot);
    });
    // The static slots of each label, in text order.
    std::vector<std::uint32_t> first(labels_.size() + 1, 0);
    for (const Slot& s : slots_)
      if (s.claim != kNone) ++first[s.claim + 1];
    for (size_t k = 0; k < labels_.size(); ++k) first[k + 1] += first[k];
    std::vector<std::uint32_t> claimed(first.back());
    {
      std::vector<std::uint32_t> fill(first.begin(), first.end() - 1);
      for (std::uint32_t i = 0; i < slots_.size(); ++i)
        if (slots_[i].claim != kNone) claimed[fill[slots_[i].claim]++] = i;
    }

    std::vector<std::uint32_t> tries;
    for (std::uint32_t k = 0; k < labels_.size(); ++k) {
      std::string_view label = labels_[k].text;
      for (std::uint32_t pass = 0; pass < labels_[k].repeat; ++pass) {
        tries.clear();
        if (pass == 0)
          tries.assign(claimed.begin() + first[k],
                       claimed.begin() + first[k + 1]);
        std::uint64_t h = 0;
        for (size_t m = 0; m < label.size(); ++m) {
          if (label[m] == ' ' && m <= longest_head_) {
            std::uint32_t g = group_of.Find(h, label.substr(0, m));
            if (g != kNone) {
              const bool at_end = m + 1 == label.size();
              if (at_end || label[m + 1] == '@')
                TakeLive(groups_[g].before_at, true, tries);
              if (at_end || label[m + 1] != '@')
                TakeLive(groups_[g].before_number, false, tries);
            }
          }
          h = HashStep(h, label[m]);
        }
        std::sort(tries.begin(), tries.end());
        tries.erase(std::unique(tries.begin(), tries.end()), tries.end());
        bool replaced = false;
        for (std::uint32_t i : tries) {
          if (slots_[i].touched) continue;
          if (std::optional<End> end = MatchAt(i, label)) {
            Replace(i, *end, k);
            replaced = true;
          }
        }
        if (!replaced) break;
      }
    }

    ByteBuffer out(std::string::npos, text_.size());
    auto put = [&](std::string_view bytes) {
      out.Reserve(bytes.size());
      out.Put(bytes);
    };
    put(text_.substr(0, slots_.empty() ? text_.size() : slots_[0].start));
    // The live slots: slot 0 is never swallowed.
    for (std::uint32_t i = slots_.empty() ? kNone : 0; i != kNone;
         i = slots_[i].next) {
      if (slots_[i].first_piece == kNone) {
        put(Own(i));
        continue;
      }
      for (std::uint32_t p = slots_[i].first_piece; p != kNone;
           p = pieces_[p].next)
        put(pieces_[p].bytes);
    }
    return out;
  }

  std::string_view text_;
  std::span<const Entry> labels_;  // in resolving order
  struct TextOf {
    std::span<const Entry> labels;
    std::string_view operator()(std::uint32_t k) const {
      return labels[k].text;
    }
  };
  IdSet<TextOf> by_text_{TextOf{labels_}};    // each text: its first entry
  std::vector<std::string_view> head_texts_;  // each label before a space
  IdSet<KeyIn> heads_{KeyIn{&head_texts_}};
  std::vector<bool> length_used_;
  size_t longest_ = 0;
  size_t longest_head_ = 0;
  std::unordered_map<std::int64_t, std::string> numbers_;  // " N"; nodes stay
  std::vector<Slot> slots_;
  std::vector<Group> groups_;
  std::vector<Piece> pieces_;
};

// A hash of a window of bytes that can roll along the text: two polynomial
// hashes modulo primes below 2^31, so that products fit in 64 bits.
class RollingHash {
 public:
  explicit RollingHash(size_t width) {
    for (size_t i = 1; i < width; ++i) {
      top_[0] = top_[0] * kBase % kPrime[0];
      top_[1] = top_[1] * kBase % kPrime[1];
    }
  }
  void Push(char c) {
    for (int i = 0; i < 2; ++i)
      h_[i] = (h_[i] * kBase + static_cast<unsigned char>(c) + 1) % kPrime[i];
  }
  // Drops `c`, the first byte of the window, then pushes `d`.
  void Roll(char c, char d) {
    for (int i = 0; i < 2; ++i) {
      const std::uint64_t first =
          (static_cast<unsigned char>(c) + 1) * top_[i] % kPrime[i];
      h_[i] = (h_[i] + kPrime[i] - first) % kPrime[i];
    }
    Push(d);
  }
  void Clear() { h_[0] = h_[1] = 0; }
  bool operator==(const RollingHash& o) const {
    return h_[0] == o.h_[0] && h_[1] == o.h_[1];
  }

 private:
  static constexpr std::uint64_t kBase = 257;
  static constexpr std::uint64_t kPrime[2] = {2147483647, 2147483629};
  std::uint64_t h_[2] = {0, 0};
  std::uint64_t top_[2] = {1, 1};  // kBase to the width less one
};

// Replaces every " label" left to right over the whole text (a label used
// once), holding nothing but the hash of the window that slides along it.
ByteBuffer ReplacedEverywhere(std::string_view text, const Entry& label) {
  const size_t width = 1 + label.text.size();
  ByteBuffer out(std::string::npos, text.size());
  auto put = [&](std::string_view bytes) {
    out.Reserve(bytes.size());
    out.Put(bytes);
  };
  if (text.size() < width) {
    put(text);
    return out;
  }
  RollingHash want(width), window(width);
  want.Push(' ');
  for (char c : label.text) want.Push(c);
  std::string number;
  AppendNumberText(number, label.number);
  size_t copied = 0;
  size_t at = 0;  // where the window starts
  window.Clear();
  for (size_t i = 0; i < width; ++i) window.Push(text[i]);
  for (;;) {
    if (text[at] == ' ' && window == want &&
        text.substr(at + 1, label.text.size()) == label.text) {
      put(text.substr(copied, at - copied));
      put(number);
      copied = at += width;
      if (text.size() - at < width) break;
      window.Clear();
      for (size_t i = 0; i < width; ++i) window.Push(text[at + i]);
      continue;
    }
    if (at + width == text.size()) break;
    window.Roll(text[at], text[at + width]);
    ++at;
  }
  put(text.substr(copied));
  return out;
}

}  // namespace

std::vector<Label> SortedLabels(std::string_view text) {
  std::vector<Label> labels;
  ForEachLabel(text, [&](std::string_view label, std::int64_t number) {
    labels.push_back({label, number});
  });
  std::stable_sort(labels.begin(), labels.end(),
                   [](const Label& a, const Label& b) {
                     return a.text.size() > b.text.size();
                   });
  return labels;
}

namespace {

// Resolves `labels`, the sorted entries of `text`; `owner`, when given, holds
// `text` and is let go as soon as nothing points into it any more.
std::string Resolved(std::string_view text, std::span<const Entry> all,
                     size_t heavy_slots, std::string* owner) {
  std::string resolved;  // the text after the labels before `k`
  std::string_view now = text;
  int searches_left = 16;
  for (size_t k = 0; k < all.size();) {
    // Heavy labels are searched for over the whole text; the labels between
    // them are resolved by slot, keeping only the slots they concern. So
    // that time stays linear, only the first few heavy labels are.
    std::optional<Resolver> resolver(std::in_place, now, all.subspan(k));
    const size_t heavy =
        searches_left == 0
            ? all.size() - k
            : resolver->FirstHeavy(std::max(heavy_slots, now.size() / 64));
    std::optional<ByteBuffer> next;
    if (heavy == 0) {
      resolver.reset();
      next.emplace(ReplacedEverywhere(now, all[k]));
      k += 1;
      --searches_left;
    } else {
      if (k + heavy < all.size()) resolver.emplace(now, all.subspan(k, heavy));
      next.emplace(resolver->Resolve());
      k += heavy;
    }
    resolver.reset();
    // The text before is let go before the one after is taken, so that no
    // more than two are held at once; the source's, while the labels still
    // to come point into it.
    std::string().swap(resolved);
    if (k == all.size() && owner != nullptr) std::string().swap(*owner);
    resolved = std::move(*next).Take();
    now = resolved;
  }
  return resolved;
}

}  // namespace

std::string SETLABELS(std::string text, size_t heavy_slots) {
  const std::vector<Entry> labels = SortedEntries(text);
  if (labels.empty()) return text;
  return Resolved(text, labels, heavy_slots, &text);
}

std::optional<std::string> ResolveLabels(std::string_view text,
                                         size_t heavy_slots) {
  const std::vector<Entry> labels = SortedEntries(text);
  if (labels.empty()) return std::nullopt;
  return Resolved(text, labels, heavy_slots, nullptr);
}

}  // namespace morla
