// Tape to text and back on arbitrary programs made of well-formed line
// records: each record's number and body come from the input (the body
// ends in ENTER, its length field matches it), a few bytes may follow them,
// the program is listed, and the listing, converted as the converter
// converts a source with //esc (with //utf8 for every other input), must
// give the same program bytes, every line checked.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "format/byte_order.h"
#include "format/line_record.h"
#include "listing/encode_line.h"
#include "listing/list_program.h"

namespace {

// Records from `data`: a byte whose low six bits are the body's length
// (ENTER not counted; 0 to 63), two bytes of line number, then the body's
// bytes; what is left too short for a record follows the records as it is.
std::string Program(const std::uint8_t* data, size_t size) {
  std::string program;
  size_t at = 0;
  for (; size - at >= 3;) {
    const size_t length = data[at] % 64;
    const std::uint16_t number =
        static_cast<std::uint16_t>(data[at + 1] << 8 | data[at + 2]);
    at += 3;
    const size_t take = std::min(length, size - at);
    std::string body(reinterpret_cast<const char*>(data + at), take);
    at += take;
    body.push_back(static_cast<char>(morla::kEnter));
    program.push_back(static_cast<char>(number >> 8));
    program.push_back(static_cast<char>(number & 0xFF));
    morla::AppendU16LittleEndian(program, body.size());
    program += body;
  }
  program.append(reinterpret_cast<const char*>(data + at), size - at);
  return program;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool utf8 = data[0] % 2 == 1;
  const std::string program = Program(data + 1, size - 1);
  const morla::Listing listing =
      morla::ListProgram(program, morla::ListOptions{utf8});
  if (listing.unchecked_lines != 0) std::abort();
  const std::optional<std::string> back =
      morla::ConvertListing(listing.text, utf8);
  if (!back || *back != program) std::abort();
  return 0;
}
