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
  kDrop,                  // no rule holds: c is dropped
};

// What the runner does for a move, worked out with the machine so that the
// common moves cost a table look-up.
enum class LexStep : std::uint8_t {
  kExtend,       // the byte joins the token, or starts one
  kSkip,         // the byte joins the token, and so do all up to the state's
                 // one other byte (a string up to its closing quote)
  kEmitBefore,   // emit the token before the byte; maybe start one
  kEmitThrough,  // emit the token and the byte
  kStay,         // no token, and the byte is dropped
  kEnterGap,     // the token skips the byte (a space)
  kInGap,        // the rule's action, on a token that skipped a byte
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
  size_t states = 0;
  size_t classes = 0;
};

// What the runner does on a byte: a LexStep, with an emission's token kind
// folded in, so that one dispatch both emits and tells what was emitted.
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
};

// The runner's table: the code of state s on byte b is
// kLexCodes[s * kLexRow + b], the next state's row (state times kLexRow)
// plus the op times kLexOpUnit, so that an extending move is the next row
// itself, below kLexOpUnit.
inline constexpr size_t kLexRow = 256;
inline constexpr std::uint32_t kLexOpUnit = 1u << 16;
static_assert(kLexMaxStates * kLexRow <= kLexOpUnit);
extern const std::uint32_t* const kLexCodes;

// State 0 is the empty token.
extern const LexMachine kLexMachine;

// Lexes `body`, calling visit(token, start, kind) for each token (start is
// the offset of the byte that began it); the view lasts only for the call,
// and a false from visit stops the lexer.
template <typename Visit>
void LexBody(std::string_view body, Visit&& visit) {
  const LexMachine& m = kLexMachine;
  const std::uint32_t* const codes = kLexCodes;
  const char* const data = body.data();
  const size_t size = body.size();
  const auto* const bytes = reinterpret_cast<const unsigned char*>(data);
  size_t row = 0;  // the state, times kLexRow
  // Where the token began; in the empty state, the next byte, so that the
  // byte that starts a token is one more extending move.
  size_t begin = 0;
  // A token that skipped a byte is the view up to `gap` until a byte joins
  // it after the skipped ones; from then on it is held in `joined` (rare).
  size_t gap = 0;
  bool in_gap = false;
  bool held = false;
  std::string joined;
  auto gapped = [&]() -> std::string_view {
    return held ? std::string_view(joined)
                : std::string_view(data + begin, gap - begin);
  };
  size_t at = 0;
  for (;;) {
    std::uint32_t code = 0;
    // Most bytes extend the token: a tight loop for them.
    while (at < size) {
      code = codes[row + bytes[at]];
      if (code >= kLexOpUnit) break;
      row = code;
      ++at;
    }
    const size_t start = begin;
    const size_t from = row;
    const bool last = at == size;
    if (last) {
      if (row == 0) return;
      const TokenKind kind = m.kind[from / kLexRow];
      if (in_gap) {
        const std::string_view token = gapped();
        if (!IsBlank(token)) visit(token, start, kind);
        return;
      }
      if (IsBlank(std::string_view(data + begin, size - begin))) return;
      // The last token is emitted as one before a byte past the end.
      code = static_cast<std::uint32_t>(
          (static_cast<unsigned>(LexOp::kWordBefore) +
           static_cast<unsigned>(kind) -
           static_cast<unsigned>(TokenKind::kWord)) *
          kLexOpUnit);
    }
    const size_t here = at++;
    row = code & (kLexOpUnit - 1);
    // Emissions call visit with the kind as a constant, so that each call
    // inlines an encoder that knows what it got.
    const std::string_view before(data + begin, here - begin);
    const std::string_view through(data + begin, here + 1 - begin);
    const size_t next_begin = row == 0 ? at : here;  // dropped, or starts
    bool go_on = true;
    switch (static_cast<LexOp>(code / kLexOpUnit)) {
      case LexOp::kExtend:
        break;
      case LexOp::kStay:
        begin = at;
        break;
      case LexOp::kSkip: {
        const void* end =
            std::memchr(data + at, m.skip_to[from / kLexRow], size - at);
        at = end ? static_cast<size_t>(static_cast<const char*>(end) - data)
                 : size;
        break;
      }
      case LexOp::kEnterGap:
        gap = here;
        in_gap = true;
        break;
      case LexOp::kInGap: {
        const LexAction action =
            m.moves[from / kLexRow * kLexMaxClasses + m.byte_class[bytes[here]]]
                .action;
        if (action == LexAction::kAppend || action == LexAction::kEmitJoined) {
          if (!held) joined.assign(data + begin, gap - begin);
          held = true;
          joined.push_back(data[here]);
        }
        if (action == LexAction::kAppend || action == LexAction::kDrop) break;
        go_on = visit(gapped(), start, m.kind[from / kLexRow]);
        in_gap = false;
        held = false;
        begin = next_begin;
        break;
      }
      case LexOp::kWordBefore:
        go_on = visit(before, start, TokenKind::kWord);
        begin = next_begin;
        break;
      case LexOp::kNumberBefore:
        go_on = visit(before, start, TokenKind::kNumber);
        begin = next_begin;
        break;
      case LexOp::kStringBefore:
        go_on = visit(before, start, TokenKind::kString);
        begin = next_begin;
        break;
      case LexOp::kSymbolBefore:
        go_on = visit(before, start, TokenKind::kSymbol);
        begin = next_begin;
        break;
      case LexOp::kWordThrough:
        go_on = visit(through, start, TokenKind::kWord);
        begin = at;
        break;
      case LexOp::kNumberThrough:
        go_on = visit(through, start, TokenKind::kNumber);
        begin = at;
        break;
      case LexOp::kStringThrough:
        go_on = visit(through, start, TokenKind::kString);
        begin = at;
        break;
      case LexOp::kSymbolThrough:
        go_on = visit(through, start, TokenKind::kSymbol);
        begin = at;
        break;
    }
    if (!go_on || last) return;
  }
}

}  // namespace morla

#endif  // MORLA_TOKENISER_LEXER_H_
