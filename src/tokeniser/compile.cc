#include "tokeniser/compile.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "format/byte_order.h"
#include "format/hidden_number.h"
#include "format/line_record.h"
#include "text/bytes.h"
#include "tokeniser/getcode.h"
#include "tokeniser/keywords.h"
#include "tokeniser/lexer.h"

namespace morla {
namespace {

// Room for a DEF FN parameter's value.
constexpr std::string_view kParameterPlaceholder = kHiddenZero;

Number NextAutomaticLine(Number line) {
  if (!line.exact) return Number::Real(line.real + kLineStep);
  if (line.whole > std::numeric_limits<std::int64_t>::max() - kLineStep) {
    return Number::Real(static_cast<double>(line.whole) + kLineStep);
  }
  return Number::Whole(line.whole + kLineStep);
}

// The body of a digit-led line. Written against its number (10PRINT, 40CLS)
// or after a tab, a statement still starts right after the digits and ".";
// otherwise whatever stands before the first space is the number, read or
// not (1E3 STOP is line 1 with body STOP).
std::string_view NumberedBody(std::string_view trimmed) {
  size_t digits = 0;
  while (digits < trimmed.size() &&
         (IsDigit(trimmed[digits]) || trimmed[digits] == '.')) {
    ++digits;
  }
  std::string_view rest = trimmed.substr(digits);
  // The usual "10 PRINT": whether or not a statement follows, the body is
  // what follows the space.
  if (PrefixEqual(rest, " ")) return Trim(rest);
  bool statement = PrefixEqual(rest, "\t");
  if (!statement) {
    LexBody(rest, [&](std::string_view token, size_t, TokenKind) {
      statement = KeywordOf(token).has_value();
      return false;  // the first token decides
    });
  }
  if (statement) return Trim(rest);
  size_t space = trimmed.find(' ');
  return space == std::string_view::npos ? trimmed
                                         : Trim(trimmed.substr(space + 1));
}

// The usual "10 PRINT": the body after the space that NumberedBody would cut
// there, and the line's number in `number`, as ReadLeadingWhole reads it;
// nullopt, with `number` untouched, for any other digit-led line. `trimmed`
// ends in no space, and so does the body.
__attribute__((always_inline)) inline std::optional<std::string_view>
UsualNumberedBody(std::string_view trimmed, std::int64_t& number) {
  const std::optional<LeadingWhole> lead = ReadLeadingWhole(trimmed);
  if (!lead) return std::nullopt;
  number = lead->value;
  // Past the space after the digits, the body mostly begins at once.
  const std::string_view rest = trimmed.substr(lead->digits + 1);
  return !rest.empty() && !IsWhite(rest.front()) ? rest : TrimLeading(rest);
}

// The body that COMPILE encodes of a line that is neither blank nor a label.
std::string_view LineBody(std::string_view source_line) {
  std::string_view trimmed = Trim(source_line);
  return IsDigitLed(trimmed) ? NumberedBody(trimmed) : trimmed;
}

// The view of `text` that stands where `part` stands in `in`, a text of the
// same size.
std::string_view Across(std::string_view part, std::string_view in,
                        std::string_view text) {
  return text.substr(static_cast<size_t>(part.data() - in.data()), part.size());
}

// The body as the lexer reads it, of a line whose bytes some escapes gave.
std::string_view ReadBody(const TokenContext& e, std::string_view body) {
  return Across(body, e.line, e.read);
}

}  // namespace

std::array<char, 2> LineNumberBytes(Number line) {
  if (line.exact) {
    auto low16 = static_cast<std::uint64_t>(line.whole);
    return {static_cast<char>((low16 >> 8) & 0xFF),
            static_cast<char>(low16 & 0xFF)};
  }
  double x = line.real;
  if (!std::isfinite(x)) return {0, 0};
  double high = x / 256.0;
  // The quotient of a fractional number is nudged up by one part in 2^52
  // before it is cut, so that a number within two units in the last place
  // below a multiple of 256 takes that multiple's high byte.
  if (x != std::trunc(x)) high *= 1.0 + 0x1p-52;
  return {static_cast<char>(ByteFromNumber(std::trunc(high))),
          static_cast<char>(ByteFromNumber(std::fmod(x, 256.0)))};
}

namespace {

// Whether a body's first token begins with "DEF FN": the lexer drops the
// spaces before it, and joins "DEF", one space or more and "FN" in any
// letter case.
__attribute__((always_inline)) inline bool DefinesFunction(
    std::string_view body) {
  const char* p = body.data();
  const char* const end = p + body.size();
  while (p < end && *p == ' ') ++p;
  // Most bodies are told apart by their first byte.
  if (p == end || (*p | 0x20) != 'd') return false;
  auto take = [&](std::string_view upper) {
    for (char c : upper) {
      if (p == end || UpperByte(*p) != c) return false;
      ++p;
    }
    return true;
  };
  if (!take("DEF ")) return false;
  while (p < end && *p == ' ') ++p;
  return take("FN");
}

// A token longer than this, in a body too long for its room to be made at
// once, is written a piece at a time (BodyEncoder::EncodeLong).
constexpr size_t kLongToken = 16384;

// One body's tokens encoded in order into `out`, with a DEF FN parameter
// placeholder before each "," and the first ")" of a body that defines a
// function; with kTokens each token's offset from
// `body_start` and its start in the body are added to `tokens`. It writes
// through a cursor of its own, handed back to `out` by Finish, and holds its
// state by value: no call takes its address, so that the lexer's loop, into
// which it is inlined, keeps the cursor as a local (measured: fewer
// instructions a token than a cursor written back each time). With kReserved
// `out` has room for the whole body.
//
// With kDiscard the bytes are not wanted (the program has outgrown the
// largest one): a token only does what can still matter, that is the BIN
// flag and the failures, and the cursor stays where it is.
//
// With kLiterals some bytes came from escapes. An escaped hidden form (an
// escaped 0x0E and the five escaped bytes after it) right after a number
// stands for the number's own, which is then not written; before a "," or
// ")" of a DEF FN's parameters it stands for the placeholder. An escaped
// "," or ")" gets no placeholder, and an escaped ")" still ends the
// parameters.
//
// With kPlain the run writes no memory-saving form and the body defines no
// function: no token asks either.
template <bool kTokens, bool kReserved, bool kDiscard = false,
          bool kLiterals = false, bool kPlain = false>
class BodyEncoder {
 public:
  BodyEncoder(const TokenContext& e, ByteBuffer& out, bool defines_function,
              size_t body_start, std::vector<TokenOrigin>* tokens)
      : e_(e),
        out_(&out),
        at_(out.cursor()),
        body_start_(body_start),
        tokens_(tokens),
        parameters_(defines_function) {}

