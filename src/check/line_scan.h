// The 48K ROM's check of one line as it is entered (LINE-SCAN in syntax
// mode, with SCANNING for expressions). The ROM first removes every hidden
// number (0x0E and the 5 bytes after it, REMOVE-FP), then checks statement
// after statement and stops at the first fault, leaving its marker where
// CH_ADD stood. LINESCAN does the same on a stored line body.
#ifndef MORLA_CHECK_LINE_SCAN_H_
#define MORLA_CHECK_LINE_SCAN_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morla {

// A body as the ROM checks it: hidden numbers removed, cut after its first
// 0x0D (one is added if there is none).
struct RomLine {
  std::string bytes;
  std::vector<size_t> removed;  // before which byte each number was removed
  bool enter_added = false;     // the last 0x0D is not the body's

  // The stored offset of a position in `bytes`; past the end, or on an
  // added 0x0D, the body's end.
  size_t StoredOffset(size_t rom_offset, size_t body_size) const;
};

RomLine REMOVEFP(std::string_view body);
// The same into `line`, whose room is kept.
void REMOVEFP(std::string_view body, RomLine& line);

// A line the ROM refuses.
struct RomFault {
  char report;        // the report code: 'C' Nonsense in BASIC, '6' Number
                      // too big
  size_t rom_offset;  // the marker, counted in RomLine::bytes
  std::string text;   // what is wrong, in the Spectrum's terms
};

// nullopt when the ROM accepts the line.
std::optional<RomFault> LINESCAN(const RomLine& line);

struct ScanOp;

// REMOVEFP and LINESCAN for one body after another, keeping their room from
// line to line.
class LineChecker {
 public:
  LineChecker();
  ~LineChecker();
  // nullopt when the ROM accepts `body`; otherwise the marker's offset in
  // `body`, and `text` says what is wrong.
  std::optional<size_t> Check(std::string_view body, std::string& text);

 private:
  RomLine line_;
  std::vector<ScanOp> ops_;
};

}  // namespace morla

#endif  // MORLA_CHECK_LINE_SCAN_H_
