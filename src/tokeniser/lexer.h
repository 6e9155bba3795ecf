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

struct LexMove {
  std::uint8_t next;  // the state after the move
  LexAction action;
};

inline constexpr size_t kLexMaxStates = 128;
inline constexpr size_t kLexMaxClasses = 48;

struct LexMachine {
  std::array<std::uint8_t, 256> byte_class{};
  std::array<std::array<LexMove, kLexMaxClasses>, kLexMaxStates> moves{};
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
  std::uint8_t state = 0;
  size_t begin = 0;  // the token is body[begin, end) unless it is gapped
  size_t end = 0;
  bool gapped = false;
  std::string gap_buffer;  // a token that skipped bytes, rarely used
  auto append = [&](size_t at) {
    if (state == 0) {
      begin = at;
      end = at + 1;
      gapped = false;
    } else if (!gapped && at == end) {
      ++end;
    } else {
      if (!gapped) gap_buffer.assign(body.substr(begin, end - begin));
      gapped = true;
      gap_buffer.push_back(body[at]);
    }
  };
  auto token = [&] {
    return gapped ? std::string_view(gap_buffer)
                  : body.substr(begin, end - begin);
  };
  for (size_t at = 0; at < body.size(); ++at) {
    const LexMove move =
        m.moves[state][m.byte_class[static_cast<unsigned char>(body[at])]];
    switch (move.action) {
      case LexAction::kAppend:
        append(at);
        break;
      case LexAction::kEmitJoined:
        append(at);
        if (!visit(token(), begin)) return;
        break;
      case LexAction::kEmitDropByte:
        if (!visit(token(), begin)) return;
        break;
      case LexAction::kEmitStartByte:
      case LexAction::kEmitStartByteOrEmpty:
        if (!visit(token(), begin)) return;
        if (move.next != 0) {
          state = 0;
          append(at);
        }
        break;
      case LexAction::kDrop:
        break;
    }
    state = move.next;
  }
  if (state != 0 && !IsBlank(token())) visit(token(), begin);
}

}  // namespace morla

#endif  // MORLA_TOKENISER_LEXER_H_