  // Encodes `token`, which begins at `start` in the body; false after the
  // run's failure is set.
  __attribute__((always_inline)) bool Encode(TokenKind kind,
                                             std::string_view token,
                                             size_t start,
                                             std::string_view next) {
    if constexpr (kDiscard) return Check(kind, token, next);
    if constexpr (!kReserved) {
      if (token.size() > kLongToken && StoredAsWritten(kind, token))
          [[unlikely]]
        return EncodeLong(kind, token, start);
    }
    MakeRoom(token);
    if constexpr (kLiterals) TakeHiddenForm(kind, token);
    if (!kPlain && parameters_) [[unlikely]] {
      if (kind == TokenKind::kSymbol &&
          (token.front() == ',' || token.front() == ')')) {
        if (!kLiterals || form_left_ != 0)
          at_ = PutBytes(at_, kParameterPlaceholder);
        if (token.front() == ')') parameters_ = false;
      } else if (kLiterals && kind == TokenKind::kLiteral &&
                 token.front() == ')') {
        parameters_ = false;
      }
    }
    NoteToken(kind, start);
    char* const past = AppendCode<kPlain>(e_, kind, token, next, at_);
    if (past == nullptr) return false;
    at_ = past;
    return true;
  }

  // The lexer's visitor when no token needs the next one.
  __attribute__((always_inline)) bool operator()(std::string_view token,
                                                 size_t start, TokenKind kind) {
    if (Encode(kind, token, start, {})) return true;
    failed_ = true;
    return false;
  }

