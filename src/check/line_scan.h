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

// The lines the check has accepted with nothing for the text scan, kept by
// their shape: the body with every hidden number left out, every run of
// digits put as one byte saying whether it is a BIN's digits up to 0xFFFF
// and whether it is below 64 (all the check asks of a number's digits: BIN
// and an exponent read their value, everything else only that they are
// digits), every string put as one byte, and the text of a REM cut off
// (when it has no UTF-8 character). Two lines of one shape take the same
// path through the check. A line whose shape the check may read otherwise
// (a control byte, a hidden number where the check would read it, odd
// bytes in a string) has none.
class AcceptedShapes {
 public:
  AcceptedShapes();
  ~AcceptedShapes();
  // Takes the shape of the body of `size` bytes at `line`, as
  // RomCursor::Copy leaves it (with a 0x0D after it); false when it has
  // none.
  bool Take(const std::uint8_t* line, size_t size);
  // Whether the shape taken is one accepted before.
  bool Known();
  // Keeps the shape taken as accepted.
  void Add();
  // False once lines have shown too few shapes in common to pay for this.
  bool worth() const { return worth_; }

 private:
  struct Slot {
    std::uint64_t hash = 0;
    std::uint32_t at = 0, size = 0;  // in keys_; size 0: empty
  };
  std::uint64_t Hash() const;
  Slot* Find();

  std::string key_;  // the shape taken, then room to read whole words
  size_t key_size_ = 0;
  std::uint64_t hash_ = 0;
  std::string keys_;  // every shape kept, one after another
  std::vector<Slot> slots_;
  size_t kept_ = 0, asked_ = 0, found_ = 0;
  bool worth_ = true;
};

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
  AcceptedShapes shapes_;
  bool text_to_scan_ = true;
};

}  // namespace morla

#endif  // MORLA_CHECK_LINE_SCAN_H_
