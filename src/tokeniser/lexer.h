// The lexer's state machine, derived at compile time from the rule table in
// atokens.cc: every state stands for all the tokens that the rules cannot
// tell apart, and every byte class for all the bytes that the rules treat
// alike. LexBody runs it over a body and hands each token to a visitor, as a
// view into the body unless the token skipped bytes (the spaces that the
// rules drop inside "< >", ". 5" and the like).
#ifndef MORLA_TOKENISER_LEXER_H_
#define MORLA_TOKENISER_LEXER_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/bytes.h"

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
// common moves cost a table look-up: a token that has skipped a byte (a
// "gapped" one) is kept in a buffer, every other one is a view of the body.
enum class LexStep : std::uint8_t {
  kExtend,       // the byte joins a view token
  kStart,        // the byte starts a token
  kEmitBefore,   // emit the view token before the byte; maybe start one
  kEmitThrough,  // emit the view token and the byte
  kStay,         // no token, and the byte is dropped
  kEnterGap,     // a view token skips the byte: it moves to the buffer
  kInGap,        // the rule's action, on the buffered token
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
  std::array<bool, kLexMaxStates> gapped{};  // the state's token skipped a byte
  size_t states = 0;
  size_t classes = 0;
};

// State 0 is the empty token.
extern const LexMachine kLexMachine;

// Lexes `body`, calling visit(token, start) for each token (start is the
// offset of the byte that began it); the view lasts only for the call, and a
// false from visit stops the lexer.
template <typename Visit>
void LexBody(std::string_view body, Visit&& visit) {
  const LexMachine& m = kLexMachine;
  std::uint16_t row = 0;   // the state, times kLexMaxClasses
  size_t begin = 0;        // where the token began
  std::string gap_buffer;  // a gapped token, rarely used
  // One call of visit, so that the compiler inlines it.
  size_t at = 0;
  for (;;) {
    LexMove move{};
    // Most bytes extend the token: a tight loop for them.
    while (at < body.size()) {
      move = m.moves[row + m.byte_class[static_cast<unsigned char>(body[at])]];
      if (move.step != LexStep::kExtend) break;
      row = move.next;
      ++at;
    }
    std::string_view token;
    const size_t start = begin;
    const bool last = at == body.size();
    if (last) {
      if (row == 0) return;
      token = m.gapped[row / kLexMaxClasses]
                  ? std::string_view(gap_buffer)
                  : std::string_view(body.data() + begin, body.size() - begin);
      if (IsBlank(token)) return;
    } else {
      const size_t here = at++;
      row = move.next;
      switch (move.step) {
        case LexStep::kExtend:
        case LexStep::kStay:
          continue;
        case LexStep::kStart:
          begin = here;
          continue;
        case LexStep::kEmitBefore:
          token = std::string_view(body.data() + begin, here - begin);
          begin = here;
          break;
        case LexStep::kEmitThrough:
          token = std::string_view(body.data() + begin, here + 1 - begin);
          break;
        case LexStep::kEnterGap:
          gap_buffer.assign(body.substr(begin, here - begin));
          continue;
        case LexStep::kInGap:
          if (move.action == LexAction::kAppend ||
              move.action == LexAction::kEmitJoined)
            gap_buffer.push_back(body[here]);
          if (move.action == LexAction::kAppend ||
              move.action == LexAction::kDrop)
            continue;
          token = gap_buffer;
          begin = here;
          break;
      }
    }
    if (!visit(token, start) || last) return;
  }
}

}  // namespace morla

#endif  // MORLA_TOKENISER_LEXER_H_