  bool failed() const { return failed_; }

  // Encode with kDiscard: whether `token` encodes, with the BIN flag set or
  // cleared as encoding it would.
  __attribute__((always_inline)) bool Check(TokenKind kind,
                                            std::string_view token,
                                            std::string_view next) {
    switch (kind) {
      case TokenKind::kWord:
        // Only BIN changes what follows, and it has three letters.
        if (token.size() == 3 && KeywordOf(token) == kBinKeyword)
          e_.run.bin = true;
        return true;
      case TokenKind::kNumber:
        if (!e_.optimise) {
          // The number after BIN is read in base 2, which a hidden number
          // always holds; it clears the flag.
          if (e_.run.bin) {
            e_.run.bin = false;
            return true;
          }
          if (BelowHiddenLimit(token)) return true;
        }
        MakeRoom(token);
        return AppendCode(e_, kind, token, next, at_) != nullptr;
      case TokenKind::kString:
        return !IsUnterminatedString(token) ||
               FailUnterminatedString(e_, token) != nullptr;
      case TokenKind::kSymbol:
      case TokenKind::kRemText:
      case TokenKind::kLiteral:
      case TokenKind::kNone:
        break;
    }
    return true;
  }

  // Hands the cursor back to `out`.
  void Finish() { out_->MoveTo(at_); }

 private:
  static constexpr int kNoForm = -1;

  // Follows the escaped hidden forms: an escaped marker right after a
  // number takes back the number's own form (the last bytes written), and
  // counts the five bytes of its own.
  __attribute__((always_inline)) void TakeHiddenForm(TokenKind kind,
                                                     std::string_view token) {
    if (kind != TokenKind::kLiteral) return;
    if (form_left_ > 0) {
      --form_left_;
    } else if (static_cast<std::uint8_t>(token.front()) ==
               kHiddenNumberMarker) {
      if (previous_ == TokenKind::kNumber && !e_.optimise)
        at_ -= kHiddenNumberSize;
      form_left_ = kHiddenNumberSize - 1;
    } else {
      form_left_ = kNoForm;
    }
  }

  // Notes the token about to be written at the cursor: its kind for the
  // escaped hidden forms, and with kTokens its place in the body.
  __attribute__((always_inline)) void NoteToken(TokenKind kind, size_t start) {
    if constexpr (kLiterals) {
      if (kind != TokenKind::kLiteral) form_left_ = kNoForm;
      previous_ = kind;
    }
    if constexpr (kTokens) {
      out_->MoveTo(at_);
      const size_t offset = out_->size() - body_start_;
      if (out_->keeping() && offset <= kMaxProgramBytes)
        tokens_->push_back({offset, start, kind});
    }
  }

  // A token that is stored as written: a name, a closed string, REM text.
  static bool StoredAsWritten(TokenKind kind, std::string_view token) {
    return kind == TokenKind::kRemText ||
           (kind == TokenKind::kString && !IsUnterminatedString(token)) ||
           (kind == TokenKind::kWord && !KeywordOf(token));
  }
  // Such a token, longer than kLongToken, written a piece at a time: past
  // the program's largest size the buffer then writes each piece over the
  // bytes it drops, and never makes room for the whole token.
  [[gnu::noinline]] bool EncodeLong(TokenKind kind, std::string_view token,
                                    size_t start) {
    NoteToken(kind, start);
    for (size_t from = 0; from < token.size(); from += kLongToken) {
      const std::string_view piece = token.substr(from, kLongToken);
      MakeRoom(piece);
      at_ = PutBytes(at_, piece);
    }
    return true;
  }

