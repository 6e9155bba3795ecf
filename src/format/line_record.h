// A BASIC program as the Spectrum stores it: line records one after the
// other, each
//
//   offset  size  field
//     0      2    line number, high byte first
//     2      2    body length (the body's bytes, its ENTER included), low
//                 byte first
//     4      n    body: keyword tokens, text and hidden numbers, ending in
//                 ENTER (0x0D)
//
// ForEachRecord walks them; it reads any bytes, however damaged.
#ifndef MORLA_FORMAT_LINE_RECORD_H_
#define MORLA_FORMAT_LINE_RECORD_H_

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "format/byte_order.h"

namespace morla {

inline constexpr size_t kLineNumberAt = 0;
inline constexpr size_t kBodyLengthAt = kLineNumberAt + 2;
inline constexpr size_t kRecordHeaderSize = kBodyLengthAt + 2;
static_assert(kRecordHeaderSize == 4);

// ENTER, which ends every line; it never stands inside one but in a string.
inline constexpr std::uint8_t kEnter = 0x0D;

// The line numbers the Spectrum's editor takes.
inline constexpr std::int64_t kFirstEditorLine = 1, kLastEditorLine = 9999;
// A stored line number from here up has a high byte that the ROM takes as
// the end of the program.
inline constexpr std::int64_t kEndOfProgramLine = 0x4000;

struct LineRecord {
  size_t offset;          // of the record's first byte in the program
  std::uint16_t number;   // as stored
  size_t length;          // the body length field
  std::string_view body;  // shorter than `length` when the program ends first
};

// The record that starts at `offset`, which leaves room for its header.
inline LineRecord RecordAt(std::string_view program, size_t offset) {
  const size_t length = ReadU16LittleEndian(program, offset + kBodyLengthAt);
  return {offset, ReadU16BigEndian(program, offset + kLineNumberAt), length,
          program.substr(offset + kRecordHeaderSize, length)};
}

// Calls visit(const LineRecord&) for each record in order, as long as a
// record's header fits in what is left; a visit that gives false stops the
// walk.
template <typename Visit>
void ForEachRecord(std::string_view program, Visit&& visit) {
  const size_t size = program.size();
  for (size_t offset = 0; size - offset >= kRecordHeaderSize;) {
    // RecordAt without its bounds check: the header fits.
    const size_t start = offset + kRecordHeaderSize;
    const size_t length = ReadU16LittleEndian(program, offset + kBodyLengthAt);
    const LineRecord record{
        offset, ReadU16BigEndian(program, offset + kLineNumberAt), length,
        std::string_view(program.data() + start,
                         std::min(length, size - start))};
    offset = start + record.body.size();
    if constexpr (std::is_same_v<decltype(visit(record)), bool>) {
      if (!visit(record)) return;
    } else {
      visit(record);
    }
  }
}

}  // namespace morla

#endif  // MORLA_FORMAT_LINE_RECORD_H_
