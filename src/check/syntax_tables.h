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
  std::uint8_t token;                  // its text is the keyword table's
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
                              kTokenOver = 0xDE, kTokenBin = 0xC4;

constexpr std::uint8_t E = kEndOfParams;
// In token order from 0xCE: the ROM's offset table indexes it the same way.
inline constexpr std::array<Statement, 50> kStatements = {{
    {0xCE, {kRoutine, E}, Routine::kDefFn},                          // DEF FN
    {0xCF, {kNoOperand, E}, Routine::kNone},                         // CAT
    {0xD0, {kString, kNoOperand, E}, Routine::kNone},                // FORMAT
    {0xD1, {kString, ',', kString, kNoOperand, E}, Routine::kNone},  // MOVE
    {0xD2, {kString, kNoOperand, E}, Routine::kNone},                // ERASE
    {0xD3, {kNumber, ',', kString, kNoOperand, E}, Routine::kNone},  // OPEN #
    {0xD4, {kNumber, kNoOperand, E}, Routine::kNone},                // CLOSE #
    {0xD5, {kTape, E}, Routine::kNone},                              // MERGE
    {0xD6, {kTape, E}, Routine::kNone},                              // VERIFY
    {0xD7, {kTwoNumbers, kNoOperand, E}, Routine::kNone},            // BEEP
    {0xD8, {kCoordinates, kRoutine, E}, Routine::kCircle},           // CIRCLE
    {0xD9, {kColour, E}, Routine::kNone},                            // INK
    {0xDA, {kColour, E}, Routine::kNone},                            // PAPER
    {0xDB, {kColour, E}, Routine::kNone},                            // FLASH
    {0xDC, {kColour, E}, Routine::kNone},                            // BRIGHT
    {0xDD, {kColour, E}, Routine::kNone},                            // INVERSE
    {0xDE, {kColour, E}, Routine::kNone},                            // OVER
    {0xDF, {kTwoNumbers, kNoOperand, E}, Routine::kNone},            // OUT
    {0xE0, {kRoutine, E}, Routine::kPrint},                          // LPRINT
    {0xE1, {kRoutine, E}, Routine::kList},                           // LLIST
    {0xE2, {kNoOperand, E}, Routine::kNone},                         // STOP
    {0xE3, {kRoutine, E}, Routine::kRead},                           // READ
    {0xE4, {kRoutine, E}, Routine::kData},                           // DATA
    {0xE5, {kOptionalNumber, E}, Routine::kNone},                    // RESTORE
    {0xE6, {kNoOperand, E}, Routine::kNone},                         // NEW
    {0xE7, {kNumber, kNoOperand, E}, Routine::kNone},                // BORDER
    {0xE8, {kNoOperand, E}, Routine::kNone},                         // CONTINUE
    {0xE9, {kRoutine, E}, Routine::kDim},                            // DIM
    {0xEA, {kRoutine, E}, Routine::kRem},                            // REM
    // FOR
    {0xEB,
     {kLetter, '=', kNumber, kTokenTo, kNumber, kRoutine, E},
     Routine::kFor},
    {0xEC, {kNumber, kNoOperand, E}, Routine::kNone},          // GO TO
    {0xED, {kNumber, kNoOperand, E}, Routine::kNone},          // GO SUB
    {0xEE, {kRoutine, E}, Routine::kInput},                    // INPUT
    {0xEF, {kTape, E}, Routine::kNone},                        // LOAD
    {0xF0, {kRoutine, E}, Routine::kList},                     // LIST
    {0xF1, {kVariable, '=', kValue, E}, Routine::kNone},       // LET
    {0xF2, {kNumber, kNoOperand, E}, Routine::kNone},          // PAUSE
    {0xF3, {kLetter, kNoOperand, E}, Routine::kNone},          // NEXT
    {0xF4, {kTwoNumbers, kNoOperand, E}, Routine::kNone},      // POKE
    {0xF5, {kRoutine, E}, Routine::kPrint},                    // PRINT
    {0xF6, {kCoordinates, kNoOperand, E}, Routine::kNone},     // PLOT
    {0xF7, {kOptionalNumber, E}, Routine::kNone},              // RUN
    {0xF8, {kTape, E}, Routine::kNone},                        // SAVE
    {0xF9, {kOptionalNumber, E}, Routine::kNone},              // RANDOMIZE
    {0xFA, {kNumber, kTokenThen, kRoutine, E}, Routine::kIf},  // IF
    {0xFB, {kNoOperand, E}, Routine::kNone},                   // CLS
    {0xFC, {kCoordinates, kRoutine, E}, Routine::kDraw},       // DRAW
    {0xFD, {kOptionalNumber, E}, Routine::kNone},              // CLEAR
    {0xFE, {kNoOperand, E}, Routine::kNone},                   // RETURN
    {0xFF, {kNoOperand, E}, Routine::kNone},                   // COPY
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

// In token order from 0xA5 (RND) to 0xC4 (BIN).
inline constexpr std::uint8_t kFirstFunction = 0xA5;
inline constexpr std::array<Function, 32> kFunctions = {{
    {0xA5, Form::kValue, Type::kNone, Type::kNumber},     // RND
    {0xA6, Form::kInkey, Type::kNone, Type::kString},     // INKEY$
    {0xA7, Form::kValue, Type::kNone, Type::kNumber},     // PI
    {0xA8, Form::kFn, Type::kAny, Type::kAny},            // FN
    {0xA9, Form::kCoords, Type::kNumber, Type::kNumber},  // POINT
    {0xAA, Form::kCoords, Type::kNumber, Type::kString},  // SCREEN$
    {0xAB, Form::kCoords, Type::kNumber, Type::kNumber},  // ATTR
    {0xAC, Form::kNotOperand, Type::kNone, Type::kNone},  // AT
    {0xAD, Form::kNotOperand, Type::kNone, Type::kNone},  // TAB
    {0xAE, Form::kPrefix, Type::kString, Type::kString},  // VAL$
    {0xAF, Form::kPrefix, Type::kString, Type::kNumber},  // CODE
    {0xB0, Form::kPrefix, Type::kString, Type::kNumber},  // VAL
    {0xB1, Form::kPrefix, Type::kString, Type::kNumber},  // LEN
    {0xB2, Form::kPrefix, Type::kNumber, Type::kNumber},  // SIN
    {0xB3, Form::kPrefix, Type::kNumber, Type::kNumber},  // COS
    {0xB4, Form::kPrefix, Type::kNumber, Type::kNumber},  // TAN
    {0xB5, Form::kPrefix, Type::kNumber, Type::kNumber},  // ASN
    {0xB6, Form::kPrefix, Type::kNumber, Type::kNumber},  // ACS
    {0xB7, Form::kPrefix, Type::kNumber, Type::kNumber},  // ATN
    {0xB8, Form::kPrefix, Type::kNumber, Type::kNumber},  // LN
    {0xB9, Form::kPrefix, Type::kNumber, Type::kNumber},  // EXP
    {0xBA, Form::kPrefix, Type::kNumber, Type::kNumber},  // INT
    {0xBB, Form::kPrefix, Type::kNumber, Type::kNumber},  // SQR
    {0xBC, Form::kPrefix, Type::kNumber, Type::kNumber},  // SGN
    {0xBD, Form::kPrefix, Type::kNumber, Type::kNumber},  // ABS
    {0xBE, Form::kPrefix, Type::kNumber, Type::kNumber},  // PEEK
    {0xBF, Form::kPrefix, Type::kNumber, Type::kNumber},  // IN
    // USR takes a number (an address) or a string (a graphic's letter).
    {0xC0, Form::kPrefix, Type::kAny, Type::kNumber},       // USR
    {0xC1, Form::kPrefix, Type::kNumber, Type::kString},    // STR$
    {0xC2, Form::kPrefix, Type::kNumber, Type::kString},    // CHR$
    {0xC3, Form::kPrefix, Type::kNumber, Type::kNumber},    // NOT
    {0xC4, Form::kNumberForm, Type::kNone, Type::kNumber},  // BIN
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
