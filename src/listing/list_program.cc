#include "listing/list_program.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "format/hidden_number.h"
#include "format/line_record.h"
#include "listing/encode_line.h"
#include "text/bytes.h"
#include "text/utf8.h"
#include "tokeniser/escapes.h"
#include "tokeniser/keyword_table.h"
#include "tokeniser/keywords.h"

namespace morla {
namespace {

constexpr std::uint8_t kQuote = '"';
constexpr std::uint8_t kSpace = ' ';
constexpr std::uint8_t kRemKeyword = KeywordByte("REM");
constexpr std::uint8_t kFirstKeyword = kKeywords.front().byte;
// LIST puts a space before a keyword from OR on (unless one stands there
// already) and after one from FN on; none before or after a keyword that
// does not end in a letter or "$" ("<=", "OPEN #").
constexpr std::uint8_t kFirstSpacedBefore = KeywordByte("OR");
constexpr std::uint8_t kFirstSpacedAfter = KeywordByte("FN");

// What a piece of a line is.
enum class PieceKind { kByte, kKeyword, kString, kRemText, kHidden };

// A run of body bytes and the two ways of writing it: as plain text as far
// as it can be, and with every byte an escape, which reads back to the same
// bytes wherever it stands.
struct Piece {
  size_t begin;
  size_t end;
  PieceKind kind;
  std::uint8_t byte;  // a keyword's
  std::string plain;
  std::string escaped;
  bool escape = false;
  bool spaced = false;  // a space before it keeps it apart from what precedes

  const std::string& Text() const { return escape ? escaped : plain; }
};

std::string ByteEscape(std::uint8_t byte) {
  return std::string(1, kEscapeMark) + "{" + std::to_string(byte) + "}";
}

std::string Escaped(std::string_view bytes) {
  std::string text;
  for (char c : bytes) text += ByteEscape(static_cast<std::uint8_t>(c));
  return text;
}

// The hidden form `form` (five bytes) as its escape: "\{#" and ten hex
// digits.
std::string HiddenEscape(std::string_view form) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text = std::string(1, kEscapeMark) + "{#";
  for (char c : form) {
    const auto byte = static_cast<unsigned char>(c);
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0xF];
  }
  return text + "}";
}

// How a byte other than a keyword is written: as itself where it is
// printable ASCII, as its UTF-8 character with //utf8, else as an escape. A
// space is itself in a string or REM text (`in_text`) only: elsewhere the
// converter drops spaces.
std::string ByteText(std::uint8_t byte, bool in_text, const ListOptions& o) {
  if (byte == kEscapeMark) return std::string(2, kEscapeMark);
  if (byte == kSpace) return in_text ? " " : ByteEscape(byte);
  if (o.utf8) {
    if (std::optional<std::string> utf8 = Utf8FromSpectrumByte(byte))
      return *utf8;
  }
  if (byte > kSpace && byte < 0x7F)
    return std::string(1, static_cast<char>(byte));
  for (const FixedEscape& e : FixedEscapes()) {
    if (e.byte == byte)
      return std::string(1, kEscapeMark) + std::string(e.text);
  }
  return ByteEscape(byte);
}

std::string TextOf(std::string_view bytes, bool in_text, const ListOptions& o) {
  std::string text;
  for (char c : bytes)
    text += ByteText(static_cast<std::uint8_t>(c), in_text, o);
  return text;
}

