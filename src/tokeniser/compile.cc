#include "tokeniser/compile.h"

#include <cmath>
#include <functional>
#include <limits>
#include <ostream>

#include "text/bytes.h"
#include "tokeniser/getcode.h"
#include "tokeniser/keywords.h"
#include "tokeniser/lexer.h"

namespace morla {
namespace {

constexpr char kLineEnd = 0x0D;
constexpr std::string_view kDefFn = "DEF FN";
constexpr std::string_view kParameterPlaceholder{"\x0E\0\0\0\0\0", 6};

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
    LexBody(rest, [&](std::string_view token, size_t) {
      statement = KeywordOf(token).has_value();
      return false;  // the first token decides
    });
  }
  if (statement) return Trim(rest);
  size_t space = trimmed.find(' ');
  return space == std::string_view::npos ? trimmed
                                         : Trim(trimmed.substr(space + 1));
}

// The body that COMPILE encodes of a line that is neither blank nor a label.
std::string_view LineBody(std::string_view source_line) {
  std::string_view trimmed = Trim(source_line);
  return IsDigitLed(trimmed) ? NumberedBody(trimmed) : trimmed;
}

}  // namespace

std::string LineNumberBytes(Number line) {
  if (line.exact) {
    auto low16 = static_cast<std::uint64_t>(line.whole);
    return {static_cast<char>((low16 >> 8) & 0xFF),
            static_cast<char>(low16 & 0xFF)};
  }
  double x = line.real;
  if (!std::isfinite(x)) return std::string(2, '\0');
  double high = x / 256.0;
  // The quotient of a fractional number is nudged up by one part in 2^52
  // before it is cut, so that a number within two units in the last place
  // below a multiple of 256 takes that multiple's high byte.
  if (x != std::trunc(x)) high *= 1.0 + 0x1p-52;
  return {static_cast<char>(ByteFromNumber(std::trunc(high))),
          static_cast<char>(ByteFromNumber(std::fmod(x, 256.0)))};
}

namespace {

// Where encoded bytes go: `out` while it holds at most `keep` bytes, then a
// scratch buffer emptied after every token, so that a program far beyond the
// largest one is still checked token by token without being kept.
class Sink {
 public:
  Sink(std::string& out, size_t keep) : out_(out), keep_(keep) {}

  bool keeping() const { return out_.size() <= keep_; }
  std::string& Target() {
    if (keeping()) return out_;
    scratch_.clear();
    return scratch_;
  }

 private:
  std::string& out_;
  size_t keep_;
  std::string scratch_;
};

// GETBLOCK appending to `sink`; `tokens` get their offsets from `body_start`.
bool EncodeBody(RunContext& run, std::string_view file_name,
                std::string_view body, std::int64_t line_index, bool optimise,
                Sink& sink, size_t body_start,
                std::vector<TokenOrigin>* tokens) {
  bool parameters_pending = false;
  bool failed = false;
  // Each token is encoded once the next one is known (the form of 0 with
  // "/o" depends on it), so the lexer runs one token ahead. The token is a
  // view into the body, or, when the lexer joined bytes that are apart, a
  // copy that outlives the lexer's buffer.
  std::string_view pending;
  std::string pending_copy;
  size_t pending_start = 0;
  bool have_pending = false;
  // Inlined into both lexer loops below: a call per token shows in the
  // profile.
  auto encode = [&](std::string_view token, size_t start, std::string_view next)
      __attribute__((always_inline)) {
    std::string& out = sink.Target();
    if (parameters_pending &&
        (PrefixEqual(token, ",") || PrefixEqual(token, ")"))) {
      out.append(kParameterPlaceholder);
      if (PrefixEqual(token, ")")) parameters_pending = false;
    }
    const size_t offset = out.size() - body_start;
    if (tokens && sink.keeping() && offset <= kMaxProgramBytes)
      tokens->push_back({offset, start});
    return AppendCode(run, file_name, token, line_index, optimise, next, out);
  };
  if (!optimise) {
    // Only the memory-saving forms look at the next token.
    bool first = true;
    LexBody(body, [&](std::string_view token, size_t start) {
      if (first) parameters_pending = PrefixEqual(token, kDefFn);
      first = false;
      if (encode(token, start, {})) return true;
      failed = true;
      return false;
    });
    if (failed) return false;
    sink.Target().push_back(kLineEnd);
    return true;
  }
  const std::less<const char*> before;
  LexBody(body, [&](std::string_view token, size_t start) {
    if (!have_pending) {
      parameters_pending = PrefixEqual(token, kDefFn);
    } else if (!encode(pending, pending_start, token)) {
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
    have_pending = true;
    return true;
  });
  if (failed || (have_pending && !encode(pending, pending_start, {})))
    return false;
  sink.Target().push_back(kLineEnd);
  return true;
}

}  // namespace

std::optional<std::string> GETBLOCK(RunContext& run, std::string_view file_name,
                                    std::string_view body,
                                    std::int64_t line_index, bool optimise,
                                    std::vector<TokenOrigin>* tokens) {
  std::string encoded;
  Sink sink(encoded, std::string::npos);
  if (!EncodeBody(run, file_name, body, line_index, optimise, sink, 0, tokens))
    return std::nullopt;
  return encoded;
}

std::optional<std::string> COMPILE(RunContext& run, std::string_view file_name,
                                   std::string_view text, bool optimise,
                                   std::vector<LineOrigin>* origins) {
  std::string program;
  Sink sink(program, kMaxProgramBytes);
  Number line = Number::Whole(0);
  std::int64_t line_index = 0;
  bool failed = false;
  ForEachLine(text, [&](std::string_view source_line) {
    ++line_index;
    if (failed) return;
    std::string_view trimmed = Trim(source_line);
    if (IsBlank(trimmed) || PrefixEqual(trimmed, "@")) return;
    std::string_view body = trimmed;
    if (IsDigitLed(trimmed)) {
      line = ReadDecimal(trimmed);
      body = NumberedBody(trimmed);
    } else {
      line = NextAutomaticLine(line);
    }
    if (origins && sink.keeping()) {
      origins->push_back(LineOrigin{line_index, source_line, line,
                                    program.size(), optimise, run.bin});
    }
    // The record's header, its length filled in once the body is known.
    std::string& out = sink.Target();
    const size_t record = out.size();
    out += LineNumberBytes(line);
    out.append(2, '\0');
    const size_t body_start = out.size();
    if (!EncodeBody(run, file_name, body, line_index, optimise, sink,
                    body_start, nullptr)) {
      failed = true;
      return;
    }
    // A program past the largest one is never written: its records need no
    // lengths.
    if (&out == &program) {
      const size_t length = out.size() - body_start;
      out[record + 2] = static_cast<char>(length & 0xFF);
      out[record + 3] = static_cast<char>((length >> 8) & 0xFF);
    }
  });
  if (failed) return std::nullopt;
  return program;
}

std::vector<TokenOrigin> TokenOrigins(const LineOrigin& origin) {
  // The line encoded without fault once; its message, should it now fail,
  // goes nowhere.
  std::ostream quiet(nullptr);
  Console console(quiet);
  RunContext run{console, origin.bin};
  const std::string_view body = LineBody(origin.source_line);
  std::vector<TokenOrigin> tokens;
  if (!GETBLOCK(run, "", body, origin.line_index, origin.optimise, &tokens))
    return {};
  const size_t body_column =
      static_cast<size_t>(body.data() - origin.source_line.data());
  for (TokenOrigin& t : tokens) t.column += body_column;
  return tokens;
}

}  // namespace morla
