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
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// LINESCAN for one body after another, keeping its room from line to line.
class LineChecker {
 public:
  LineChecker();
  ~LineChecker();
  // nullopt when the ROM accepts `body`; otherwise the marker's offset in
  // `body`, and `text` says what is wrong.
  std::optional<size_t> Check(std::string_view body, std::string& text);
  // False when the ROM accepted the last line without passing over any
  // control byte but spaces, no byte from 0x80 up stands in its strings or
  // REM, no hidden number inside a string and no DEF FN after its first
  // statement: then no "@" stands outside strings and REM either, and a look
  // at the line's text would find nothing to report.
  bool text_to_scan() const { return text_to_scan_; }

 private:
  std::string room_;
  std::vector<ScanOp> ops_;
  bool text_to_scan_ = true;
};

}  // namespace morla

#endif  // MORLA_CHECK_LINE_SCAN_H_
