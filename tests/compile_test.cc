// Covers the line compiler: numbering, bodies, DEF FN placeholders, record
// framing, line-number bytes, and stopping at the first failing line.
#include "tokeniser/compile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "test_util.h"

namespace morla {
namespace {

using test::Hex;

struct Compiled {
  std::string hex;     // "absent" for an absent result
  std::string output;  // the failure, as test::Shown shows it
  std::optional<LineError> failure;
};

Compiled Compile(std::string_view text) {
  RunContext run;
  std::optional<std::string> program = COMPILE(run, text, false);
  return {program ? Hex(*program) : "absent", test::Shown(run.failure),
          run.failure};
}

std::string Body(std::string_view body) {
  RunContext run;
  std::optional<std::string> bytes = GETBLOCK(run, body, 1, false);
  return bytes ? Hex(*bytes) : "absent";
}

TEST(GETBLOCK, EncodedBodies) {
  static const struct {
    const char* body;
    const char* hex;
  } kCases[] = {
      {"", "0D"},
      {"PRINT \"HI\"", "F5 22 48 49 22 0D"},
      {"DEF FN a(x,y)=x*y",
       "CE 61 28 78 0E 00 00 00 00 00 2C 79 0E 00 00 00 00 00 29 3D 78 2A 79 "
       "0D"},
      {"DEF FN a()=x", "CE 61 28 0E 00 00 00 00 00 29 3D 78 0D"},
      {"DEF FNa(x)=x",
       "44 45 46 20 46 4E 61 28 78 0E 00 00 00 00 00 29 3D 78 0D"},
      {"def  fn a(x)=x", "CE 61 28 78 0E 00 00 00 00 00 29 3D 78 0D"},
      // The first token decides: spaces before it are dropped, a tab is one.
      {"  DEF FN a(x)=x", "CE 61 28 78 0E 00 00 00 00 00 29 3D 78 0D"},
      {"\tDEF FN a(x)=x", "09 CE 61 28 78 29 3D 78 0D"},
      // Only the first ")" closes the parameter list.
      {"DEF FN f(a)=(a),b",
       "CE 66 28 61 0E 00 00 00 00 00 29 3D 28 61 29 2C 62 0D"},
      // REM text as written: no keyword codes, hidden numbers, string rules
      // or placeholders; one space after the keyword dropped.
      {"REM go to 5", "EA 67 6F 20 74 6F 20 35 0D"},
      {"REM  two  spaces", "EA 20 74 77 6F 20 20 73 70 61 63 65 73 0D"},
      {"rem say \"hi", "EA 73 61 79 20 22 68 69 0D"},
      {"REM:\"", "EA 3A 22 0D"},
      {"PRINT 1:REM", "F5 31 0E 00 00 01 00 00 3A EA 0D"},
      {"REMARK 5", "52 45 4D 41 52 4B 35 0E 00 00 05 00 00 0D"},
      {"DEF FN a(x)=x: REM f(y,z)",
       "CE 61 28 78 0E 00 00 00 00 00 29 3D 78 3A EA 66 28 79 2C 7A 29 0D"},
      {"DEF FN a(REM ,)", "CE 61 28 EA 2C 29 0D"},
      {"REM \x80\x9F\xA5\xC4\xFF\x0E", "EA 80 9F A5 C4 FF 0E 0D"},
      {"PRINT\tA", "F5 09 41 0D"},
      {"DEF FN a(x)=\"oops", "absent"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.hex, Body(c.body)) << "body: " << c.body;
  }
}

TEST(COMPILE, NumbersAndFramesLines) {
  static const struct {
    const char* text;
    const char* hex;
  } kCases[] = {
      {"20 PRINT \"HI\"", "00 14 06 00 F5 22 48 49 22 0D"},
      {"PRINT\r\nPRINT\r\nGOTO 20",
       "00 0A 02 00 F5 0D 00 14 02 00 F5 0D "
       "00 1E 0A 00 EC 32 30 0E 00 00 14 00 00 0D"},
      // Blank and label lines take no number; explicit numbers carry on.
      {"PRINT 1\r\n\r\n@x\r\n100 PRINT 2\r\nPRINT 3",
       "00 0A 09 00 F5 31 0E 00 00 01 00 00 0D "
       "00 64 09 00 F5 32 0E 00 00 02 00 00 0D "
       "00 6E 09 00 F5 33 0E 00 00 03 00 00 0D"},
      // LF and lone CR line ends cut lines as CR LF does.
      {"PRINT\nPRINT\n", "00 0A 02 00 F5 0D 00 14 02 00 F5 0D"},
      {"10 PRINT 1\r20 STOP\r",
       "00 0A 09 00 F5 31 0E 00 00 01 00 00 0D 00 14 02 00 E2 0D"},
      {"PRINT\r\r\nPRINT", "00 0A 02 00 F5 0D 00 14 02 00 F5 0D"},
      {"10 \t", "00 0A 01 00 0D"},
      {"70000 STOP", "11 70 02 00 E2 0D"},
      {"100 STOP\r\n5 STOP\r\n5 STOP",
       "00 64 02 00 E2 0D 00 05 02 00 E2 0D 00 05 02 00 E2 0D"},
      // A fraction carries into the automatic numbers after it.
      {"10.5 STOP\r\nSTOP", "00 0A 02 00 E2 0D 00 14 02 00 E2 0D"},
      {"  \t 30 STOP  ", "00 1E 02 00 E2 0D"},
      {"", ""},
      {"\r\n  \r\n@only\r\n", ""},
  };
  for (const auto& c : kCases) {
    Compiled compiled = Compile(c.text);
    EXPECT_EQ(c.hex, compiled.hex) << "text: " << c.text;
    EXPECT_EQ("", compiled.output) << "text: " << c.text;
  }
}

TEST(COMPILE, StatementWrittenAgainstItsLineNumber) {
  static const struct {
    const char* text;
    const char* hex;
  } kCases[] = {
      {"10PRINT", "00 0A 02 00 F5 0D"},
      {"10print", "00 0A 02 00 F5 0D"},
      {"10\tPRINT", "00 0A 02 00 F5 0D"},
      {"10\t PRINT", "00 0A 02 00 F5 0D"},
      {"10PRINT X", "00 0A 03 00 F5 58 0D"},
      {"40CLS", "00 28 02 00 FB 0D"},
      {"10GO TO 20", "00 0A 0A 00 EC 32 30 0E 00 00 14 00 00 0D"},
      {"10\t", "00 0A 01 00 0D"},
      // The decimal reader's value stays the line number.
      {"10.5PRINT\nSTOP", "00 0A 02 00 F5 0D 00 14 02 00 E2 0D"},
      {"10PI", "00 0A 02 00 A7 0D"},
      // No keyword right after the digits: the first space still decides.
      {"10pi", "00 0A 0B 00 31 30 0E 00 00 0A 00 00 70 69 0D"},
      {"10 PRINT", "00 0A 02 00 F5 0D"},
      {"1E3 STOP", "00 01 02 00 E2 0D"},
      {"10PRINTX STOP", "00 0A 02 00 E2 0D"},
      {"70x=1",
       "00 46 12 00 37 30 0E 00 00 46 00 00 78 3D 31 0E 00 00 01 00 00 0D"},
      {"10: REM", "00 0A 02 00 EA 0D"},
      {"20", "00 14 09 00 32 30 0E 00 00 14 00 00 0D"},
  };
  for (const auto& c : kCases) {
    Compiled compiled = Compile(c.text);
    EXPECT_EQ(c.hex, compiled.hex) << "text: " << c.text;
  }
}

TEST(COMPILE, LoneQuoteAtTheEndOfALineIsUnterminated) {
  static const struct {
    const char* text;
    const char* hex;
  } kCases[] = {
      {"PRINT \"", "absent"},
      {"PRINT \"\"\"", "absent"},
      {"\"", "absent"},
      {"10 \"", "absent"},
      {"PRINT \"\"", "00 0A 04 00 F5 22 22 0D"},
      {"PRINT \"a\"", "00 0A 05 00 F5 22 61 22 0D"},
  };
  for (const auto& c : kCases) {
    Compiled compiled = Compile(c.text);
    EXPECT_EQ(c.hex, compiled.hex) << "text: " << c.text;
    EXPECT_EQ(compiled.hex == "absent" ? "Unterminated string at line 1" : "",
              compiled.output)
        << "text: " << c.text;
  }
}

TEST(COMPILE, StopsAtTheFirstFailingLineAndNamesItsIndex) {
  Compiled compiled = Compile("PRINT 1\r\n\r\nPRINT \"abc\r\nPRINT \"x");
  EXPECT_EQ("absent", compiled.hex);
  EXPECT_EQ("Unterminated string at line 3", compiled.output);

  // Every line end counts, a lone CR as one and CR LF as one.
  compiled = Compile("PRINT 1\rREM\r\r\nPRINT \"x\"\r\nPRINT \"");
  EXPECT_EQ("absent", compiled.hex);
  EXPECT_EQ("Unterminated string at line 5", compiled.output);

  compiled = Compile("@a\nREM\n10 PRINT 1E999");
  EXPECT_EQ("absent", compiled.hex);
  EXPECT_EQ("Number too big at line 3", compiled.output);
}

TEST(COMPILE, AFailureNamesTheColumnOfItsTokenInTheLine) {
  static const struct {
    const char* text;
    bool optimise;
    std::int64_t line;
    size_t column;  // of the token's first byte in the line as compiled
  } kCases[] = {
      {"PRINT \"abc", false, 1, 6},
      {"  20 PRINT 1;\"x", false, 1, 13},
      {"\tPRINT 1:PRINT \"a", false, 1, 15},
      {"10PRINT 1E99", false, 1, 8},
      {"1E3 PRINT .5E99", false, 1, 10},
      {"@a\nGO TO 5: PRINT 12E99", false, 2, 15},
      {"DEF FN f(x)=x+\"a", false, 1, 14},
      {"PRINT BIN\nPRINT 1E99: PRINT \"", false, 2, 18},
      // A number the lexer joined from bytes apart; after BIN the first is
      // read in base 2.
      {"10 PRINT 1:PRINT . 5E99", false, 1, 17},
      {"PRINT BIN\nPRINT . 5E99: PRINT . 5E99", false, 2, 20},
      // The memory-saving forms encode each token once the next is known.
      {"PRINT 1: PRINT \"x", true, 1, 15},
      {"PRINT \"", true, 1, 6},
  };
  for (const auto& c : kCases) {
    RunContext run;
    EXPECT_FALSE(COMPILE(run, c.text, c.optimise)) << c.text;
    ASSERT_TRUE(run.failure) << c.text;
    EXPECT_EQ(c.line, run.failure->line_index) << c.text;
    EXPECT_EQ(c.column, run.failure->column) << c.text;
  }
}

TEST(COMPILE, LinesPastTheLargestProgramFailAsTheyWouldAlone) {
  // 1,100 records of 64 bytes: past the largest program, whose bytes are no
  // longer written.
  std::string past;
  for (int i = 0; i < 1100; ++i) past += "REM " + std::string(56, 'x') + "\n";
  const std::string kTexts[] = {
      "PRINT 1E99",
      "PRINT 0E999",
      "PRINT 1E38",
      "PRINT 17E37",
      "PRINT 1.7E38",
      "PRINT 2E38",
      "PRINT 1e+38",
      "PRINT 9E-99",
      "PRINT 1E",
      "PRINT 1E+",
      "PRINT .5E1.5",
      "PRINT BIN 1E99",
      "PRINT BIN\nPRINT 1E99",
      "PRINT bin 1:PRINT 1e99",
      "PRINT \"abc",
      "REM \"",
      "PRINT \"a\";\"",
      "REM 1E99 \"x",
      "REM BIN\nPRINT 1E99",
      "PRINT 1" + std::string(38, '0'),
      "PRINT 2" + std::string(38, '0'),
  };
  for (const std::string& text : kTexts) {
    const Compiled alone = Compile(text);
    const Compiled after = Compile(past + text);
    if (alone.hex == "absent") {
      EXPECT_EQ("absent", after.hex) << text;
      // The same failure, at the same column 1,100 lines further on.
      LineError later = *alone.failure;
      later.line_index += 1100;
      EXPECT_EQ(later, after.failure) << text;
    } else {
      EXPECT_EQ("", after.output) << text;
      EXPECT_GT((after.hex.size() + 1) / 3, kMaxProgramBytes) << text;
    }
  }
}

// A name, a string or REM text far longer than a short body's room is
// written a piece at a time: its bytes, and the places of the tokens after
// it, are as for any token.
TEST(GETBLOCK, TokensLongerThanAPieceAreWrittenWhole) {
  using namespace std::string_literals;
  const std::string x(40000, 'x');
  const std::string one = "1\x0E\0\0\x01\0\0"s;
  const struct {
    std::string body;
    std::string bytes;
    std::string tokens;  // body offset @ column
  } kCases[] = {
      {"LET " + x + "=1", "\xF1" + x + "=" + one + "\r",
       "0@0 1@4 40001@40004 40002@40005 "},
      {"PRINT \"" + x + "\";1", "\xF5\"" + x + "\";" + one + "\r",
       "0@0 1@6 40003@40008 40004@40009 "},
      {"REM " + x, "\xEA" + x + "\r", "0@0 1@4 "},
      {"PRINT 1:REM  " + x, "\xF5" + one + ":\xEA " + x + "\r",
       "0@0 1@6 8@7 9@8 10@12 "},
  };
  for (const auto& c : kCases) {
    RunContext run;
    std::vector<TokenOrigin> tokens;
    const std::optional<std::string> bytes =
        GETBLOCK(run, c.body, 1, false, &tokens);
    ASSERT_TRUE(bytes) << c.tokens;
    EXPECT_TRUE(c.bytes == *bytes) << c.tokens;
    std::string shown;
    for (const TokenOrigin& t : tokens)
      shown +=
          std::to_string(t.body_offset) + "@" + std::to_string(t.column) + " ";
    EXPECT_EQ(c.tokens, shown);
  }
}

TEST(GETBLOCK, AFailureNamesTheColumnOfItsTokenInTheBody) {
  for (const char* body : {"PRINT \"x", "PRINT 1E99", "PRINT . 5E99"}) {
    RunContext run;
    EXPECT_FALSE(GETBLOCK(run, body, 7, false)) << body;
    ASSERT_TRUE(run.failure) << body;
    EXPECT_EQ(7, run.failure->line_index) << body;
    EXPECT_EQ(6u, run.failure->column) << body;
  }
}

TEST(GETBLOCK, DefFnPlaceholdersStayWithMemorySavingForms) {
  RunContext run;
  EXPECT_EQ("CE 66 28 78 0E 00 00 00 00 00 29 3D 78 2B BC A7 2B B0 22 32 22 0D",
            Hex(*GETBLOCK(run, "DEF FN f(x)=x+1+2", 1, true)));
}

TEST(GETBLOCK, ZeroIsWrittenAsNotPiOnlyWhereNothingTighterFollows) {
  RunContext run;
  // LET d=0-y: LET e=0
  EXPECT_EQ("F1 64 3D B0 22 30 22 2D 79 3A F1 65 3D C3 A7 0D",
            Hex(*GETBLOCK(run, "LET d=0-y: LET e=0", 1, true)));
}

TEST(COMPILE, BinFlagCrossesLines) {
  EXPECT_EQ(
      "00 0A 03 00 F5 C4 0D 00 14 14 00 F5 78 22 73 22 35 0E 00 00 00 00 00 "
      "35 0E 00 00 05 00 00 0D",
      Compile("PRINT BIN\r\nPRINT x\"s\"5 5").hex);
}

TEST(LineNumberBytes, WholeFractionalAndNonFinite) {
  static const struct {
    Number line;
    const char* hex;
  } kCases[] = {
      {Number::Whole(10), "00 0A"},
      {Number::Whole(65535), "FF FF"},
      {Number::Whole(70000), "11 70"},
      {Number::Whole(std::numeric_limits<std::int64_t>::max()), "FF FF"},
      {Number::Real(10.5), "00 0A"},
      {Number::Real(70000.0), "11 70"},
      {Number::Real(0x1p70), "00 00"},
      {Number::Real(0x1p64 + 0x1p12 * 3), "30 00"},
      // A fraction a hair below 512 takes the high byte of 512.
      {Number::Real(std::nextafter(512.0, 0.0)), "02 FF"},
      {Number::Real(511.5), "01 FF"},
      {Number::Real(std::numeric_limits<double>::infinity()), "00 00"},
      {Number::Real(std::numeric_limits<double>::quiet_NaN()), "00 00"},
  };
  for (const auto& c : kCases) {
    const std::array<char, 2> bytes = LineNumberBytes(c.line);
    EXPECT_EQ(c.hex, Hex(std::string(bytes.begin(), bytes.end())))
        << "line: "
        << (c.line.exact ? std::to_string(c.line.whole)
                         : std::to_string(c.line.real));
  }
}

TEST(COMPILE, AutomaticNumbersGoOnInDoublesPastTheLargestWhole) {
  EXPECT_EQ("FF FF 02 00 E2 0D 00 00 02 00 E2 0D 00 00 02 00 E2 0D",
            Compile("9223372036854775807 STOP\r\nSTOP\r\n"
                    "99999999999999999999999 STOP")
                .hex);
}

TEST(COMPILE, OriginsPointEachTokenBackIntoItsSourceLine) {
  RunContext run;
  std::vector<LineOrigin> origins;
  const std::string_view text = "\r\n  20 PRINT 1;\"a\"\n@x\nDEF FN f(x)=x";
  std::optional<std::string> program = COMPILE(run, text, false, &origins);
  ASSERT_TRUE(program);
  ASSERT_EQ(2u, origins.size());
  EXPECT_EQ(2, origins[0].line_index);
  EXPECT_EQ("  20 PRINT 1;\"a\"", origins[0].source_line);
  EXPECT_EQ(0u, origins[0].record_offset);
  std::string shown;
  for (const TokenOrigin& t : TokenOrigins(origins[0]))
    shown +=
        std::to_string(t.body_offset) + "@" + std::to_string(t.column) + " ";
  // PRINT, 1 and its hidden number, ";", the string.
  EXPECT_EQ("0@5 1@11 8@12 9@13 ", shown);
  EXPECT_EQ(4, origins[1].line_index);
  EXPECT_EQ(30, origins[1].number.whole);
  EXPECT_EQ(4u + 13u, origins[1].record_offset);
  shown.clear();
  for (const TokenOrigin& t : TokenOrigins(origins[1]))
    shown +=
        std::to_string(t.body_offset) + "@" + std::to_string(t.column) + " ";
  // The placeholder after x belongs to no token: ")" starts after it.
  EXPECT_EQ("0@0 1@7 2@8 3@9 10@10 11@11 12@12 ", shown);
}

TEST(COMPILE, OriginsOfALineReadInBaseTwoByTheLineBefore) {
  RunContext run;
  std::vector<LineOrigin> origins;
  // BIN ends line 10, so the sixty ones of line 20 are read in base 2; read
  // in base 10 no hidden number could hold them.
  const std::string text =
      "10 PRINT BIN\n20 PRINT " + std::string(60, '1') + "+1";
  ASSERT_TRUE(COMPILE(run, text, false, &origins));
  ASSERT_EQ(2u, origins.size());
  std::string shown;
  for (const TokenOrigin& t : TokenOrigins(origins[1]))
    shown +=
        std::to_string(t.body_offset) + "@" + std::to_string(t.column) + " ";
  EXPECT_EQ("0@3 1@9 67@69 68@70 ", shown);
}

// TokenAt sizes tokens without encoding them where it can: at each token's
// first and last byte it must give the token that the encoder's origins
// give, and SpacedBefore must see white space before exactly the tokens that
// have it. Over the examples, the corpus and lines that test the sizes: the
// DEF FN placeholders, keywords of symbols, words that are no keyword, joined
// numbers and operators, BIN, strings, REM text and a tab; each with and
// without the memory-saving forms.
TEST(COMPILE, TokenAtGivesTheEncodersTokens) {
  std::vector<std::string> sources = {
      "10 DEF FN f(x,y)=x*1E3+y: PRINT FN f(1,2)\n"
      "20 LET a=1: DEF FN g(a$)=a$+\"x,y)\": IF a<>1 OR a< >2 THEN STOP\n"
      "30 PRINT BIN 101; 1 000;. 5;1e-3;12345678901234567890,\"ab\"\n"
      "40 GO TO 10: REM  a REM, kept (1,2)\n"
      "50\tPRINT AT 1 ,2;a$( TO 3);ident9x;x$; NOT PI\n"
      "  def fn h()=1:deffn k(z)=z\nPRINT 0;0-1;3+0;1;\"\"\n"
      "DEF  FN m(p)=p\r\n60 PRINT 1 >= 2, 3 <=4"};
  const std::filesystem::path root(MORLA_SOURCE_DIR);
  for (const std::filesystem::path& dir :
       {root / "examples", root / ".." / "shared" / "corpus"}) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error))
      if (entry.path().extension() == ".bas")
        sources.push_back(test::ReadFile(entry.path()).value_or(""));
  }
  for (const std::string& source : sources) {
    for (bool optimise : {false, true}) {
      RunContext run;
      std::vector<LineOrigin> origins;
      if (!COMPILE(run, source, optimise, &origins)) continue;
      for (const LineOrigin& origin : origins) {
        const std::vector<TokenOrigin> tokens = TokenOrigins(origin);
        auto shown = [&](const std::optional<TokenOrigin>& t) {
          return t ? std::to_string(t->body_offset) + "@" +
                         std::to_string(t->column)
                   : std::string("none");
        };
        for (size_t k = 0; k < tokens.size(); ++k) {
          const TokenOrigin& token = tokens[k];
          const std::string expected = shown(token);
          const size_t last = k + 1 < tokens.size()
                                  ? tokens[k + 1].body_offset - 1
                                  : token.body_offset + 64;
          for (size_t at : {token.body_offset, last}) {
            const std::optional<TokenOrigin> found = TokenAt(origin, at);
            EXPECT_EQ(expected, shown(found))
                << origin.source_line << " at " << at << " /o " << optimise;
            EXPECT_TRUE(found && found->kind == token.kind);
          }
          const bool spaced =
              token.column > 0 && IsWhite(origin.source_line[token.column - 1]);
          EXPECT_EQ(spaced, SpacedBefore(origin, token.body_offset))
              << origin.source_line << " at " << token.body_offset;
          if (token.body_offset + 1 < last) {
            EXPECT_FALSE(SpacedBefore(origin, token.body_offset + 1));
          }
        }
        if (tokens.empty() || tokens.front().body_offset > 0) {
          EXPECT_FALSE(TokenAt(origin, 0)) << origin.source_line;
        }
      }
    }
  }
}

}  // namespace
}  // namespace morla
