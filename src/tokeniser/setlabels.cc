#include "tokeniser/setlabels.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <iterator>
#include <map>
#include <numeric>
#include <optional>
#include <queue>
#include <span>
#include <stdexcept>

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
  ForEachLine(
      text, [&](std::string_view line) __attribute__((always_inline)) {
        size_t begin = 0;
        while (begin < line.size() &&
               (line[begin] == ' ' || line[begin] == '\t'))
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

  // Room for `n` ids. The set is filled to at most half, where linear
  // probing finds nearly every key in its first slot or two; but where that
  // would take more than kRoomy bytes (the labels of a hostile source), to
  // at most three quarters, as it is then much of the memory a run takes.
  void Reserve(size_t n) {
    quarters_ = 2;
    if (SlotsFor(n) * sizeof(std::uint32_t) > kRoomy) quarters_ = 3;
    slots_.assign(SlotsFor(n), kNone);
  }
  // The id of `bytes` (whose hash is `h`), or kNone.
  std::uint32_t Find(std::uint64_t h, std::string_view bytes) const {
    const std::uint64_t m = Mixed(h);
    const std::uint32_t tag = Tag(m);
    for (size_t at = Home(m);; at = Next(at)) {
      const std::uint32_t slot = slots_[at];
      if (slot == kNone) return kNone;
      if ((slot & ~kIdMask) == tag && SameBytes(key_(slot & kIdMask), bytes))
        return slot & kIdMask;
    }
  }
  // Adds `id` for key(id), whose hash is `h`, unless its bytes are present;
  // gives the id kept.
  std::uint32_t Add(std::uint64_t h, std::uint32_t id) {
    if (id >= kIdMask) throw std::length_error("too many labels");
    if (4 * (size_ + 1) > quarters_ * slots_.size()) Grow();
    const std::string_view bytes = key_(id);
    const std::uint64_t m = Mixed(h);
    const std::uint32_t tag = Tag(m);
    size_t at = Home(m);
    for (; slots_[at] != kNone; at = Next(at)) {
      const std::uint32_t slot = slots_[at];
      if ((slot & ~kIdMask) == tag && SameBytes(key_(slot & kIdMask), bytes))
        return slot & kIdMask;
    }
    slots_[at] = id | tag;
    ++size_;
    return id;
  }
  bool empty() const { return size_ == 0; }

 private:
  // A slot holds an id and, above it, bits of its key's hash that most
  // keys compared in passing differ in.
  static constexpr int kIdBits = 26;
  static constexpr std::uint32_t kIdMask = (std::uint32_t{1} << kIdBits) - 1;

  static constexpr size_t kRoomy = size_t{4} << 20;

  // The slots for `n` ids at the set's fill, at least 16: a power of two
  // while small, as the first sets grow by doubling; past kRoomy no more
  // than the fill asks, which a power of two could nearly double.
  size_t SlotsFor(size_t n) const {
    size_t size = 16;
    while (quarters_ * size < 4 * n) size *= 2;
    if (size * sizeof(std::uint32_t) > kRoomy)
      size = (4 * n + quarters_ - 1) / quarters_;
    return size;
  }
  size_t Next(size_t at) const { return at + 1 == slots_.size() ? 0 : at + 1; }
  // The bits of a polynomial hash of similar texts (labels numbered one
  // after another) fall in patterns that linear probing piles up: the slot
  // and the tag come from the hash with its halves mixed, multiplied; the
  // slot from its high half, scaled to the set's size.
  static std::uint64_t Mixed(std::uint64_t h) {
    return (h ^ (h >> 32)) * 0x9E3779B97F4A7C15ull;
  }
  size_t Home(std::uint64_t m) const {
    return static_cast<size_t>(((m >> 32) * slots_.size()) >> 32);
  }
  static std::uint32_t Tag(std::uint64_t m) {
    return static_cast<std::uint32_t>(m) & ~kIdMask;
  }
  void Grow() {
    std::vector<std::uint32_t> old;
    old.swap(slots_);
    Reserve(old.size());
    for (std::uint32_t slot : old) {
      if (slot == kNone) continue;
      const std::uint32_t id = slot & kIdMask;
      const std::uint64_t m = Mixed(HashOf(key_(id)));
      size_t at = Home(m);
      while (slots_[at] != kNone) at = Next(at);
      slots_[at] = id | Tag(m);
    }
  }

  Key key_;
  std::vector<std::uint32_t> slots_;
  size_t quarters_ = 2;  // the most it is filled, in quarters
  size_t size_ = 0;
};

// What the references of a text can name, for a text with many labels and
// few references, so that the labels none of them can name are never kept.
// A label matches at a reference's " @" that no match has reached only when
// it begins that slot's word (up to the next " @", and short of a line end,
// which no label holds), or when the word and then a space begin the label
// (the word runs into the next " @", or into a number written over it).
// The prefixes of each word, and each word that runs into the next slot
// (with a line end after it, which no label holds, to tell it apart), are
// kept as hashes: a hash that two texts share only keeps a label that could
// have gone.
class Nameable {
 public:
  // nullopt when the words' prefixes are too many to pay for themselves:
  // the text has `slots` slots, and defines labels of at most `longest`
  // bytes, `labels` of them.
  static std::optional<Nameable> Of(std::string_view text, size_t slots,
                                    size_t labels, size_t longest) {
    if (slots * (longest + 1) > labels) return std::nullopt;
    Nameable nameable;
    std::vector<std::uint64_t>& hashes = nameable.hashes_;
    hashes.reserve(slots * (longest + 1));
    for (size_t at = text.find('@', 1); at != std::string_view::npos;
         at = text.find('@', at + 1)) {
      if (text[at - 1] != ' ') continue;
      std::uint64_t h = 0;
      size_t m = 0;
      for (; m < longest && at + m < text.size(); ++m) {
        const char c = text[at + m];
        if (c == '\n' || c == '\r') break;
        if (c == ' ' && at + m + 1 < text.size() && text[at + m + 1] == '@') {
          // Into the next slot: a longer label may begin with the word.
          if (m + 2 <= longest) hashes.push_back(HashStep(h, '\n'));
          break;
        }
        h = HashStep(h, c);
        hashes.push_back(h);
      }
    }
    std::sort(hashes.begin(), hashes.end());
    hashes.erase(std::unique(hashes.begin(), hashes.end()), hashes.end());
    return nameable;
  }

  // Whether some reference could name `label`.
  bool Names(std::string_view label) const {
    std::uint64_t h = 0;
    for (char c : label) {
      if (c == ' ' && Has(HashStep(h, '\n'))) return true;
      h = HashStep(h, c);
    }
    return Has(h);
  }

 private:
  bool Has(std::uint64_t h) const {
    return std::binary_search(hashes_.begin(), hashes_.end(), h);
  }

  std::vector<std::uint64_t> hashes_;  // sorted
};

// The label table in resolving order. A label's text lies at its place in
// the table's base (the source, or a copy of the label texts); a run of
// identical definitions (same text, same number) is one entry, resolved as
// one label tried again and again while it still finds something. On a
// hostile source the table is most of the memory a run takes, so an entry
// is its place alone. Its length is kept once for each run of entries of one
// length (the entries are in order of length). Its number is found from its
// place: numbers only change where a program line comes between two
// definitions, so they are kept as steps, the first place of each number,
// unless there are nearly as many steps as entries; then, and once the
// texts are copied, as a number for each entry.
class LabelTable {
 public:
  explicit LabelTable(std::string_view text);

  size_t size() const { return at_.size(); }
  bool empty() const { return at_.empty(); }
  std::string_view text(size_t k) const {
    return std::string_view(base_ + at_[k], length(k));
  }
  // The length of entry k's text: that of the last run of one length that
  // begins at or before k, found from the run of the first entry of k's
  // block.
  __attribute__((always_inline)) size_t length(size_t k) const {
    size_t run = block_runs_[k / kBlock];
    while (run + 1 < lengths_.size() && lengths_[run + 1].first <= k) ++run;
    return lengths_[run].length;
  }
  std::int64_t number(size_t k) const {
    return numbers_.empty() ? StepNumber(at_[k]) : numbers_[k];
  }
  std::uint32_t repeat(size_t k) const {
    return repeats_.empty() ? 1 : repeats_[k];
  }
  // The bytes of every label text together.
  size_t text_bytes() const { return text_bytes_; }
  // The texts from now on read from a copy of their own, so that the text
  // they came from may be written over.
  void CopyTexts();

 private:
  struct LengthRun {
    std::uint32_t first;  // its first entry
    std::uint32_t length;
  };
  struct Step {
    std::uint32_t at;  // the place of the first definition with the number
    std::uint32_t number;
  };

  // The number of the definition at `at`: that of the last step there or
  // before.
  std::uint32_t StepNumber(std::uint32_t at) const {
    const auto after = std::upper_bound(
        steps_.begin(), steps_.end(), at,
        [](std::uint32_t place, const Step& step) { return place < step.at; });
    return std::prev(after)->number;
  }
  // Keeps a number for each entry from now on.
  void NumberEachEntry() {
    numbers_.resize(at_.size());
    for (size_t k = 0; k < at_.size(); ++k) numbers_[k] = StepNumber(at_[k]);
    std::vector<Step>().swap(steps_);
  }

  const char* base_;
  std::vector<std::uint32_t> at_;   // each entry's place
  std::vector<LengthRun> lengths_;  // by first entry, longest first
  // For each block of kBlock entries, the run of its first entry: a length
  // is found in at most kBlock steps, and mostly in none.
  static constexpr size_t kBlock = 16;
  std::vector<std::uint32_t> block_runs_;
  std::vector<Step> steps_;             // by place
  std::vector<std::uint32_t> numbers_;  // each entry's, in place of steps
  std::vector<std::uint32_t> repeats_;  // empty while every run is one
  std::string copies_;
  size_t text_bytes_ = 0;
};

LabelTable::LabelTable(std::string_view text) : base_(text.data()) {
  // Room for as many labels as the text holds "@" bytes, so that the
  // vectors never move: pages that stay unused are never touched.
  // Without " @", where every reference begins, nothing is replaced,
  // however many labels the text defines: the table is left empty.
  size_t ats = 0, slots = 0;
  for (size_t at = text.find('@'); at != std::string_view::npos;
       at = text.find('@', at + 1)) {
    ++ats;
    if (at > 0 && text[at - 1] == ' ') ++slots;
  }
  if (slots == 0) return;
  // Where labels far outnumber references, only those that some reference
  // can name are kept: the others would hold most of the memory for nothing.
  // (Labels of two bytes or more, three times as many as the slots, are
  // needed for that, and each holds an "@".)
  std::optional<Nameable> nameable;
  if (3 * slots <= ats) {
    size_t labels = 0, longest = 0;
    ForEachLabel(text, [&](std::string_view label, std::int64_t) {
      ++labels;
      longest = std::max(longest, label.size());
    });
    nameable = Nameable::Of(text, slots, labels, longest);
  }
  at_.reserve(ats);
  std::vector<std::uint32_t> sizes;  // each entry's, until sorted
  sizes.reserve(ats);
  std::vector<std::uint32_t> runs;  // filled once a run is longer than one
  ForEachLabel(text, [&](std::string_view label, std::int64_t number) {
    if (nameable && !nameable->Names(label)) return;
    const auto at = static_cast<std::uint32_t>(label.data() - base_);
    const auto n = static_cast<std::uint32_t>(number);
    const bool by_entry = !numbers_.empty();
    if (!at_.empty() &&
        (by_entry ? numbers_.back() : steps_.back().number) == n &&
        text.substr(at_.back(), sizes.back()) == label) {
      if (runs.empty()) runs.assign(at_.size(), 1);
      ++runs.back();
      return;
    }
    at_.push_back(at);
    sizes.push_back(static_cast<std::uint32_t>(label.size()));
    if (!runs.empty()) runs.push_back(1);
    if (by_entry) {
      numbers_.push_back(n);
      return;
    }
    if (steps_.empty() || steps_.back().number != n) steps_.push_back({at, n});
    // Steps for nearly every entry would take more room than numbers.
    if (steps_.size() > at_.size() / 2 + 1024) NumberEachEntry();
  });
  nameable.reset();
  // Longest first, labels of one length in source order. The order is found
  // over indexes and the entries then moved along its cycles: sorting the
  // entries themselves would hold a second table of them.
  std::vector<std::uint32_t> order(at_.size());
  size_t longest = 0;
  for (const std::uint32_t size : sizes) {
    longest = std::max<size_t>(longest, size);
    text_bytes_ += size;
  }
  if (longest < at_.size()) {
    // Counted by length, which costs no more room than the order itself.
    std::vector<std::uint32_t> place(longest + 2, 0);
    for (const std::uint32_t size : sizes) ++place[longest - size + 1];
    for (size_t n = 1; n < place.size(); ++n) place[n] += place[n - 1];
    for (size_t i = 0; i < at_.size(); ++i)
      order[place[longest - sizes[i]]++] = static_cast<std::uint32_t>(i);
  } else {
    std::iota(order.begin(), order.end(), std::uint32_t{0});
    std::stable_sort(
        order.begin(), order.end(),
        [&](std::uint32_t a, std::uint32_t b) { return sizes[a] > sizes[b]; });
  }
  block_runs_.reserve(order.size() / kBlock + 1);
  for (size_t i = 0; i < order.size(); ++i) {
    const std::uint32_t size = sizes[order[i]];
    if (lengths_.empty() || lengths_.back().length != size)
      lengths_.push_back({static_cast<std::uint32_t>(i), size});
    if (i % kBlock == 0)
      block_runs_.push_back(static_cast<std::uint32_t>(lengths_.size() - 1));
  }
  std::vector<std::uint32_t>().swap(sizes);
  // The places, and the runs and numbers where there are any, moved along
  // the cycles.
  const bool with_runs = !runs.empty(), with_numbers = !numbers_.empty();
  for (size_t start = 0; start < order.size(); ++start) {
    if (order[start] == start) continue;
    const std::uint32_t held = at_[start];
    const std::uint32_t held_run = with_runs ? runs[start] : 1;
    const std::uint32_t held_number = with_numbers ? numbers_[start] : 0;
    size_t at = start;
    while (order[at] != start) {
      const size_t from = order[at];
      at_[at] = at_[from];
      if (with_runs) runs[at] = runs[from];
      if (with_numbers) numbers_[at] = numbers_[from];
      order[at] = static_cast<std::uint32_t>(at);
      at = from;
    }
    at_[at] = held;
    if (with_runs) runs[at] = held_run;
    if (with_numbers) numbers_[at] = held_number;
    order[at] = static_cast<std::uint32_t>(at);
  }
  repeats_ = std::move(runs);
}

void LabelTable::CopyTexts() {
  // The places change: the numbers cannot be found from them any more.
  if (numbers_.empty()) NumberEachEntry();
  copies_.reserve(text_bytes_);
  for (size_t k = 0; k < at_.size(); ++k) {
    const std::string_view t = text(k);
    at_[k] = static_cast<std::uint32_t>(copies_.size());
    copies_ += t;
  }
  base_ = copies_.data();
}

// Appends to a string through room of its own: short pieces are copied
// there without a call, and the string grows by one append for many.
class Appender {
 public:
  explicit Appender(std::string& out) : out_(out) {}
  // The cursor, with room for `n` bytes (at most kRoom) there; MoveTo hands
  // it back.
  char* Room(size_t n) {
    if (static_cast<size_t>(std::end(room_) - at_) < n) Flush();
    return at_;
  }
  void MoveTo(char* at) { at_ = at; }
  void Put(std::string_view bytes) {
    if (bytes.size() > kRoom / 4) {
      Flush();
      out_.append(bytes);
      return;
    }
    at_ = PutBytes(Room(bytes.size()), bytes);
  }
  // What the room holds, appended.
  void Flush() {
    out_.append(room_, static_cast<size_t>(at_ - room_));
    at_ = room_;
  }

 private:
  static constexpr size_t kRoom = 4096;
  std::string& out_;
  char room_[kRoom];
  char* at_ = room_;
};

// Where a resolved text is written: over the text it is read from, which
// first moves `lead` bytes on so that no write ever reaches a byte still to
// be read (`lead` is the most by which the text written so far can be
// longer than the text read so far).
class InPlace {
 public:
  InPlace(std::string& text, size_t lead) : text_(text), lead_(lead) {
    const size_t size = text_.size();
    if (lead_ > 0) {
      text_.resize(size + lead_);
      std::memmove(text_.data() + lead_, text_.data(), size);
    }
    read_ = std::string_view(text_.data() + lead_, size);
  }
  // The text to read from.
  std::string_view read() const { return read_; }
  // Bytes [from, to) of the text read.
  void Copy(size_t from, size_t to) {
    if (lead_ + from != at_)
      std::memmove(text_.data() + at_, read_.data() + from, to - from);
    at_ += to - from;
  }
  void Put(std::string_view bytes) {
    std::memcpy(text_.data() + at_, bytes.data(), bytes.size());
    at_ += bytes.size();
  }
  void Finish() { text_.resize(at_); }

 private:
  std::string& text_;
  size_t lead_;
  std::string_view read_;
  size_t at_ = 0;  // where the next byte is written
};

// Resolves `text` with the labels [first, last) of a table.
class Resolver {
 public:
  Resolver(std::string_view text, LabelTable& table, size_t first, size_t last)
      : text_(text), table_(table), first_(first), last_(last) {
    by_text_.Reserve(last - first);
    for (std::uint32_t k = static_cast<std::uint32_t>(first); k < last; ++k) {
      std::string_view t = table_.text(k);
      longest_ = std::max(longest_, t.size());
      if (length_used_.size() <= t.size()) length_used_.resize(t.size() + 1);
      length_used_[t.size()] = true;
      most_growth_ = std::max<std::ptrdiff_t>(
          most_growth_, static_cast<std::ptrdiff_t>(NumberSize(k)) -
                            static_cast<std::ptrdiff_t>(1 + t.size()));
      std::uint64_t h = 0;
      // A word never holds " @", so neither does a head worth keeping.
      bool heads_left = true;
      for (size_t m = 0; m < t.size(); ++m) {
        if (t[m] == ' ' && heads_left) {
          longest_head_ = std::max(longest_head_, m);
          heads_.push_back({k, static_cast<std::uint32_t>(m)});
          if (head_set_.Add(h, static_cast<std::uint32_t>(heads_.size() - 1)) !=
              heads_.size() - 1)
            heads_.pop_back();
          heads_left = m + 1 == t.size() || t[m + 1] != '@';
        }
        h = HashStep(h, t[m]);
      }
      by_text_.Add(h, k);
    }
  }

  // Resolves the text into a new string.
  std::string Resolve() {
    if (!AnyDynamicSlot()) return Streamed();
    General();
    // Room for the text exactly, so that it is never copied as it grows.
    size_t size = text_.size();
    for (const auto& [start, mod] : mods_)
      size += mod.rep.size() - (mod.end - start);
    std::string out;
    out.reserve(size);
    Write([&](size_t from,
              size_t to) { out.append(text_.substr(from, to - from)); },
          [&](std::string_view bytes) { out += bytes; });
    return out;
  }

  // Resolves `text`, which the resolver reads, where it lies. The label
  // texts must not lie in it.
  void ResolveInPlace(std::string& text) {
    if (!AnyDynamicSlot()) {
      const size_t lead = most_growth_ > 0 ? StreamedGrowth().most : 0;
      // The labels are read while the text is written over.
      table_.CopyTexts();
      InPlace out(text, lead);
      text_ = out.read();
      StreamedTo(out);
      out.Finish();
      return;
    }
    General();
    std::ptrdiff_t ahead = 0, lead = 0;
    for (const auto& [start, mod] : mods_) {
      ahead += static_cast<std::ptrdiff_t>(mod.rep.size()) -
               static_cast<std::ptrdiff_t>(mod.end - start);
      lead = std::max(lead, ahead);
    }
    InPlace out(text, static_cast<size_t>(lead));
    text_ = out.read();
    Write([&](size_t from, size_t to) { out.Copy(from, to); },
          [&](std::string_view bytes) { out.Put(bytes); });
    out.Finish();
  }

  // The first label (used once) whose words before a space are the words of
  // more than `most` slots that run into the next one, and of so many that
  // reading the label's length after each would cost more than searching
  // the whole text for it; or `last`.
  size_t FirstHeavy(size_t most) const {
    if (heads_.empty()) return last_;
    std::vector<std::uint32_t> slots_of(heads_.size(), 0);
    bool any = false;
    ForEachSlot([&](size_t start, size_t end) {
      std::string_view word = Word(start, end);
      if (end == text_.size()) return;
      std::uint32_t head = HeadOf(word);
      if (head == kNone) return;
      ++slots_of[head];
      any = true;
    });
    if (!any) return last_;
    for (size_t k = first_; k < last_; ++k) {
      if (table_.repeat(k) != 1) continue;
      std::string_view t = table_.text(k);
      size_t slots = 0;
      std::uint64_t h = 0;
      for (size_t m = 0; m < t.size(); ++m) {
        if (t[m] == ' ') {
          std::uint32_t head = head_set_.Find(h, t.substr(0, m));
          if (head != kNone) slots += slots_of[head];
          if (m + 1 < t.size() && t[m + 1] == '@') break;
        }
        h = HashStep(h, t[m]);
      }
      if (slots > most && slots * t.size() > text_.size()) return k;
    }
    return last_;
  }

 private:
  // A head: the first `size` bytes of label `label`, which a space follows.
  struct Head {
    std::uint32_t label;
    std::uint32_t size;
  };
  struct HeadText {
    const Resolver* r;
    std::string_view operator()(std::uint32_t i) const {
      return r->table_.text(r->heads_[i].label).substr(0, r->heads_[i].size);
    }
  };
  struct LabelText {
    const Resolver* r;
    std::string_view operator()(std::uint32_t k) const {
      return r->table_.text(k);
    }
  };

  size_t NumberSize(size_t k) const {
    char room[kNumberRoom];
    return static_cast<size_t>(PutNumberText(room, table_.number(k)) - room);
  }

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

  // The head that `word` is (then a space begins a label), or kNone.
  std::uint32_t HeadOf(std::string_view word) const {
    if (heads_.empty() || word.size() > longest_head_) return kNone;
    return head_set_.Find(HashOf(word), word);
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
      if (!any && end < text_.size() && HeadOf(Word(start, end)) != kNone)
        any = true;
    });
    return any;
  }

  // Every slot takes its static label: the replacements in text order, each
  // handed to replace(at, label), `at` its " @". A label found ends within
  // its word, so the search for the next slot goes on past it.
  template <typename Replace>
  void ForEachStaticReplacement(Replace&& replace) const {
    for (size_t at = text_.find('@', 1); at != std::string_view::npos;
         at = text_.find('@', at + 1)) {
      if (text_[at - 1] != ' ') continue;
      const std::uint32_t k = StaticLabel(text_.substr(at));
      if (k == kNone) continue;
      replace(at - 1, k);
      at += table_.length(k) - 1;
    }
  }
  // How far the text written may get ahead of the text read (most), and how
  // much longer it ends (last), when the replacements give it growth.
  struct Growth {
    size_t most = 0;
    size_t last = 0;
  };
  Growth StreamedGrowth() const {
    std::ptrdiff_t ahead = 0, most = 0;
    ForEachStaticReplacement([&](size_t, std::uint32_t k) {
      ahead += static_cast<std::ptrdiff_t>(NumberSize(k)) -
               static_cast<std::ptrdiff_t>(1 + table_.length(k));
      most = std::max(most, ahead);
    });
    return {static_cast<size_t>(most),
            static_cast<size_t>(std::max<std::ptrdiff_t>(ahead, 0))};
  }
  // Writes " N" for label `k` at `at`, which has kNumberRoom bytes; gives
  // the cursor past it. Where labels are few beside the text, and so most
  // likely referenced more than once each, each one's " N" is written out
  // once and kept in a word: the bytes, and their count in the last one.
  char* PutNumber(char* at, std::uint32_t k) {
    if (kept_numbers_.empty()) return PutNumberText(at, table_.number(k));
    std::uint64_t& kept = kept_numbers_[k - first_];
    if (kept == 0) {
      char room[kNumberRoom];
      const auto n =
          static_cast<size_t>(PutNumberText(room, table_.number(k)) - room);
      if (n >= sizeof kept) return PutBytes(at, std::string_view(room, n));
      room[sizeof kept - 1] = static_cast<char>(n);
      std::memcpy(&kept, room, sizeof kept);
    }
    char word[sizeof kept];
    std::memcpy(word, &kept, sizeof kept);
    std::memcpy(at, word, sizeof word);
    return at + word[sizeof word - 1];
  }
  void KeepNumbers() {
    if ((last_ - first_) * 64 <= text_.size())
      kept_numbers_.assign(last_ - first_, 0);
  }
  // The resolved text in a string of its own, whose room is asked for once:
  // the text's length, or its exact length where labels can be shorter
  // than their numbers. Room never written is never touched, and the text
  // is never copied, so that it is held once.
  std::string Streamed() {
    KeepNumbers();
    std::string out;
    out.reserve(most_growth_ > 0 ? text_.size() + StreamedGrowth().last
                                 : text_.size());
    Appender put(out);
    size_t copied = 0;
    ForEachStaticReplacement([&](size_t at, std::uint32_t k) {
      put.Put(std::string_view(text_.data() + copied, at - copied));
      put.MoveTo(PutNumber(put.Room(kNumberRoom), k));
      copied = at + 1 + table_.length(k);
    });
    put.Put(text_.substr(copied));
    put.Flush();
    return out;
  }
  void StreamedTo(InPlace& out) {
    KeepNumbers();
    size_t copied = 0;
    char number[kNumberRoom];
    ForEachStaticReplacement([&](size_t at, std::uint32_t k) {
      out.Copy(copied, at);
      out.Put(std::string_view(
          number, static_cast<size_t>(PutNumber(number, k) - number)));
      copied = at + 1 + table_.length(k);
    });
    out.Copy(copied, text_.size());
  }

  // The labels that reach past a word ---------------------------------------
  //
  // The text as it stands is the text as written but where a match has put
  // a number: mods_ holds, by the position of the " @" it began at, what
  // stands for the bytes up to `end`. A match begins at a slot that no match
  // has reached (untouched): its own static label, or, for a label that
  // reaches past the slot's word, a slot whose word is the label's head and
  // whose text after the word, as it stands, begins the rest of the label.
  // Those are found by hashing that text for each length the labels of one
  // length ask for, and again for the slots before a new match.

  struct Mod {
    std::uint32_t end;
    std::string rep;
  };
  // Where a match ends: at `at` of the text as written, or at byte `offset`
  // of the rep of the mod at `mod`.
  struct End {
    bool in_mod;
    std::uint32_t at;
    std::uint32_t offset;
  };

  bool Touched(size_t at) const {
    auto it = mods_.upper_bound(static_cast<std::uint32_t>(at));
    if (it == mods_.begin()) return false;
    --it;
    return it->first == at || at < it->second.end;
  }

  // Reads the text as it stands from `at` (untouched, or the end of a mod):
  // calls take(byte) for each byte until it returns false or the text ends;
  // gives where reading stopped, just past the last byte taken.
  template <typename Take>
  End Read(size_t at, Take&& take) const {
    auto mod = mods_.lower_bound(static_cast<std::uint32_t>(at));
    for (;;) {
      const size_t stop = mod == mods_.end() ? text_.size() : mod->first;
      for (; at < stop; ++at) {
        if (!take(text_[at])) return {false, static_cast<std::uint32_t>(at), 0};
      }
      if (mod == mods_.end()) return {false, static_cast<std::uint32_t>(at), 0};
      const std::string& rep = mod->second.rep;
      for (size_t o = 0; o < rep.size(); ++o) {
        if (!take(rep[o]))
          return {true, mod->first, static_cast<std::uint32_t>(o)};
      }
      at = mod->second.end;
      ++mod;
    }
  }

  // Where " label" ends, when the text as it stands at `at` begins with it.
  std::optional<End> MatchAt(size_t at, std::string_view label) const {
    const size_t want = 1 + label.size();
    size_t got = 0;
    bool fits = true;
    End end = Read(at, [&](char c) {
      if (got == want) return false;
      if (c != (got == 0 ? ' ' : label[got - 1])) {
        fits = false;
        return false;
      }
      ++got;
      return true;
    });
    if (!fits || got < want) return std::nullopt;
    return end;
  }

  void Replace(size_t at, End end, std::uint32_t k) {
    Mod mod;
    AppendNumberText(mod.rep, table_.number(k));
    if (end.in_mod) {
      const Mod& within = mods_.at(end.at);
      mod.rep.append(within.rep, end.offset);
      mod.end = within.end;
    } else {
      mod.end = end.at;
    }
    // The mods the match reached are swallowed.
    mods_.erase(mods_.lower_bound(static_cast<std::uint32_t>(at)),
                mods_.lower_bound(mod.end));
    mods_.emplace(static_cast<std::uint32_t>(at), std::move(mod));
  }

  // The first entry from `from` on whose text is that of entry `k`, or
  // kNone: one text defined again after other labels is two entries.
  std::uint32_t FromOn(std::uint32_t k, size_t from) const {
    while (k != kNone && k < from) k = next_same_[k - first_];
    return k;
  }

  // Proposes the slot at `start`, a member of head `head`, to the label of
  // `length` bytes from `from` to `last` that the slot's word and the text
  // after it, as it stands, begin with.
  void Propose(size_t start, std::uint32_t head, size_t length, size_t from,
               size_t last) {
    const size_t word_end = start + 1 + heads_[head].size;
    if (heads_[head].size >= length || !length_used_[length]) return;
    // Most often the bytes are as written: no mod begins among them.
    std::string_view bytes = text_.substr(start + 1, length);
    const auto mod = mods_.lower_bound(static_cast<std::uint32_t>(word_end));
    if (bytes.size() < length ||
        (mod != mods_.end() && mod->first < start + 1 + length)) {
      scratch_.assign(text_.substr(start + 1, heads_[head].size));
      Read(word_end, [&](char c) {
        scratch_ += c;
        return scratch_.size() < length;
      });
      if (scratch_.size() < length) return;
      bytes = scratch_;
    }
    const std::uint32_t k = FromOn(by_text_.Find(HashOf(bytes), bytes), from);
    if (k != kNone && k < last)
      proposed_.push((std::uint64_t{k} << 32) | start);
  }

  // The slots that may begin a label of `length` bytes, from `first` to
  // `last`, with the text as it stands: each untouched slot of a head such
  // a label has.
  void ProposeForLength(size_t first, size_t last, size_t length) {
    wanted_.assign(heads_.size(), false);
    for (size_t k = first; k < last; ++k) {
      const std::string_view t = table_.text(k);
      std::uint64_t h = 0;
      for (size_t m = 0; m < t.size(); ++m) {
        if (t[m] == ' ') {
          const std::uint32_t head = head_set_.Find(h, t.substr(0, m));
          if (head != kNone) wanted_[head] = true;
          if (m + 1 < t.size() && t[m + 1] == '@') break;
        }
        h = HashStep(h, t[m]);
      }
    }
    for (std::uint32_t head = 0; head < heads_.size(); ++head) {
      if (!wanted_[head]) continue;
      for (size_t i = member_from_[head]; i < member_from_[head + 1]; ++i) {
        if (!Touched(members_[i]))
          Propose(members_[i], head, length, first, last);
      }
    }
  }

  // After a match at `at`: the slots before it whose text after their word,
  // within a label of `length` bytes, now reads differently, proposed again
  // to the labels of that length from `from` to `last`.
  void ProposeBefore(size_t at, size_t length, size_t from, size_t last) {
    // Back from `at` over the text as it stands: `dist` bytes of it lie
    // between `pos` (a slot's " @" or a mod's start) and `at`.
    size_t pos = at, dist = 0;
    auto mod = mods_.lower_bound(static_cast<std::uint32_t>(at));
    while (pos > 0 && dist < length) {
      // The text as written runs back from pos to `floor`, the end of the
      // mod before it.
      const size_t floor =
          mod == mods_.begin() ? 0 : std::prev(mod)->second.end;
      size_t slot = std::string_view::npos;
      for (size_t b = pos; b > floor + 1;) {
        b = text_.rfind('@', b - 1);
        if (b == std::string_view::npos || b <= floor) break;
        if (text_[b - 1] == ' ') {
          slot = b - 1;
          break;
        }
      }
      if (slot == std::string_view::npos) {
        if (mod == mods_.begin()) break;
        dist += pos - floor;
        --mod;
        dist += mod->second.rep.size();
        pos = mod->first;
        continue;
      }
      // The slot's word runs up to pos; the text after it reaches the
      // match within a label when the label is longer than the word and
      // what lies between.
      const std::uint32_t head = HeadOf(Word(slot, pos));
      if (head != kNone && heads_[head].size + dist < length)
        Propose(slot, head, length, from, last);
      dist += pos - slot;
      pos = slot;
    }
  }

  // Resolves the labels, mods_ holding the outcome.
  void General() {
    // The static slots of each label, and the slots of each head that a
    // slot follows, by position.
    std::vector<std::uint64_t> claims;
    std::vector<std::uint64_t> members;
    ForEachSlot([&](size_t start, size_t end) {
      const std::string_view word = Word(start, end);
      const std::uint32_t claim = StaticLabel(word);
      if (claim != kNone)
        claims.push_back((std::uint64_t{claim} << 32) | start);
      if (end < text_.size()) {
        const std::uint32_t head = HeadOf(word);
        if (head != kNone)
          members.push_back((std::uint64_t{head} << 32) | start);
      }
    });
    std::sort(claims.begin(), claims.end());
    std::sort(members.begin(), members.end());
    member_from_.assign(heads_.size() + 1, 0);
    for (std::uint64_t m : members) ++member_from_[(m >> 32) + 1];
    for (size_t h = 0; h < heads_.size(); ++h)
      member_from_[h + 1] += member_from_[h];
    members_.resize(members.size());
    for (size_t i = 0; i < members.size(); ++i)
      members_[i] = static_cast<std::uint32_t>(members[i]);
    std::vector<std::uint64_t>().swap(members);
    // One text defined again after other labels: each entry to the next.
    next_same_.assign(last_ - first_, kNone);
    for (size_t k = first_; k < last_; ++k) {
      const std::string_view t = table_.text(k);
      const std::uint32_t first = by_text_.Find(HashOf(t), t);
      if (first == k) continue;
      std::uint32_t at = first;
      while (next_same_[at - first_] != kNone) at = next_same_[at - first_];
      next_same_[at - first_] = static_cast<std::uint32_t>(k);
    }

    std::vector<std::uint32_t> tries;
    size_t claimed = 0;
    for (size_t first = first_; first < last_;) {
      const size_t length = table_.length(first);
      size_t last = first;
      while (last < last_ && table_.length(last) == length) ++last;
      ProposeForLength(first, last, length);
      for (size_t k = first; k < last; ++k) {
        const std::string_view label = table_.text(k);
        for (std::uint32_t pass = 0; pass < table_.repeat(k); ++pass) {
          tries.clear();
          for (; claimed < claims.size() && claims[claimed] >> 32 == k;
               ++claimed)
            tries.push_back(static_cast<std::uint32_t>(claims[claimed]));
          // What is proposed to this label: before this pass, as the text
          // stood then. What is left from its passes goes.
          while (!proposed_.empty() && proposed_.top() >> 32 < k)
            proposed_.pop();
          while (!proposed_.empty() && proposed_.top() >> 32 == k) {
            tries.push_back(static_cast<std::uint32_t>(proposed_.top()));
            proposed_.pop();
          }
          std::sort(tries.begin(), tries.end());
          tries.erase(std::unique(tries.begin(), tries.end()), tries.end());
          bool replaced = false;
          for (std::uint32_t at : tries) {
            if (Touched(at)) continue;
            std::optional<End> end = MatchAt(at, label);
            if (!end) continue;
            Replace(at, *end, static_cast<std::uint32_t>(k));
            replaced = true;
            // To this label's next pass, if it has one, or the labels
            // after it.
            const size_t from = pass + 1 < table_.repeat(k) ? k : k + 1;
            if (!heads_.empty() && from < last)
              ProposeBefore(at, length, from, last);
          }
          if (!replaced) break;
        }
      }
      // What is left was proposed to labels that found nothing more.
      while (!proposed_.empty()) proposed_.pop();
      first = last;
    }
  }

  // The resolved text, from the mods: copy(from, to) for the bytes as
  // written, put(bytes) for the rest.
  template <typename Copy, typename Put>
  void Write(Copy&& copy, Put&& put) const {
    size_t at = 0;
    for (const auto& [start, mod] : mods_) {
      copy(at, start);
      put(std::string_view(mod.rep));
      at = mod.end;
    }
    copy(at, text_.size());
  }

  std::string_view text_;
  LabelTable& table_;
  size_t first_, last_;                        // the labels resolved here
  IdSet<LabelText> by_text_{LabelText{this}};  // each text: its first entry
  std::vector<Head> heads_;                    // each label before a space
  IdSet<HeadText> head_set_{HeadText{this}};
  std::vector<bool> length_used_;
  size_t longest_ = 0;
  size_t longest_head_ = 0;
  std::ptrdiff_t most_growth_ = 0;  // of a reference replaced by its number
  std::vector<std::uint64_t> kept_numbers_;  // see PutNumber
  // General's state.
  std::map<std::uint32_t, Mod> mods_;
  std::vector<std::uint32_t> member_from_;  // each head's slots in members_
  std::vector<std::uint32_t> members_;
  std::vector<std::uint32_t> next_same_;
  std::vector<bool> wanted_;
  // Label (high half) and slot: what each label tries, least first.
  std::priority_queue<std::uint64_t, std::vector<std::uint64_t>, std::greater<>>
      proposed_;
  std::string scratch_;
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
std::string ReplacedEverywhere(std::string_view text, std::string_view label,
                               std::int64_t number_value) {
  const size_t width = 1 + label.size();
  std::string out;
  out.reserve(text.size());
  if (text.size() < width) return out.append(text);
  RollingHash want(width), window(width);
  want.Push(' ');
  for (char c : label) want.Push(c);
  std::string number;
  AppendNumberText(number, number_value);
  size_t copied = 0;
  size_t at = 0;  // where the window starts
  window.Clear();
  for (size_t i = 0; i < width; ++i) window.Push(text[i]);
  for (;;) {
    if (text[at] == ' ' && window == want &&
        text.substr(at + 1, label.size()) == label) {
      out.append(text.substr(copied, at - copied));
      out.append(number);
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
  return out.append(text.substr(copied));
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

class LabelIndex::Held {
 public:
  Held(std::string_view text, bool copy_texts) : table_(text) {
    if (copy_texts) table_.CopyTexts();
    by_text_.Reserve(table_.size());
    for (std::uint32_t k = 0; k < table_.size(); ++k) {
      const std::string_view t = table_.text(k);
      by_text_.Add(HashOf(t), k);
      if (sizes_.empty() || sizes_.back() != t.size())
        sizes_.push_back(t.size());
    }
    std::reverse(sizes_.begin(), sizes_.end());
  }

  const LabelTable& table() const { return table_; }
  size_t FirstAt(std::string_view line, size_t at, size_t from) const {
    size_t best = table_.size();
    for (const size_t size : sizes_) {
      if (at + 1 + size > line.size()) break;
      const std::string_view bytes = line.substr(at + 1, size);
      const std::uint32_t k = by_text_.Find(HashOf(bytes), bytes);
      if (k != kNone && k >= from) best = std::min<size_t>(best, k);
    }
    return best;
  }

 private:
  struct Text {
    const LabelTable* table;
    std::string_view operator()(std::uint32_t k) const {
      return table->text(k);
    }
  };

  LabelTable table_;
  IdSet<Text> by_text_{Text{&table_}};  // each text: its first entry
  std::vector<size_t> sizes_;           // rising
};

LabelIndex::LabelIndex(std::string_view text, bool copy_texts)
    : held_(std::make_unique<Held>(text, copy_texts)) {}
LabelIndex::~LabelIndex() = default;
size_t LabelIndex::size() const { return held_->table().size(); }
std::string_view LabelIndex::text(size_t k) const {
  return held_->table().text(k);
}
std::int64_t LabelIndex::number(size_t k) const {
  return held_->table().number(k);
}
size_t LabelIndex::FirstAt(std::string_view line, size_t at,
                           size_t from) const {
  return held_->FirstAt(line, at, from);
}

std::optional<std::int64_t> LabelNumber(std::string_view text,
                                        std::string_view label) {
  std::optional<std::int64_t> found;
  ForEachLabel(text, [&](std::string_view defined, std::int64_t number) {
    if (defined == label) found = number;
  });
  return found;
}

namespace {

// Resolves `text` with its label table. `owner`, when given, holds `text`:
// it is resolved where it lies when it can be, and let go as soon as
// nothing points into it any more.
std::string Resolved(std::string_view text, LabelTable& table,
                     size_t heavy_slots, std::string* owner) {
  std::string resolved;  // the text after the labels before `k`
  std::string_view now = text;
  int searches_left = 16;
  for (size_t k = 0; k < table.size();) {
    // Heavy labels are searched for over the whole text; the labels between
    // them are resolved by slot. So that time stays linear, only the first
    // few heavy labels are.
    std::optional<Resolver> resolver(std::in_place, now, table, k,
                                     table.size());
    const size_t heavy =
        searches_left == 0 ? table.size() : resolver->FirstHeavy(heavy_slots);
    if (k == 0 && heavy == table.size()) {
      if (owner == nullptr) return resolver->Resolve();
      // No heavy label: the text is resolved where it lies.
      resolver->ResolveInPlace(*owner);
      return std::move(*owner);
    }
    std::string next;
    if (heavy == k) {
      resolver.reset();
      next = ReplacedEverywhere(now, table.text(k), table.number(k));
      k += 1;
      --searches_left;
    } else {
      if (heavy < table.size()) resolver.emplace(now, table, k, heavy);
      next = resolver->Resolve();
      k = heavy;
    }
    resolver.reset();
    // The text before is let go before the one after is kept, so that no
    // more than two are held at once; the source's, while the labels still
    // to come point into it.
    std::string().swap(resolved);
    if (k == table.size() && owner != nullptr) std::string().swap(*owner);
    resolved = std::move(next);
    now = resolved;
  }
  return resolved;
}

}  // namespace

std::string SETLABELS(std::string text, size_t heavy_slots) {
  LabelTable table(text);
  if (table.empty()) return text;
  return Resolved(text, table, heavy_slots, &text);
}

bool ResolveLabelsInPlace(std::string& text, size_t heavy_slots) {
  LabelTable table(text);
  if (table.empty()) return false;
  text = Resolved(text, table, heavy_slots, &text);
  return true;
}

std::optional<std::string> ResolveLabels(std::string_view text,
                                         size_t heavy_slots) {
  LabelTable table(text);
  if (table.empty()) return std::nullopt;
  return Resolved(text, table, heavy_slots, nullptr);
}

}  // namespace morla
