// The lexer's state machine, derived at compile time from the rule table in
// atokens.cc: every state stands for all the tokens that the rules cannot
// tell apart, and every byte class for all the bytes that the rules treat
// alike. LexBody runs it over a body and hands each token to a visitor with
// its kind, as a view into the body unless the token joined bytes that are
// apart (the spaces that the rules drop inside "< >", ". 5" and the like).
#ifndef MORLA_TOKENISER_LEXER_H_
#define MORLA_TOKENISER_LEXER_H_

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "text/bytes.h"
#include "tokeniser/atokens.h"

namespace morla {

enum class LexAction : std::uint8_t {
  kAppend,
  kEmitJoined,            // emit the token followed by c; start empty
  kEmitDropByte,          // emit the token; c (a space) is dropped; start empty
  kEmitStartByte,         // emit the token; start with c
  kEmitStartByteOrEmpty,  // emit the token; start with c, or empty for a space
  kEmitRest,  // emit the token, then the rest of the body from c as one
              // token (from the byte after c when c is a space), and stop
  kDrop,      // c is dropped (also where no rule holds)
};

// What the runner does for a move, worked out with the machine so that the
// common moves cost a table look-up.
enum class LexStep : std::uint8_t {
  kExtend,       // the byte joins the token, or starts one
  kSkip,         // the byte joins the token, and so do all up to the state's
                 // one other byte (a string up to its closing quote)
  kStay,         // no token, and the byte is dropped
  kEnterGap,     // the token skips the byte (a space)
  kInGap,        // the rule's action, on a token that skipped a byte
  kEmitBefore,   // emit the token before the byte; maybe start one
  kEmitThrough,  // emit the token and the byte
  kEmitRest,     // emit the token, then the rest of the body (kEmitRest)
};

struct LexMove {
  std::uint16_t next;  // the state after the move, times kLexMaxClasses
  LexStep step;
  LexAction action;  // the rule's, for kInGap
};

inline constexpr size_t kLexMaxStates = 128;
inline constexpr size_t kLexMaxClasses = 64;

struct LexMachine {
  std::array<std::uint8_t, 256> byte_class{};
  // The move of state s on byte class k is moves[s * kLexMaxClasses + k].
  std::array<LexMove, kLexMaxStates * kLexMaxClasses> moves{};
  std::array<TokenKind, kLexMaxStates> kind{};  // of the state's token
  std::array<char, kLexMaxStates> skip_to{};    // the byte that ends a kSkip
  // The state's token is a word of one letter.
  std::array<bool, kLexMaxStates> one_letter{};
  size_t states = 0;
  size_t classes = 0;
};

// What the runner does on a byte: a LexStep (the same up to kInGap), with
// an emission's token kind folded in, so that one dispatch both emits and
// tells what was emitted.
enum class LexOp : std::uint8_t {
  kExtend,
  kSkip,
  kStay,
  kEnterGap,
  kInGap,
  kWordBefore,  // kEmitBefore of a kWord token, then of the other kinds
  kNumberBefore,
  kStringBefore,
  kSymbolBefore,
  kWordThrough,  // kEmitThrough of a kWord token, then of the other kinds
  kNumberThrough,
  kStringThrough,
  kSymbolThrough,
  kWordRest,      // kEmitRest, which only a word takes
  kLetterBefore,  // kWordBefore of a word of one letter
  // The same emissions before the byte where the token after is empty (the
  // byte is dropped), so that the runner need not ask.
  kWordBeforeEmpty,
  kNumberBeforeEmpty,
  kStringBeforeEmpty,
  kSymbolBeforeEmpty,
  kLetterBeforeEmpty,
};

// The runner's table: the code of state s on byte b is
// kLexCodes[s * kLexRow + b], the next state's row (state times kLexRow),
// plus what the op needs of state s times kLexFromUnit: the byte that ends
// a kSkip, or a kInGap's action plus s's token kind times
// 2^kLexGapKindShift; plus the op times kLexOpUnit, in the top byte, so that
// it is read with one shift, and so that an extending move is the next row
// itself, below kLexFromUnit.
inline constexpr size_t kLexRow = 256;
inline constexpr std::uint32_t kLexFromUnit = 1u << 16;
inline constexpr std::uint32_t kLexOpUnit = 1u << 24;
inline constexpr unsigned kLexGapKindShift = 4;
static_assert(kLexMaxStates * kLexRow <= kLexFromUnit);
static_assert(static_cast<unsigned>(LexOp::kLetterBeforeEmpty) <
              (std::uint64_t{1} << 32) / kLexOpUnit);
// A gap's action and kind, like a skip's byte, fit in a byte.
inline constexpr unsigned kLexKinds =
    static_cast<unsigned>(TokenKind::kSymbol) + 1;
static_assert(static_cast<unsigned>(LexAction::kDrop) < 1u << kLexGapKindShift);
static_assert(kLexKinds << kLexGapKindShift <= 256);
// The machine's number of states, which the table's type needs (a
// static_assert holds it to the derived machine): a table of known place and
// size is addressed directly.
inline constexpr size_t kLexStates = 105;
extern const std::array<std::uint32_t, kLexStates * kLexRow> kLexCodes;

// State 0 is the empty token.
extern const LexMachine kLexMachine;

// LexBody's end: the token in hand, in state row / kLexRow, is the last,
// dropped when blank.
template <typename Visit>
__attribute__((always_inline)) inline void LexLastToken(
    const char* data, const char* begin, const char* end, const char* gap,
    bool held, const std::string& joined, size_t row, Visit& visit) {
  if (row == 0) return;
  const size_t start = static_cast<size_t>(begin - data);
  const TokenKind kind = kLexMachine.kind[row / kLexRow];
  const std::string_view token =
      gap == nullptr ? std::string_view(begin, static_cast<size_t>(end - begin))
      : held         ? std::string_view(joined)
             : std::string_view(begin, static_cast<size_t>(gap - begin));
  // Each kind a constant, as for every other emission.
  switch (kind) {
    case TokenKind::kWord:
      visit(token, start, TokenKind::kWord);
      break;
    case TokenKind::kNumber:
      visit(token, start, TokenKind::kNumber);
      break;
    case TokenKind::kString:
      visit(token, start, TokenKind::kString);
      break;
    case TokenKind::kSymbol:
      // Only a symbol can be white space (tabs): no other kind begins so.
      if (!IsBlank(token)) visit(token, start, TokenKind::kSymbol);
      break;
    case TokenKind::kRemText:
    case TokenKind::kLiteral:
    case TokenKind::kNone:
      break;
  }
}

// Lexes `body`, calling visit(token, start, kind) for each token (start is
// the offset of the byte that began it); the view lasts only for the call,
// and a false from visit stops the lexer.
template <typename Visit>
__attribute__((always_inline)) inline void LexBody(std::string_view body,
                                                   Visit&& visit) {
  const std::uint32_t* const codes = kLexCodes.data();
  const char* const data = body.data();
  const char* const end = data + body.size();
  const char* p = data;  // the next byte
  // The state, times kLexRow; in the loop below, from the byte that ends it
  // on, the code of that byte's move (one variable for both).
  size_t code = 0;
  // Where the token began; in the empty state, the next byte, so that the
  // byte that starts a token is one more extending move.
  const char* begin = data;
  // A token that skipped a byte is the view up to `gap` until a byte joins
  // it after the skipped ones; from then on it is held in `joined` (rare).
  const char* gap = nullptr;
  bool held = false;
  std::string joined;
  for (;;) {
    // Most bytes extend the token: a tight loop for them, counting up to
    // the end from below it, so that its step is also its end test.
    std::ptrdiff_t to_end = p - end;
    bool ended = to_end == 0;
    while (!ended) {
      code = codes[code + static_cast<unsigned char>(end[to_end])];
      if (code >= kLexFromUnit) break;
      ended = ++to_end == 0;
    }
    p = end + to_end;
    // The byte is read again when a rare move needs it, rather than kept
    // aside on each pass of the loop.
    asm("" : "+r"(p));
    if (ended) [[unlikely]] {
      LexLastToken(data, begin, end, gap, held, joined, code, visit);
      return;
    }
    const size_t start = static_cast<size_t>(begin - data);
    const char* const here = p++;
    const size_t move = code;
    code &= kLexFromUnit - 1;
    const size_t row = code;
    // Each emission calls visit with its kind as a constant, so that each
    // call inlines an encoder that knows what it got. The token ends before
    // the byte or takes it; what follows begins at the byte, or after it.
    // A symbol before a byte, or a word that its state knows to have one
    // letter, is that one byte (atokens.cc holds the machine to that), which
    // the encoder need not test for.
    auto emit = [&](TokenKind kind, bool takes_byte)
        __attribute__((always_inline)) {
      const std::string_view token(
          begin, static_cast<size_t>(here - begin) + (takes_byte ? 1 : 0));
      begin = p;
      return visit(token, start, kind);
    };
    auto before = [&](TokenKind kind, bool one_byte, bool empty_after)
        __attribute__((always_inline)) {
      const std::string_view token =
          one_byte ? std::string_view(here - 1, 1)
                   : std::string_view(begin, static_cast<size_t>(here - begin));
      begin = empty_after ? p : here;
      return visit(token, start, kind);
    };
    bool go_on = true;
    switch (static_cast<LexOp>(move / kLexOpUnit)) {
      case LexOp::kExtend:
        break;
      case LexOp::kStay:
        begin = p;
        break;
      case LexOp::kSkip: {
        const void* found =
            std::memchr(p, static_cast<int>(move / kLexFromUnit % 256),
                        static_cast<size_t>(end - p));
        p = found ? static_cast<const char*>(found) : end;
        break;
      }
      case LexOp::kEnterGap:
        gap = here;
        break;
      case LexOp::kInGap: {
        const auto from = static_cast<unsigned>(move / kLexFromUnit % 256);
        const auto action =
            static_cast<LexAction>(from & ((1u << kLexGapKindShift) - 1));
        if (action == LexAction::kAppend || action == LexAction::kEmitJoined) {
          if (!held) joined.assign(begin, gap);
          held = true;
          joined.push_back(*here);
        }
        if (action == LexAction::kAppend || action == LexAction::kDrop) break;
        go_on = visit(
            held ? std::string_view(joined)
                 : std::string_view(begin, static_cast<size_t>(gap - begin)),
            start, static_cast<TokenKind>(from >> kLexGapKindShift));
        gap = nullptr;
        held = false;
        begin = row == 0 ? p : here;
        break;
      }
      case LexOp::kWordBefore:
        go_on = before(TokenKind::kWord, false, false);
        break;
      case LexOp::kWordBeforeEmpty:
        go_on = before(TokenKind::kWord, false, true);
        break;
      case LexOp::kLetterBefore:
        go_on = before(TokenKind::kWord, true, false);
        break;
      case LexOp::kLetterBeforeEmpty:
        go_on = before(TokenKind::kWord, true, true);
        break;
      case LexOp::kNumberBefore:
        go_on = before(TokenKind::kNumber, false, false);
        break;
      case LexOp::kNumberBeforeEmpty:
        go_on = before(TokenKind::kNumber, false, true);
        break;
      case LexOp::kStringBefore:
        go_on = before(TokenKind::kString, false, false);
        break;
      case LexOp::kStringBeforeEmpty:
        go_on = before(TokenKind::kString, false, true);
        break;
      case LexOp::kSymbolBefore:
        go_on = before(TokenKind::kSymbol, true, false);
        break;
      case LexOp::kSymbolBeforeEmpty:
        go_on = before(TokenKind::kSymbol, true, true);
        break;
      case LexOp::kWordThrough:
        go_on = emit(TokenKind::kWord, true);
        break;
      case LexOp::kNumberThrough:
        go_on = emit(TokenKind::kNumber, true);
        break;
      case LexOp::kStringThrough:
        go_on = emit(TokenKind::kString, true);
        break;
      case LexOp::kSymbolThrough:
        go_on = emit(TokenKind::kSymbol, true);
        break;
      case LexOp::kWordRest: {
        // The rest is kept as written, blank or not; a space right after
        // the word is its separator.
        if (!before(TokenKind::kWord, false, false)) return;
        const char* const rest = *here == ' ' ? p : here;
        if (rest != end) {
          visit(std::string_view(rest, static_cast<size_t>(end - rest)),
                static_cast<size_t>(rest - data), TokenKind::kRemText);
        }
        return;
      }
      default:
        __builtin_unreachable();  // the table holds no other op
    }
    if (!go_on) return;
  }
}

// Bytes that escapes gave stand for themselves: never part of a keyword or
// a number, never the end of a string. The lexer reads a body that holds
// some with each replaced by kLiteralStandIn, a byte that no rule singles
// out (atokens.cc holds it to that), and the tokens take their bytes from
// the body itself: an escaped byte ends the word or number before it, joins
// nothing, and stays inside a string or REM text; elsewhere it is a token of
// its own.
inline constexpr char kLiteralStandIn = '!';

// `text` as the lexer reads it: each byte at `literals` (ascending offsets)
// replaced by kLiteralStandIn.
std::string LiteralReading(std::string_view text,
                           std::span<const size_t> literals);

// LexBody over `read`, the body as the lexer reads it (same size as
// `body`), handing visit the tokens as views into `body` (or, joined from
// bytes apart, as the lexer joined them: digits, ">" or "=", never an
// escaped byte). An escaped byte outside strings and REM text comes as a
// kLiteral token. A "!" that the body holds itself stays a kSymbol, which
// stores the same byte. A string ends only at a quote that no escape gave.
template <typename Visit>
__attribute__((always_inline)) inline void LexLiterals(std::string_view body,
                                                       std::string_view read,
                                                       Visit&& visit) {
  const std::less<const char*> before;
  LexBody(read, [&](std::string_view token, size_t start, TokenKind kind) {
    if (before(token.data(), read.data()) ||
        !before(token.data(), read.data() + read.size())) {
      return visit(token, start, kind);
    }
    const std::string_view bytes = body.substr(
        static_cast<size_t>(token.data() - read.data()), token.size());
    if (kind == TokenKind::kSymbol && token.front() == kLiteralStandIn &&
        bytes.front() != kLiteralStandIn) {
      kind = TokenKind::kLiteral;
    }
    // A string that only an escaped quote seems to close is open: handed on
    // without that quote, it fails as open, and a failure stores nothing.
    if (kind == TokenKind::kString && token.back() != '"' && bytes.size() > 1 &&
        bytes.back() == '"') {
      return visit(bytes.substr(0, bytes.size() - 1), start, kind);
    }
    return visit(bytes, start, kind);
  });
}

}  // namespace morla

#endif  // MORLA_TOKENISER_LEXER_H_