// The pieces of `body` (without its ENTER), as LIST walks it: keywords,
// strings, the text after REM, hidden numbers (written as nothing at first:
// the converter computes most), and single bytes.
std::vector<Piece> Pieces(std::string_view body, const ListOptions& o) {
  std::vector<Piece> pieces;
  for (size_t i = 0; i < body.size();) {
    const auto byte = static_cast<std::uint8_t>(body[i]);
    if (byte == kHiddenNumberMarker && body.size() - i >= kHiddenNumberSize) {
      const std::string_view form = body.substr(i + 1, kHiddenNumberSize - 1);
      const std::string escape = HiddenEscape(form);
      pieces.push_back(
          {i, i + kHiddenNumberSize, PieceKind::kHidden, 0, "", escape});
      i += kHiddenNumberSize;
    } else if (byte == kQuote) {
      const size_t close = body.find(static_cast<char>(kQuote), i + 1);
      const size_t end =
          close == std::string_view::npos ? body.size() : close + 1;
      const std::string_view inside = body.substr(
          i + 1, (close == std::string_view::npos ? end : close) - i - 1);
      std::string plain = "\"" + TextOf(inside, true, o);
      if (close != std::string_view::npos) plain += '"';
      pieces.push_back({i, end, PieceKind::kString, 0, plain,
                        Escaped(body.substr(i, end - i))});
      i = end;
    } else if (byte >= kFirstKeyword) {
      pieces.push_back({i, i + 1, PieceKind::kKeyword, byte,
                        std::string(KeywordText(byte)), ByteEscape(byte)});
      ++i;
      if (byte == kRemKeyword && i < body.size()) {
        const std::string_view rest = body.substr(i);
        pieces.push_back({i, body.size(), PieceKind::kRemText, 0,
                          TextOf(rest, true, o), Escaped(rest)});
        i = body.size();
      }
    } else {
      pieces.push_back({i, i + 1, PieceKind::kByte, 0, ByteText(byte, false, o),
                        ByteEscape(byte)});
      ++i;
    }
  }
  return pieces;
}

// The line as text: its number, a space, and the pieces with the spaces LIST
// shows around keywords, and one more where a keyword would run into a word
// or number. A space that would end the line is dropped where LIST put it,
// and written as an escape where the line holds it.
std::string LineText(std::uint16_t number, const std::vector<Piece>& pieces) {
  std::string text = std::to_string(number) + " ";
  bool space_added = false;    // the last byte is a space LIST put there
  bool shows_space = true;     // LIST's last character is a space
  bool keyword_ended = false;  // the last bytes are a keyword's text
  for (const Piece& p : pieces) {
    const std::string& s = p.Text();
    if (s.empty()) continue;
    if (p.spaced && text.back() != ' ') text += ' ';
    const char last = text.back();
    const bool runs_on =
        keyword_ended || (p.kind == PieceKind::kKeyword && !p.escape);
    if (runs_on && (IsAlnum(last) || last == '$') && IsAlnum(s.front()) &&
        p.kind != PieceKind::kRemText) {
      text += ' ';
      shows_space = true;
    }
    if (p.kind == PieceKind::kKeyword && !p.escape) {
      const std::string_view word = KeywordText(p.byte);
      if (p.byte >= kFirstSpacedBefore && word.front() >= 'A' && !shows_space)
        text += ' ';
      text += s;
      const bool after = p.byte >= kFirstSpacedAfter &&
                         (word.back() == '$' || word.back() >= 'A');
      if (after) text += ' ';
      space_added = after;
      shows_space = after;
      keyword_ended = !after;
      continue;
    }
    text += s;
    space_added = false;
    shows_space = p.kind == PieceKind::kByte && p.end - p.begin == 1 &&
                  p.plain == ByteEscape(kSpace);
    keyword_ended = false;
  }
  if (text.back() == ' ') {
    text.pop_back();
    if (!space_added && !pieces.empty()) text += ByteEscape(kSpace);
  }
  return text;
}

// The offset in the body where `encoded` (a whole record) first differs
// from the record `stored`; the body's size where only their lengths
// differ.
size_t FirstDifference(std::string_view encoded, std::string_view stored) {
  const std::string_view a =
      encoded.substr(std::min(encoded.size(), kRecordHeaderSize));
  const std::string_view b = stored.substr(kRecordHeaderSize);
  size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  return at;
}

// How many pieces before a difference are tried, nearest first, and how
// many times a line is encoded in all, before the whole line is written as
// escapes (which always reads back the same): a line that a tape crafted to
// need many changes costs no more than this.
constexpr size_t kMostTried = 8;
constexpr size_t kMostEncodings = 256;

// The changes tried on a piece, in this order: a space before it (where it
// could run into the text before), then its escapes.
enum class Change { kSpaceBefore, kEscape };