  // Room at the cursor for `token` encoded, unless the body's was made.
  __attribute__((always_inline)) void MakeRoom(std::string_view token) {
    if constexpr (!kReserved) {
      out_->MoveTo(at_);
      out_->Reserve(token.size() + kMostAddedBytes);
      at_ = out_->cursor();
    }
  }

  const TokenContext& e_;
  ByteBuffer* const out_;
  char* at_;
  const size_t body_start_;
  std::vector<TokenOrigin>* const tokens_;
  bool parameters_;  // a placeholder is due before "," and ")"
  bool failed_ = false;
  // With kLiterals: the kind of the token before, and how many bytes of an
  // escaped hidden form are still to come (0: one just ended; kNoForm:
  // none).
  TokenKind previous_ = TokenKind::kNone;
  int form_left_ = kNoForm;
};

// A short body's room is asked for at once: its tokens hold at most its
// bytes, and each adds at most kMostAddedBytes; then its line end.
constexpr size_t kShortBody = 4096;
constexpr size_t ShortBodyRoom(size_t size) {
  return (1 + kMostAddedBytes) * size + 1;
}

// EncodeTokens below when the run writes the memory-saving forms. Out of
// line: the closure below takes the encoder's address, which, inlined,
// makes the usual path dearer (measured with bench/measure.sh).
template <bool kTokens, bool kReserved, bool kDiscard, bool kLiterals>
[[gnu::noinline]] bool EncodeTokensAhead(const TokenContext& e,
                                         std::string_view body, ByteBuffer& out,
                                         size_t body_start,
                                         std::vector<TokenOrigin>* tokens) {
  const std::string_view read = kLiterals ? ReadBody(e, body) : body;
  BodyEncoder<kTokens, kReserved, kDiscard, kLiterals> encoder(
      e, out, !kDiscard && DefinesFunction(read), body_start, tokens);
  bool failed = false;
  {
    // A number is encoded once the next token is known (the form of 0
    // depends on it), so the lexer runs one token ahead of it; any other
    // token is encoded as it comes, after the number before it. The number
    // is a view into the body, or, when the lexer joined bytes that are
    // apart, a copy that outlives the lexer's buffer.
    std::string_view pending;
    std::string pending_copy;
    size_t pending_start = 0;
    TokenKind pending_kind = TokenKind::kNone;
    const std::less<const char*> before;
    auto ahead = [&](std::string_view token, size_t start, TokenKind kind) {
      if (pending_kind != TokenKind::kNone) {
        if (!encoder.Encode(pending_kind, pending, pending_start, token)) {
          failed = true;
          return false;
        }
        pending_kind = TokenKind::kNone;
      }
      if (kind != TokenKind::kNumber) {
        if (encoder.Encode(kind, token, start, {})) return true;
        failed = true;
        return false;
      }
      if (before(token.data(), body.data()) ||
          !before(token.data(), body.data() + body.size())) {
        pending = pending_copy.assign(token);
      } else {
        pending = token;
      }
      pending_start = start;
      pending_kind = kind;
      return true;
    };
    if constexpr (kLiterals) {
      LexLiterals(body, read, ahead);
    } else {
      LexBody(body, ahead);
    }
    if (!failed && pending_kind != TokenKind::kNone)
      failed = !encoder.Encode(pending_kind, pending, pending_start, {});
  }
  encoder.Finish();
  return !failed;
}

// EncodeTokens below for a body in a run that writes no memory-saving form:
// kPlain when the body defines no function.
template <bool kTokens, bool kReserved, bool kDiscard, bool kLiterals,
          bool kPlain>
__attribute__((always_inline)) inline bool EncodePlainTokens(
    const TokenContext& e, std::string_view body, std::string_view read,
    ByteBuffer& out, size_t body_start, std::vector<TokenOrigin>* tokens) {
  BodyEncoder<kTokens, kReserved, kDiscard, kLiterals, kPlain> encoder(
      e, out, !kPlain, body_start, tokens);
  if constexpr (kLiterals) {
    LexLiterals(body, read, encoder);
  } else {
    LexBody(body, encoder);
  }
  encoder.Finish();
  return !encoder.failed();
}

// The same for a body that defines a function, apart: its tokens ask for
// their placeholders, which no other body's need to.
template <bool kTokens, bool kReserved, bool kDiscard, bool kLiterals>
[[gnu::noinline]] bool EncodeFunctionTokens(const TokenContext& e,
                                            std::string_view body,
                                            std::string_view read,
                                            ByteBuffer& out, size_t body_start,
                                            std::vector<TokenOrigin>* tokens) {
  return EncodePlainTokens<kTokens, kReserved, kDiscard, kLiterals, false>(
      e, body, read, out, body_start, tokens);
}

// The tokens of EncodeBody below. Out of line: inlined into the line's work
// around it, the lexer's loop costs more (measured with bench/measure.sh).
// With kLiterals some bytes of the body were given by escapes: the lexer
// reads it as e.read has it (LexLiterals).
template <bool kTokens, bool kReserved, bool kDiscard, bool kLiterals>
[[gnu::noinline]] bool EncodeTokens(const TokenContext& e,
                                    std::string_view body, ByteBuffer& out,
                                    size_t body_start,
                                    std::vector<TokenOrigin>* tokens) {
  if (e.optimise) {
    return EncodeTokensAhead<kTokens, kReserved, kDiscard, kLiterals>(
        e, body, out, body_start, tokens);
  }
  const std::string_view read = kLiterals ? ReadBody(e, body) : body;
  if (!kDiscard && DefinesFunction(read)) {
    return EncodeFunctionTokens<kTokens, kReserved, kDiscard, kLiterals>(
        e, body, read, out, body_start, tokens);
  }
  return EncodePlainTokens<kTokens, kReserved, kDiscard, kLiterals, true>(
      e, body, read, out, body_start, tokens);
}

// EncodeBody below for a short body, into ShortBodyRoom made for it.
template <bool kTokens, bool kDiscard = false, bool kLiterals = false>
bool EncodeShortBody(const TokenContext& e, std::string_view body,
                     ByteBuffer& out, size_t body_start,
                     std::vector<TokenOrigin>* tokens) {
  if (!EncodeTokens<kTokens, true, kDiscard, kLiterals>(e, body, out,
                                                        body_start, tokens))
    return false;
  if constexpr (!kDiscard) out.Put(static_cast<char>(kEnter));
  return true;
}

// GETBLOCK appending to `out`; `tokens`, if kTokens, get their offsets from
// `body_start`. With kDiscard nothing is written: the body is only read for
// its failures and the BIN flag. kLiterals: as for EncodeTokens.
template <bool kTokens, bool kDiscard = false, bool kLiterals = false>
bool EncodeBody(const TokenContext& e, std::string_view body, ByteBuffer& out,
                size_t body_start, std::vector<TokenOrigin>* tokens) {
  if (body.size() <= kShortBody) {
    out.Reserve(ShortBodyRoom(body.size()));
    return EncodeShortBody<kTokens, kDiscard, kLiterals>(e, body, out,
                                                         body_start, tokens);
  }
  if (!EncodeTokens<kTokens, false, kDiscard, kLiterals>(e, body, out,
                                                         body_start, tokens))
    return false;
  if constexpr (!kDiscard) {
    out.Reserve(1);
    out.Put(static_cast<char>(kEnter));
  }
  return true;
}

// The offset in `body` of the token that failed, when the lexer had joined
// it from bytes apart: the body, which began with the BIN flag `bin`,
// encoded again with its tokens noted, the failing one last. (Past the
// largest program's bytes tokens are no longer noted: a token there gets the
// offset of the last one noted.)
[[gnu::noinline, gnu::cold]] size_t JoinedTokenOffset(const TokenContext& e,
                                                      std::string_view body,
                                                      bool bin) {
  RunContext run{bin, std::nullopt};
  const bool literals = !e.read.empty();
  const TokenContext again{run, e.line_index, e.optimise, body,
                           literals ? ReadBody(e, body) : std::string_view()};
  ByteBuffer scratch;
  std::vector<TokenOrigin> tokens;
  static_cast<void>(
      literals ? EncodeBody<true, false, true>(again, body, scratch, 0, &tokens)
               : EncodeBody<true>(again, body, scratch, 0, &tokens));
  return tokens.empty() ? 0 : tokens.back().column;
}

// Points the run's failure, set while `body` (a view into e.line that began
// with the BIN flag `bin`) was encoded, at its token in e.line.
void PlaceFailure(const TokenContext& e, std::string_view body, bool bin) {
  size_t& column = e.run.failure->column;
  if (column == kJoinedTokenColumn) {
    column = static_cast<size_t>(body.data() - e.line.data()) +
             JoinedTokenOffset(e, body, bin);
  }
}

}  // namespace

std::optional<std::string> GETBLOCK(RunContext& run, std::string_view body,
                                    std::int64_t line_index, bool optimise,
                                    std::vector<TokenOrigin>* tokens,
                                    std::string_view read) {
  ByteBuffer encoded;
  const TokenContext e{run, line_index, optimise, body, read};
  const bool bin = run.bin;
  const bool encoded_whole =
      read.empty()
          ? (tokens ? EncodeBody<true>(e, body, encoded, 0, tokens)
                    : EncodeBody<false>(e, body, encoded, 0, nullptr))
          : (tokens ? EncodeBody<true, false, true>(e, body, encoded, 0, tokens)
                    : EncodeBody<false, false, true>(e, body, encoded, 0,
                                                     nullptr));
  if (!encoded_whole) {
    PlaceFailure(e, body, bin);
    return std::nullopt;
  }
  return std::move(encoded).Take();
}

namespace {

// COMPILE's state from line to line, held by value so that a line's work
// reaches it through one pointer.
class LineCompiler {
 public:
  LineCompiler(RunContext& run, std::string_view text, bool optimise,
               std::vector<LineOrigin>* origins, std::string_view read)
      // Room for the program, or for as much of it as is kept.
      : program_(kMaxProgramBytes,
                 std::min(2 * text.size(), kMaxProgramBytes + 1)),
        e_{run, 0, optimise, {}},
        origins_(origins),
        text_(text),
        read_(read) {
    if (origins) {
      // Room for a line every 24 bytes, up to the most records a program
      // can hold, so that the list rarely moves: pages of room never written
      // cost no memory.
      constexpr size_t kMostRecords = kMaxProgramBytes / 5;
      origins->reserve(std::min(text.size() / 24 + 1, kMostRecords));
    }
  }

