// The 48K ROM's check of one line as it is entered (LINE-SCAN in syntax
// mode, with SCANNING for expressions). The ROM first removes every hidden
// number (0x0E and the 5 bytes after it, REMOVE-FP), then checks statement
// after statement and stops at the first fault, leaving its marker where
// CH_ADD stood. LINESCAN does the same on a stored line body: each step
// over it passes over the hidden numbers as REMOVE-FP would have removed
// them (see RomCursor in scanning.h), so a fault's position is an offset in
// the body.
#ifndef MORLA_CHECK_LINE_SCAN_H_
#define MORLA_CHECK_LINE_SCAN_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "format/line_record.h"

namespace morla {

// The body as the ROM checks it: hidden numbers removed, cut after its
// first 0x0D (one is added if there is none).
std::string REMOVEFP(std::string_view body);

// A line the ROM refuses.
struct RomFault {
  char report;         // the report code: 'C' Nonsense in BASIC, '6' Number
                       // too big
  size_t rom_offset;   // the marker, counted in REMOVEFP's bytes
  size_t body_offset;  // the same byte in the stored body; past its end,
                       // or on an added 0x0D, the body's size
  std::string text;    // what is wrong, in the Spectrum's terms
};

// nullopt when the ROM accepts the stored `body`.
std::optional<RomFault> LINESCAN(std::string_view body);

struct ScanOp;
struct Nest;

// The lines the check has accepted with nothing for the text scan, kept by
// their shape: the body up to its first 0x0D with every hidden number left
// out, every run of digits put as one byte, every string as one byte, and
// the text of a REM cut off. Two lines of one shape take the same path
// through the check: it asks of digits only that they are digits, except
// where BIN or an exponent reads their value (there a run has a shape only
// when the value passes), and of a string's bytes only that they are none
// of 0x0D, the quote, a hidden number or one the text scan looks at. A line
// the check may read otherwise (a control byte, a hidden number that it
// reads as a byte or inside a string, a UTF-8 character in a REM, digits
// after a run and spaces) has no shape.
class AcceptedShapes {
 public:
  AcceptedShapes();
  ~AcceptedShapes();
  // Whether the body at `line` has the shape of one kept. The body is read
  // up to its first 0x0D, which stands at `size` or before.
  bool Known(const std::uint8_t* line, size_t size);
  // Keeps the shape of the body, if it has one, as accepted.
  void Add(const std::uint8_t* line, size_t size);
  // False once lines have shown too few shapes in common to pay for this.
  bool worth() const { return worth_; }

 private:
  // The shapes kept form a tree of states, each a row of next_ with an
  // entry for each byte: the row of the state after it (plus one), 0 where
  // no shape goes on, or a code for a byte read otherwise (a hidden number,
  // a run of digits that BIN or an exponent reads, a string, a REM, the
  // line's end). A run of digits read as digits goes to one state, which
  // leads to itself on digits. What reads a run of digits after a state
  // follows from the shape's bytes before it, and the state after a string
  // or a run that BIN or an exponent reads stands in the entry of its first
  // byte.
  // A state for the first `prefix` bytes of key_; its row.
  std::uint32_t NewState(size_t prefix);

  std::string key_;
  struct Free {
    void operator()(std::uint32_t* p) const;
  };
  std::unique_ptr<std::uint32_t[], Free> next_;  // room for kMaxStates rows
  size_t rows_ = 0;                              // in use
  // The lines asked about, and those not found: a line found costs no more
  // than its count.
  size_t asked_ = 0, missed_ = 0;
  bool worth_ = true;
  // Known's answer for a line not found; decides worth.
  bool Missed();
};

// LINESCAN for one body after another, keeping its room from line to line.
class LineChecker {
 public:
  LineChecker();
  ~LineChecker();
  // nullopt when the ROM accepts `body`; otherwise the marker's offset in
  // `body`, and `text` says what is wrong.
  std::optional<size_t> Check(std::string_view body, std::string& text) {
    // Most bodies end in their 0x0D and have a shape accepted before.
    if (shapes_.worth() && !body.empty() &&
        static_cast<std::uint8_t>(body.back()) == kEnter &&
        shapes_.Known(reinterpret_cast<const std::uint8_t*>(body.data()),
                      body.size() - 1)) {
      text_to_scan_ = false;
      return std::nullopt;
    }
    return CheckFurther(body, text);
  }
  // False when the ROM accepted the last line without passing over any
  // control byte but spaces, no byte from 0x80 up stands in its strings or
  // REM, no hidden number inside a string and no DEF FN after its first
  // statement: then no "@" stands outside strings and REM either, and a look
  // at the line's text would find nothing to report.
  bool text_to_scan() const { return text_to_scan_; }

 private:
  // Check for a body not found by its shape yet.
  std::optional<size_t> CheckFurther(std::string_view body, std::string& text);
  // The ROM's check in full.
  std::optional<size_t> Walk(std::string_view body, std::string& text);

  std::string room_;
  std::vector<ScanOp> ops_;
  std::vector<Nest> nests_;
  AcceptedShapes shapes_;
  bool text_to_scan_ = true;
};

}  // namespace morla

#endif  // MORLA_CHECK_LINE_SCAN_H_