bool Applies(const Piece& p, Change change) {
  if (p.escape) return false;
  if (change == Change::kEscape) return true;
  const char first = p.plain.empty() ? ' ' : p.plain.front();
  return !p.spaced && (IsAlnum(first) || first == '.');
}

void Apply(Piece& p, Change change, bool on) {
  (change == Change::kSpaceBefore ? p.spaced : p.escape) = on;
}

// The text of the record `stored` from `pieces`, changed one by one where
// the encoder reads the text otherwise: at the first difference, the piece
// there, or else the nearest one before it, whose change moves the
// difference on, spaces tried before escapes; where none does, every piece
// escaped. `checked` tells whether the text comes back as `stored`; the
// encoder goes on after it.
std::string ListRecord(LineEncoder& encoder, std::uint16_t number,
                       std::vector<Piece>& pieces, std::string_view stored,
                       bool& checked) {
  std::string text = LineText(number, pieces);
  EncodedLine encoded = encoder.Encode(text);
  size_t encodings = 1;
  while (encoded.record != stored && !pieces.empty() &&
         encodings < kMostEncodings) {
    // Where the text fails (a string that nothing closes, a number too
    // big), the pieces are tried from the last; else from the one at the
    // first difference, and a change must move the difference past it.
    size_t nearest = pieces.size() - 1;
    size_t past = 0;
    if (encoded.record) {
      const size_t at = FirstDifference(*encoded.record, stored);
      nearest = 0;
      while (nearest + 1 < pieces.size() && pieces[nearest + 1].begin <= at)
        ++nearest;
      past = std::max(at + 1, pieces[nearest].end);
    }
    bool moved = false;
    for (Change change : {Change::kSpaceBefore, Change::kEscape}) {
      size_t tried = 0;
      for (size_t k = nearest + 1; !moved && k-- > 0 && tried < kMostTried;) {
        if (!Applies(pieces[k], change)) continue;
        ++tried;
        Apply(pieces[k], change, true);
        std::string again = LineText(number, pieces);
        EncodedLine e = encoder.Encode(again);
        ++encodings;
        moved = e.record && (*e.record == stored ||
                             FirstDifference(*e.record, stored) >= past);
        if (moved) {
          text = std::move(again);
          encoded = std::move(e);
        } else {
          Apply(pieces[k], change, false);
        }
      }
      if (moved) break;
    }
    if (!moved) break;
  }
  if (encoded.record != stored && !pieces.empty()) {
    for (Piece& p : pieces) p.escape = true;
    text = LineText(number, pieces);
    encoded = encoder.Encode(text);
  }
  checked = encoded.record == stored;
  encoder.Commit(encoded);
  return text;
}

}  // namespace

Listing ListProgram(std::string_view program, const ListOptions& options) {
  Listing listing;
  LineEncoder encoder(options.utf8);
  size_t offset = 0;
  while (program.size() - offset >= kRecordHeaderSize) {
    const LineRecord record = RecordAt(program, offset);
    // No line of text gives an empty body: from one on, the rest.
    if (record.body.size() < record.length || record.length <= 1 ||
        static_cast<std::uint8_t>(record.body.back()) != kEnter)
      break;
    const std::string_view stored =
        program.substr(offset, kRecordHeaderSize + record.length);
    std::vector<Piece> pieces =
        Pieces(record.body.substr(0, record.length - 1), options);
    bool checked = false;
    const std::string text =
        ListRecord(encoder, record.number, pieces, stored, checked);
    if (!checked) ++listing.unchecked_lines;
    if (text.find(kEscapeMark) != std::string::npos) ++listing.escaped_lines;
    listing.text += text;
    listing.text += '\n';
    ++listing.lines;
    offset += stored.size();
  }
  listing.rest = program.substr(offset);
  if (!listing.rest.empty()) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    listing.text += kProgramEndOpening;
    for (char c : listing.rest) {
      const auto byte = static_cast<unsigned char>(c);
      listing.text += kDigits[byte >> 4];
      listing.text += kDigits[byte & 0xF];
    }
    listing.text += "}\n";
  }
  return listing;
}

}  // namespace morla