  // Out of line: the body encoder's loop, inlined here, costs more
  // (measured with bench/measure.sh). With kLiterals, `line` is a line of
  // the text as the lexer reads it (some bytes escaped), from which the
  // line is framed and lexed; its bytes come from the text.
  template <bool kLiterals = false>
  [[gnu::noinline]] void Line(std::string_view line);

  std::optional<std::string> Finish() && {
    if (failed_) return std::nullopt;
    return std::move(program_).Take();
  }

 private:
  // After the run's failure, set while `body` (which began with the BIN
  // flag `bin`) was encoded.
  [[gnu::cold]] void Fail(std::string_view body, bool bin) {
    failed_ = true;
    PlaceFailure(e_, body, bin);
  }

  ByteBuffer program_;
  TokenContext e_;
  std::vector<LineOrigin>* const origins_;
  const std::string_view text_;
  const std::string_view read_;  // empty when no byte is escaped
  Number line_ = Number::Whole(0);
  bool failed_ = false;
};

template <bool kLiterals>
void LineCompiler::Line(std::string_view line) {
  ++e_.line_index;
  if (failed_) return;
  std::string_view trimmed = Trim(line);
  // Trimmed, a blank line is empty.
  if (trimmed.empty() || trimmed.front() == '@') return;
  const std::string_view source_line =
      kLiterals ? Across(line, read_, text_) : line;
  e_.line = source_line;
  if constexpr (kLiterals) e_.read = line;
  const bool bin = e_.run.bin;  // as the line begins
  std::string_view read_body = trimmed;
  // The line's number, when the line is the usual "10 PRINT".
  std::int64_t usual_number = 0;
  bool usual = false;
  const bool numbered = IsDigitLed(trimmed);
  if (numbered) {
    const std::optional<std::string_view> after =
        UsualNumberedBody(trimmed, usual_number);
    usual = after.has_value();
    read_body = usual ? *after : NumberedBody(trimmed);
  }
  const std::string_view body =
      kLiterals ? Across(read_body, line, source_line) : read_body;
  // Past the largest program no byte is kept and no line needs its number:
  // the rest is read only for its failures, and for the BIN flag.
  if (!program_.keeping()) {
    if (!EncodeBody<false, true, kLiterals>(e_, body, program_, 0, nullptr))
      Fail(body, bin);
    return;
  }
  if (usual) {
    line_ = Number::Whole(usual_number);
  } else if (!numbered) {
    line_ = NextAutomaticLine(line_);
  } else {
    line_ = ReadDecimal(trimmed);
  }
  if (origins_) {
    origins_->push_back(LineOrigin{e_.line_index, source_line, line_,
                                   program_.size(), e_.optimise, bin});
  }
  // The record's header, its length filled in once the body is known.
  const std::array<char, 2> number = LineNumberBytes(line_);
  static_assert(kLineNumberAt == 0 && kBodyLengthAt == 2);
  const char header[kRecordHeaderSize] = {number[0], number[1], 0, 0};
  if (body.size() <= kShortBody) {
    // The room of a short body is asked for with its header's: its bytes
    // stay where they are written, and none is dropped.
    program_.Reserve(kRecordHeaderSize + ShortBodyRoom(body.size()));
    char* const record = program_.cursor();
    program_.Put(std::string_view(header, sizeof header));
    if (!EncodeShortBody<false, false, kLiterals>(e_, body, program_, 0,
                                                  nullptr)) {
      Fail(body, bin);
      return;
    }
    PutU16LittleEndian(
        record + kBodyLengthAt,
        static_cast<size_t>(program_.cursor() - record) - kRecordHeaderSize);
    return;
  }
  program_.Reserve(kRecordHeaderSize);
  const size_t record = program_.size();
  program_.Put(std::string_view(header, sizeof header));
  if (!EncodeBody<false, false, kLiterals>(e_, body, program_, 0, nullptr)) {
    Fail(body, bin);
    return;
  }
  // A body too long to keep may have had its bytes dropped: the record
  // needs no length then.
  if (program_.whole()) {
    const size_t length = program_.size() - record - kRecordHeaderSize;
    PutU16LittleEndian(&program_[record + kBodyLengthAt], length);
  }
}

}  // namespace

std::optional<std::string> COMPILE(RunContext& run, std::string_view text,
                                   bool optimise,
                                   std::vector<LineOrigin>* origins,
                                   std::string_view read) {
  LineCompiler compiler(run, text, optimise, origins, read);
  if (read.empty()) {
    ForEachLine(text, [&](std::string_view source_line) {
      compiler.Line(source_line);
    });
  } else {
    // An escaped line end is no line end.
    ForEachLine(read,
                [&](std::string_view line) { compiler.Line<true>(line); });
  }
  return std::move(compiler).Finish();
}

std::string_view Reading::Of(std::string_view part) const {
  return read.empty() ? part : Across(part, text, read);
}

std::vector<Number> WrittenNumbers(std::span<const LineOrigin> origins) {
  std::vector<Number> numbers;
  numbers.reserve(origins.size());
  for (const LineOrigin& origin : origins) numbers.push_back(origin.number);
  return numbers;
}

std::vector<TokenOrigin> TokenOrigins(const LineOrigin& origin,
                                      const Reading& reading) {
  RunContext run{origin.bin, std::nullopt};
  const std::string_view read_line = reading.Of(origin.source_line);
  const std::string_view read_body = LineBody(read_line);
  const std::string_view body =
      Across(read_body, read_line, origin.source_line);
  std::vector<TokenOrigin> tokens;
  if (!GETBLOCK(run, body, origin.line_index, origin.optimise, &tokens,
                reading.read.empty() ? std::string_view() : read_body))
    return {};
  const size_t body_column =
      static_cast<size_t>(body.data() - origin.source_line.data());
  for (TokenOrigin& t : tokens) t.column += body_column;
  return tokens;
}

namespace {

// The bytes that BodyEncoder writes for `token` where the run writes no
// memory-saving form and no byte came from an escape (a DEF FN placeholder
// before it aside): a keyword's byte, a number's text and hidden number, any
// other token as written.
size_t PlainCodeSize(TokenKind kind, std::string_view token) {
  switch (kind) {
    case TokenKind::kSymbol:
      if (token.size() == 1) return 1;
      [[fallthrough]];
    case TokenKind::kWord:
      return KeywordOf(token) ? 1 : token.size();
    case TokenKind::kNumber:
      return token.size() + kHiddenNumberSize;
    case TokenKind::kString:
    case TokenKind::kRemText:
    case TokenKind::kLiteral:
    case TokenKind::kNone:
      break;
  }
  return token.size();
}

// Hands `visit` the tokens of TokenOrigins in order, until it gives false.
// Where the run wrote no memory-saving form and no byte came from an escape,
// the line is lexed and each token sized by PlainCodeSize, with a DEF FN's
// placeholders where BodyEncoder puts them: no byte is encoded.
template <typename Visit>
void VisitTokenOrigins(const LineOrigin& origin, const Reading& reading,
                       Visit&& visit) {
  if (origin.optimise || !reading.read.empty()) {
    for (const TokenOrigin& token : TokenOrigins(origin, reading))
      if (!visit(token)) return;
    return;
  }
  const std::string_view body = LineBody(origin.source_line);
  const size_t body_column =
      static_cast<size_t>(body.data() - origin.source_line.data());
  bool parameters = DefinesFunction(body);
  size_t offset = 0;
  LexBody(body, [&](std::string_view token, size_t start, TokenKind kind) {
    if (parameters && kind == TokenKind::kSymbol &&
        (token.front() == ',' || token.front() == ')')) {
      offset += kParameterPlaceholder.size();
      if (token.front() == ')') parameters = false;
    }
    if (offset > kMaxProgramBytes) return false;
    if (!visit(TokenOrigin{offset, body_column + start, kind})) return false;
    offset += PlainCodeSize(kind, token);
    return true;
  });
}

}  // namespace

std::optional<TokenOrigin> TokenAt(const LineOrigin& origin, size_t body_offset,
                                   const Reading& reading) {
  std::optional<TokenOrigin> at;
  VisitTokenOrigins(origin, reading, [&](const TokenOrigin& token) {
    if (token.body_offset > body_offset) return false;
    at = token;
    return true;
  });
  return at;
}

bool SpacedBefore(const LineOrigin& origin, size_t body_offset,
                  const Reading& reading) {
  bool spaced = false;
  VisitTokenOrigins(origin, reading, [&](const TokenOrigin& token) {
    if (token.body_offset < body_offset) return true;
    spaced = token.body_offset == body_offset && token.column != 0 &&
             IsWhite(origin.source_line[token.column - 1]);
    return false;
  });
  return spaced;
}

}  // namespace morla
