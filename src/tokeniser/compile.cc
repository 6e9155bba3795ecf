#include "tokeniser/compile.h"

#include <cmath>
#include <limits>

#include "text/bytes.h"
#include "tokeniser/atokens.h"
#include "tokeniser/keywords.h"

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
  bool statement = PrefixEqual(rest, "\t");
  if (!statement) {
    ForEachToken(rest, [&](std::string_view token, size_t) {
      statement = FindKeyword(UpperCase(token), token).has_value();
      return false;  // the first token decides
    });
  }
  if (statement) return Trim(rest);
  size_t space = trimmed.find(' ');
  return space == std::string_view::npos ? trimmed
                                         : Trim(trimmed.substr(space + 1));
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

std::optional<std::string> GETBLOCK(RunContext& run, std::string_view file_name,
                                    std::string_view body,
                                    std::int64_t line_index, bool optimise,
                                    std::vector<TokenOrigin>* tokens) {
  std::string encoded;
  bool parameters_pending = false;
  bool failed = false;
  // Each token is encoded once the next one is known (the form of 0 with
  // "/o" depends on it), so the lexer runs one token ahead.
  std::string pending;
  size_t pending_start = 0;
  bool have_pending = false;
  auto encode = [&](std::string_view token, size_t start,
                    std::string_view next) {
    if (parameters_pending &&
        (PrefixEqual(token, ",") || PrefixEqual(token, ")"))) {
      encoded.append(kParameterPlaceholder);
      if (PrefixEqual(token, ")")) parameters_pending = false;
    }
    if (tokens && encoded.size() <= kMaxProgramBytes)
      tokens->push_back({encoded.size(), start});
    std::optional<std::string> bytes =
        GETCODE(run, file_name, token, line_index, optimise, next);
    if (!bytes) return false;
    encoded += *bytes;
    return true;
  };
  ForEachToken(body, [&](std::string_view token, size_t start) {
    if (!have_pending) {
      parameters_pending = PrefixEqual(token, kDefFn);
    } else if (!encode(pending, pending_start, token)) {
      failed = true;
      return false;
    }
    pending.assign(token);
    pending_start = start;
    have_pending = true;
    return true;
  });
  if (failed || (have_pending && !encode(pending, pending_start, {})))
    return std::nullopt;
  encoded.push_back(kLineEnd);
  return encoded;
}

std::optional<std::string> COMPILE(RunContext& run, std::string_view file_name,
                                   std::string_view text, bool optimise,
                                   std::vector<LineOrigin>* origins) {
  std::string program;
  Number line = Number::Whole(0);
  std::int64_t line_index = 0;
  for (std::string_view source_line : SplitLines(text)) {
    ++line_index;
    std::string_view trimmed = Trim(source_line);
    if (IsBlank(trimmed) || PrefixEqual(trimmed, "@")) continue;
    std::string_view body = trimmed;
    if (IsDigitLed(trimmed)) {
      line = ReadDecimal(trimmed);
      body = NumberedBody(trimmed);
    } else {
      line = NextAutomaticLine(line);
    }
    LineOrigin* origin = nullptr;
    if (origins && program.size() <= kMaxProgramBytes) {
      origin = &origins->emplace_back(
          LineOrigin{line_index, source_line, line, program.size(), {}});
    }
    std::optional<std::string> encoded =
        GETBLOCK(run, file_name, body, line_index, optimise,
                 origin ? &origin->tokens : nullptr);
    if (!encoded) return std::nullopt;
    if (origin) {
      const size_t body_column =
          static_cast<size_t>(body.data() - source_line.data());
      for (TokenOrigin& t : origin->tokens) t.column += body_column;
    }
    std::string record = LineNumberBytes(line);
    AppendU16LittleEndian(record, encoded->size());
    if (program.empty()) {
      // The first body becomes the program's buffer: a one-line program of
      // many megabytes is not copied.
      program = std::move(encoded->insert(0, record));
    } else {
      program += record;
      program += *encoded;
    }
  }
  return program;
}

}  // namespace morla
