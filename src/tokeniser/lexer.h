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

// A move packed into 16 bits for the runner: the next state's row in the
// low 13 bits, the step above them, so that a move below kLexStepUnit is a
// kExtend and is the next row itself.
inline constexpr unsigned kLexStepShift = 13;
inline constexpr std::uint16_t kLexStepUnit = 1u << kLexStepShift;
static_assert(kLexMaxStates * kLexMaxClasses <= kLexStepUnit);
static_assert(static_cast<unsigned>(LexStep::kInGap) <
              (1u << (16 - kLexStepShift)));

struct LexMachine {
  std::array<std::uint8_t, 256> byte_class{};
  // The move of state s on byte class k is moves[s * kLexMaxClasses + k].
  std::array<LexMove, kLexMaxStates * kLexMaxClasses> moves{};
  std::array<std::uint16_t, kLexMaxStates * kLexMaxClasses> packed{};
  std::array<TokenKind, kLexMaxStates> kind{};  // of the state's token
  std::array<char, kLexMaxStates> skip_to{};    // the byte that ends a kSkip
  size_t states = 0;
  size_t classes = 0;
};

// State 0 is the empty token.
extern const LexMachine kLexMachine;

// Lexes `body`, calling visit(token, start, kind) for each token (start is
// the offset of the byte that began it); the view lasts only for the call,
// and a false from visit stops the lexer.
template <typename Visit>
void LexBody(std::string_view body, Visit&& visit) {
  const LexMachine& m = kLexMachine;
  const char* const data = body.data();
  const size_t size = body.size();
  const auto* const bytes = reinterpret_cast<const unsigned char*>(data);
  size_t row = 0;    // the state, times kLexMaxClasses
  size_t begin = 0;  // where the token began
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
    size_t code = 0;
    // Most bytes extend the token: a tight loop for them.
    while (at < size) {
      code = m.packed[row + m.byte_class[bytes[at]]];
      if (code >= kLexStepUnit) break;
      row = code;
      ++at;
    }
    std::string_view token;
    const size_t start = begin;
    const size_t from = row;
    // One call of visit, so that the compiler inlines it.
    const bool last = at == size;
    if (last) {
      if (row == 0) return;
      token = in_gap ? gapped() : std::string_view(data + begin, size - begin);
      if (IsBlank(token)) return;
    } else {
      const size_t here = at++;
      row = code & (kLexStepUnit - 1);
      switch (static_cast<LexStep>(code >> kLexStepShift)) {
        case LexStep::kExtend:
          continue;
        case LexStep::kStay:
          begin = at;
          continue;
        case LexStep::kSkip: {
          const void* end = std::memchr(
              data + at, m.skip_to[from / kLexMaxClasses], size - at);
          at = end ? static_cast<size_t>(static_cast<const char*>(end) - data)
                   : size;
          continue;
        }
        case LexStep::kEmitBefore:
          token = std::string_view(data + begin, here - begin);
          begin = row == 0 ? at : here;  // the byte was dropped, or starts
          break;
        case LexStep::kEmitThrough:
          token = std::string_view(data + begin, here + 1 - begin);
          begin = at;
          break;
        case LexStep::kEnterGap:
          gap = here;
          in_gap = true;
          continue;
        case LexStep::kInGap: {
          const LexAction action =
              m.moves[from + m.byte_class[bytes[here]]].action;
          if (action == LexAction::kAppend ||
              action == LexAction::kEmitJoined) {
            if (!held) joined.assign(data + begin, gap - begin);
            held = true;
            joined.push_back(data[here]);
          }
          if (action == LexAction::kAppend || action == LexAction::kDrop)
            continue;
          token = gapped();
          in_gap = false;
          held = false;
          begin = row == 0 ? at : here;
          break;
        }
      }
    }
    if (!visit(token, start, m.kind[from / kLexMaxClasses]) || last) return;
  }
}

}  // namespace morla

#endif  // MORLA_TOKENISER_LEXER_H_
