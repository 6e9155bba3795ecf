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
  std::uint8_t token;
  std::string_view name;
  std::array<std::uint8_t, 7> params;  // ends at kEndOfParams
  Routine routine;
};

inline constexpr std::uint8_t kFirstStatement = 0xCE;  // DEF FN
inline constexpr std::uint8_t kTokenThen = 0xCB, kTokenTo = 0xCC,
                              kTokenStep = 0xCD, kTokenLine = 0xCA,
                              kTokenAt = 0xAC, kTokenTab = 0xAD,
                              kTokenData = 0xE4, kTokenScreen = 0xAA,
                              kTokenCode = 0xAF, kTokenRem = 0xEA,
                              kTokenDefFn = 0xCE, kTokenInk = 0xD9,
                              kTokenOver = 0xDE;

constexpr std::uint8_t E = kEndOfParams;
// In token order from 0xCE: the ROM's offset table indexes it the same way.
inline constexpr std::array<Statement, 50> kStatements = {{
    {0xCE, "DEF FN", {kRoutine, E}, Routine::kDefFn},
    {0xCF, "CAT", {kNoOperand, E}, Routine::kNone},
    {0xD0, "FORMAT", {kString, kNoOperand, E}, Routine::kNone},
    {0xD1, "MOVE", {kString, ',', kString, kNoOperand, E}, Routine::kNone},
    {0xD2, "ERASE", {kString, kNoOperand, E}, Routine::kNone},
    {0xD3, "OPEN #", {kNumber, ',', kString, kNoOperand, E}, Routine::kNone},
    {0xD4, "CLOSE #", {kNumber, kNoOperand, E}, Routine::kNone},
    {0xD5, "MERGE", {kTape, E}, Routine::kNone},
    {0xD6, "VERIFY", {kTape, E}, Routine::kNone},
    {0xD7, "BEEP", {kTwoNumbers, kNoOperand, E}, Routine::kNone},
    {0xD8, "CIRCLE", {kCoordinates, kRoutine, E}, Routine::kCircle},
    {0xD9, "INK", {kColour, E}, Routine::kNone},
    {0xDA, "PAPER", {kColour, E}, Routine::kNone},
    {0xDB, "FLASH", {kColour, E}, Routine::kNone},
    {0xDC, "BRIGHT", {kColour, E}, Routine::kNone},
    {0xDD, "INVERSE", {kColour, E}, Routine::kNone},
    {0xDE, "OVER", {kColour, E}, Routine::kNone},
    {0xDF, "OUT", {kTwoNumbers, kNoOperand, E}, Routine::kNone},
    {0xE0, "LPRINT", {kRoutine, E}, Routine::kPrint},
    {0xE1, "LLIST", {kRoutine, E}, Routine::kList},
    {0xE2, "STOP", {kNoOperand, E}, Routine::kNone},
    {0xE3, "READ", {kRoutine, E}, Routine::kRead},
    {0xE4, "DATA", {kRoutine, E}, Routine::kData},
    {0xE5, "RESTORE", {kOptionalNumber, E}, Routine::kNone},
    {0xE6, "NEW", {kNoOperand, E}, Routine::kNone},
    {0xE7, "BORDER", {kNumber, kNoOperand, E}, Routine::kNone},
    {0xE8, "CONTINUE", {kNoOperand, E}, Routine::kNone},
    {0xE9, "DIM", {kRoutine, E}, Routine::kDim},
    {0xEA, "REM", {kRoutine, E}, Routine::kRem},
    {0xEB,
     "FOR",
     {kLetter, '=', kNumber, kTokenTo, kNumber, kRoutine, E},
     Routine::kFor},
    {0xEC, "GO TO", {kNumber, kNoOperand, E}, Routine::kNone},
    {0xED, "GO SUB", {kNumber, kNoOperand, E}, Routine::kNone},
    {0xEE, "INPUT", {kRoutine, E}, Routine::kInput},
    {0xEF, "LOAD", {kTape, E}, Routine::kNone},
    {0xF0, "LIST", {kRoutine, E}, Routine::kList},
    {0xF1, "LET", {kVariable, '=', kValue, E}, Routine::kNone},
    {0xF2, "PAUSE", {kNumber, kNoOperand, E}, Routine::kNone},
    {0xF3, "NEXT", {kLetter, kNoOperand, E}, Routine::kNone},
    {0xF4, "POKE", {kTwoNumbers, kNoOperand, E}, Routine::kNone},
    {0xF5, "PRINT", {kRoutine, E}, Routine::kPrint},
    {0xF6, "PLOT", {kCoordinates, kNoOperand, E}, Routine::kNone},
    {0xF7, "RUN", {kOptionalNumber, E}, Routine::kNone},
    {0xF8, "SAVE", {kTape, E}, Routine::kNone},
    {0xF9, "RANDOMIZE", {kOptionalNumber, E}, Routine::kNone},
    {0xFA, "IF", {kNumber, kTokenThen, kRoutine, E}, Routine::kIf},
    {0xFB, "CLS", {kNoOperand, E}, Routine::kNone},
    {0xFC, "DRAW", {kCoordinates, kRoutine, E}, Routine::kDraw},
    {0xFD, "CLEAR", {kOptionalNumber, E}, Routine::kNone},
    {0xFE, "RETURN", {kNoOperand, E}, Routine::kNone},
    {0xFF, "COPY", {kNoOperand, E}, Routine::kNone},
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
  std::uint8_t token;
  std::string_view name;
  Form form;
  Type operand;
  Type result;
};

// In token order from 0xA5 (RND) to 0xC4 (BIN).
inline constexpr std::uint8_t kFirstFunction = 0xA5;
inline constexpr std::array<Function, 32> kFunctions = {{
    {0xA5, "RND", Form::kValue, Type::kNone, Type::kNumber},
    {0xA6, "INKEY$", Form::kInkey, Type::kNone, Type::kString},
    {0xA7, "PI", Form::kValue, Type::kNone, Type::kNumber},
    {0xA8, "FN", Form::kFn, Type::kAny, Type::kAny},
    {0xA9, "POINT", Form::kCoords, Type::kNumber, Type::kNumber},
    {0xAA, "SCREEN$", Form::kCoords, Type::kNumber, Type::kString},
    {0xAB, "ATTR", Form::kCoords, Type::kNumber, Type::kNumber},
    {0xAC, "AT", Form::kNotOperand, Type::kNone, Type::kNone},
    {0xAD, "TAB", Form::kNotOperand, Type::kNone, Type::kNone},
    {0xAE, "VAL$", Form::kPrefix, Type::kString, Type::kString},
    {0xAF, "CODE", Form::kPrefix, Type::kString, Type::kNumber},
    {0xB0, "VAL", Form::kPrefix, Type::kString, Type::kNumber},
    {0xB1, "LEN", Form::kPrefix, Type::kString, Type::kNumber},
    {0xB2, "SIN", Form::kPrefix, Type::kNumber, Type::kNumber},
    {0xB3, "COS", Form::kPrefix, Type::kNumber, Type::kNumber},
    {0xB4, "TAN", Form::kPrefix, Type::kNumber, Type::kNumber},
    {0xB5, "ASN", Form::kPrefix, Type::kNumber, Type::kNumber},
    {0xB6, "ACS", Form::kPrefix, Type::kNumber, Type::kNumber},
    {0xB7, "ATN", Form::kPrefix, Type::kNumber, Type::kNumber},
    {0xB8, "LN", Form::kPrefix, Type::kNumber, Type::kNumber},
    {0xB9, "EXP", Form::kPrefix, Type::kNumber, Type::kNumber},
    {0xBA, "INT", Form::kPrefix, Type::kNumber, Type::kNumber},
    {0xBB, "SQR", Form::kPrefix, Type::kNumber, Type::kNumber},
    {0xBC, "SGN", Form::kPrefix, Type::kNumber, Type::kNumber},
    {0xBD, "ABS", Form::kPrefix, Type::kNumber, Type::kNumber},
    {0xBE, "PEEK", Form::kPrefix, Type::kNumber, Type::kNumber},
    {0xBF, "IN", Form::kPrefix, Type::kNumber, Type::kNumber},
    // USR takes a number (an address) or a string (a graphic's letter).
    {0xC0, "USR", Form::kPrefix, Type::kAny, Type::kNumber},
    {0xC1, "STR$", Form::kPrefix, Type::kNumber, Type::kString},
    {0xC2, "CHR$", Form::kPrefix, Type::kNumber, Type::kString},
    {0xC3, "NOT", Form::kPrefix, Type::kNumber, Type::kNumber},
    {0xC4, "BIN", Form::kNumberForm, Type::kNone, Type::kNumber},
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
    {0xC5, "OR", 2, false},
    {0xC6, "AND", 3, true},
    {0xC7, "<=", 5, true},
    {0xC8, ">=", 5, true},
    {0xC9, "<>", 5, true},
    {'>', ">", 5, true},
    {'<', "<", 5, true},
    {'=', "=", 5, true},
}};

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
