// The 48K ROM's syntax tables, as the line check reads them: each statement
// keyword with its parameter list (operand classes and required separators,
// as the ROM's parameter table gives them), each expression keyword with its
// form and the types it takes and gives, and the binary operators with their
// priorities. Plain data; the scanner in line_scan.cc walks it.
#ifndef MORLA_CHECK_SYNTAX_TABLES_H_
#define MORLA_CHECK_SYNTAX_TABLES_H_

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "tokeniser/keyword_table.h"

namespace morla::syntax {

// Operand classes of the parameter table; bytes from 0x20 up are separators
// that must stand there.
enum Class : std::uint8_t {
  kNoOperand = 0x00,       // the statement ends here
  kVariable = 0x01,        // a variable to assign to
  kValue = 0x02,           // an expression of the variable's type, then end
  kOptionalNumber = 0x03,  // a numeric expression or nothing, then end
  kLetter = 0x04,          // a single-letter numeric variable (FOR, NEXT)
  kRoutine = 0x05,         // the statement's own routine checks the rest
  kNumber = 0x06,          // a numeric expression
  kColour = 0x07,          // INK ... OVER as statements: a number, then end
  kTwoNumbers = 0x08,      // two numeric expressions with ","
  kCoordinates = 0x09,     // colour items, then two numeric expressions
  kString = 0x0A,          // a string expression
  kTape = 0x0B,            // SAVE, LOAD, VERIFY, MERGE and their forms
};

// What the statement's routine (class kRoutine) checks.
enum class Routine : std::uint8_t {
  kNone,
  kPrint,   // a print list
  kInput,   // an input list
  kList,    // optional #stream, optional number
  kRead,    // variables separated by ","
  kData,    // expressions separated by ","
  kDim,     // an array name and its sizes
  kRem,     // the rest of the line is text
  kIf,      // a statement follows THEN
  kFor,     // optional STEP and a number
  kDraw,    // optional third number
  kCircle,  // a third number
  kDefFn,   // letter, "$", parameters, "=", expression
};

inline constexpr std::uint8_t kEndOfParams = 0xFF;

struct Statement {
  std::uint8_t token;                  // its text is the keyword table's
  std::array<std::uint8_t, 7> params;  // ends at kEndOfParams
  Routine routine;
};

inline constexpr std::uint8_t kFirstStatement = KeywordByte("DEF FN");
inline constexpr std::uint8_t kTokenThen = KeywordByte("THEN"),
                              kTokenTo = KeywordByte("TO"),
                              kTokenStep = KeywordByte("STEP"),
                              kTokenLine = KeywordByte("LINE"),
                              kTokenAt = KeywordByte("AT"),
                              kTokenTab = KeywordByte("TAB"),
                              kTokenData = KeywordByte("DATA"),
                              kTokenScreen = KeywordByte("SCREEN$"),
                              kTokenCode = KeywordByte("CODE"),
                              kTokenRem = KeywordByte("REM"),
                              kTokenDefFn = KeywordByte("DEF FN"),
                              kTokenInk = KeywordByte("INK"),
                              kTokenOver = KeywordByte("OVER"),
                              kTokenBin = KeywordByte("BIN"),
                              kTokenSave = KeywordByte("SAVE"),
                              kTokenMerge = KeywordByte("MERGE"),
                              kTokenNot = KeywordByte("NOT"),
                              kTokenInkey = KeywordByte("INKEY$"),
                              kTokenAnd = KeywordByte("AND");

constexpr std::uint8_t E = kEndOfParams;
// In token order from DEF FN: the ROM's offset table indexes it the same way.
inline constexpr std::array<Statement, 50> kStatements = {{
    {KeywordByte("DEF FN"), {kRoutine, E}, Routine::kDefFn},
    {KeywordByte("CAT"), {kNoOperand, E}, Routine::kNone},
    {KeywordByte("FORMAT"), {kString, kNoOperand, E}, Routine::kNone},
    {KeywordByte("MOVE"),
     {kString, ',', kString, kNoOperand, E},
     Routine::kNone},
    {KeywordByte("ERASE"), {kString, kNoOperand, E}, Routine::kNone},
    {KeywordByte("OPEN #"),
     {kNumber, ',', kString, kNoOperand, E},
     Routine::kNone},
    {KeywordByte("CLOSE #"), {kNumber, kNoOperand, E}, Routine::kNone},
    {KeywordByte("MERGE"), {kTape, E}, Routine::kNone},
    {KeywordByte("VERIFY"), {kTape, E}, Routine::kNone},
    {KeywordByte("BEEP"), {kTwoNumbers, kNoOperand, E}, Routine::kNone},
    {KeywordByte("CIRCLE"), {kCoordinates, kRoutine, E}, Routine::kCircle},
    {KeywordByte("INK"), {kColour, E}, Routine::kNone},
    {KeywordByte("PAPER"), {kColour, E}, Routine::kNone},
    {KeywordByte("FLASH"), {kColour, E}, Routine::kNone},
    {KeywordByte("BRIGHT"), {kColour, E}, Routine::kNone},
    {KeywordByte("INVERSE"), {kColour, E}, Routine::kNone},
    {KeywordByte("OVER"), {kColour, E}, Routine::kNone},
    {KeywordByte("OUT"), {kTwoNumbers, kNoOperand, E}, Routine::kNone},
    {KeywordByte("LPRINT"), {kRoutine, E}, Routine::kPrint},
    {KeywordByte("LLIST"), {kRoutine, E}, Routine::kList},
    {KeywordByte("STOP"), {kNoOperand, E}, Routine::kNone},
    {KeywordByte("READ"), {kRoutine, E}, Routine::kRead},
    {KeywordByte("DATA"), {kRoutine, E}, Routine::kData},
    {KeywordByte("RESTORE"), {kOptionalNumber, E}, Routine::kNone},
    {KeywordByte("NEW"), {kNoOperand, E}, Routine::kNone},
    {KeywordByte("BORDER"), {kNumber, kNoOperand, E}, Routine::kNone},
    {KeywordByte("CONTINUE"), {kNoOperand, E}, Routine::kNone},
    {KeywordByte("DIM"), {kRoutine, E}, Routine::kDim},
    {KeywordByte("REM"), {kRoutine, E}, Routine::kRem},
    {KeywordByte("FOR"),
     {kLetter, '=', kNumber, kTokenTo, kNumber, kRoutine, E},
     Routine::kFor},
    {KeywordByte("GO TO"), {kNumber, kNoOperand, E}, Routine::kNone},
    {KeywordByte("GO SUB"), {kNumber, kNoOperand, E}, Routine::kNone},
    {KeywordByte("INPUT"), {kRoutine, E}, Routine::kInput},
    {KeywordByte("LOAD"), {kTape, E}, Routine::kNone},
    {KeywordByte("LIST"), {kRoutine, E}, Routine::kList},
    {KeywordByte("LET"), {kVariable, '=', kValue, E}, Routine::kNone},
    {KeywordByte("PAUSE"), {kNumber, kNoOperand, E}, Routine::kNone},
    {KeywordByte("NEXT"), {kLetter, kNoOperand, E}, Routine::kNone},
    {KeywordByte("POKE"), {kTwoNumbers, kNoOperand, E}, Routine::kNone},
    {KeywordByte("PRINT"), {kRoutine, E}, Routine::kPrint},
    {KeywordByte("PLOT"), {kCoordinates, kNoOperand, E}, Routine::kNone},
    {KeywordByte("RUN"), {kOptionalNumber, E}, Routine::kNone},
    {KeywordByte("SAVE"), {kTape, E}, Routine::kNone},
    {KeywordByte("RANDOMIZE"), {kOptionalNumber, E}, Routine::kNone},
    {KeywordByte("IF"), {kNumber, kTokenThen, kRoutine, E}, Routine::kIf},
    {KeywordByte("CLS"), {kNoOperand, E}, Routine::kNone},
    {KeywordByte("DRAW"), {kCoordinates, kRoutine, E}, Routine::kDraw},
    {KeywordByte("CLEAR"), {kOptionalNumber, E}, Routine::kNone},
    {KeywordByte("RETURN"), {kNoOperand, E}, Routine::kNone},
    {KeywordByte("COPY"), {kNoOperand, E}, Routine::kNone},
}};

// How an expression keyword is read where an operand may stand.
enum class Form : std::uint8_t {
  kNotOperand,  // AT, TAB and the operator keywords: not here
  kValue,       // RND, PI: a number on its own
  kInkey,       // INKEY$, or INKEY$ #stream
  kFn,          // FN letter [$] ( arguments )
  kCoords,      // POINT, SCREEN$, ATTR: ( number , number )
  kPrefix,      // a function of the operand that follows
  kNumberForm,  // BIN digits
};

enum class Type : std::uint8_t { kNone, kNumber, kString, kAny };

struct Function {
  std::uint8_t token;  // its text is the keyword table's
  Form form;
  Type operand;
  Type result;
};

// In token order from RND to BIN.
inline constexpr std::uint8_t kFirstFunction = KeywordByte("RND");
inline constexpr std::array<Function, 32> kFunctions = {{
    {KeywordByte("RND"), Form::kValue, Type::kNone, Type::kNumber},
    {KeywordByte("INKEY$"), Form::kInkey, Type::kNone, Type::kString},
    {KeywordByte("PI"), Form::kValue, Type::kNone, Type::kNumber},
    {KeywordByte("FN"), Form::kFn, Type::kAny, Type::kAny},
    {KeywordByte("POINT"), Form::kCoords, Type::kNumber, Type::kNumber},
    {KeywordByte("SCREEN$"), Form::kCoords, Type::kNumber, Type::kString},
    {KeywordByte("ATTR"), Form::kCoords, Type::kNumber, Type::kNumber},
    {KeywordByte("AT"), Form::kNotOperand, Type::kNone, Type::kNone},
    {KeywordByte("TAB"), Form::kNotOperand, Type::kNone, Type::kNone},
    {KeywordByte("VAL$"), Form::kPrefix, Type::kString, Type::kString},
    {KeywordByte("CODE"), Form::kPrefix, Type::kString, Type::kNumber},
    {KeywordByte("VAL"), Form::kPrefix, Type::kString, Type::kNumber},
    {KeywordByte("LEN"), Form::kPrefix, Type::kString, Type::kNumber},
    {KeywordByte("SIN"), Form::kPrefix, Type::kNumber, Type::kNumber},
    {KeywordByte("COS"), Form::kPrefix, Type::kNumber, Type::kNumber},
    {KeywordByte("TAN"), Form::kPrefix, Type::kNumber, Type::kNumber},
    {KeywordByte("ASN"), Form::kPrefix, Type::kNumber, Type::kNumber},
    {KeywordByte("ACS"), Form::kPrefix, Type::kNumber, Type::kNumber},
    {KeywordByte("ATN"), Form::kPrefix, Type::kNumber, Type::kNumber},
    {KeywordByte("LN"), Form::kPrefix, Type::kNumber, Type::kNumber},
    {KeywordByte("EXP"), Form::kPrefix, Type::kNumber, Type::kNumber},
    {KeywordByte("INT"), Form::kPrefix, Type::kNumber, Type::kNumber},
    {KeywordByte("SQR"), Form::kPrefix, Type::kNumber, Type::kNumber},
    {KeywordByte("SGN"), Form::kPrefix, Type::kNumber, Type::kNumber},
    {KeywordByte("ABS"), Form::kPrefix, Type::kNumber, Type::kNumber},
    {KeywordByte("PEEK"), Form::kPrefix, Type::kNumber, Type::kNumber},
    {KeywordByte("IN"), Form::kPrefix, Type::kNumber, Type::kNumber},
    // USR takes a number (an address) or a string (a graphic's letter).
    {KeywordByte("USR"), Form::kPrefix, Type::kAny, Type::kNumber},
    {KeywordByte("STR$"), Form::kPrefix, Type::kNumber, Type::kString},
    {KeywordByte("CHR$"), Form::kPrefix, Type::kNumber, Type::kString},
    {KeywordByte("NOT"), Form::kPrefix, Type::kNumber, Type::kNumber},
    {KeywordByte("BIN"), Form::kNumberForm, Type::kNone, Type::kNumber},
}};

// Priorities of the operation stack: a higher one binds tighter.
inline constexpr std::uint8_t kPriorityFunction = 16, kPriorityNegate = 9,
                              kPriorityNot = 4;

struct Operator {
  std::uint8_t byte;  // the character or token in the line
  std::string_view name;
  std::uint8_t priority;
  bool strings;  // also defined for a string on its left
};

inline constexpr std::array<Operator, 13> kOperators = {{
    {'+', "+", 6, true},
    {'-', "-", 6, false},
    {'*', "*", 8, false},
    {'/', "/", 8, false},
    {'^', "^", 10, false},
    {KeywordByte("OR"), "OR", 2, false},
    {KeywordByte("AND"), "AND", 3, true},
    {KeywordByte("<="), "<=", 5, true},
    {KeywordByte(">="), ">=", 5, true},
    {KeywordByte("<>"), "<>", 5, true},
    {'>', ">", 5, true},
    {'<', "<", 5, true},
    {'=', "=", 5, true},
}};

// Row i of a table holds the keyword `first` + i, as the look-ups below
// take it.
template <typename Row, size_t n>
constexpr bool InTokenOrder(const std::array<Row, n>& rows,
                            std::uint8_t first) {
  for (size_t i = 0; i < n; ++i) {
    if (rows[i].token != first + i) return false;
  }
  return true;
}
static_assert(InTokenOrder(kStatements, kFirstStatement));
static_assert(kFirstStatement + kStatements.size() == 0x100);
static_assert(InTokenOrder(kFunctions, kFirstFunction));
static_assert(kFunctions.back().token == kTokenBin);

constexpr const Statement* FindStatement(std::uint8_t token) {
  return token >= kFirstStatement ? &kStatements[token - kFirstStatement]
                                  : nullptr;
}

constexpr const Function* FindFunction(std::uint8_t token) {
  return token >= kFirstFunction && token < kFirstFunction + kFunctions.size()
             ? &kFunctions[token - kFirstFunction]
             : nullptr;
}

// For each byte, 1 + the index of its operator in kOperators, or 0.
inline constexpr std::array<std::uint8_t, 256> kOperatorAt = [] {
  std::array<std::uint8_t, 256> at{};
  for (size_t i = 0; i < kOperators.size(); ++i)
    at[kOperators[i].byte] = static_cast<std::uint8_t>(i + 1);
  return at;
}();

constexpr const Operator* FindOperator(std::uint8_t byte) {
  return kOperatorAt[byte] != 0 ? &kOperators[kOperatorAt[byte] - 1] : nullptr;
}

}  // namespace morla::syntax

#endif  // MORLA_CHECK_SYNTAX_TABLES_H_
