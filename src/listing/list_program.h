// Tape to text: the line records of a BASIC program written as lines of
// text, "NUMBER BODY", that the converter reads back (with //esc) to the same
// bytes. Keywords are written in upper case with the spaces that LIST shows,
// strings and REM text as stored, and an escape only where plain text cannot
// say a byte: UDGs, block graphics, ©, control codes, a keyword code inside
// a string or REM, a stored space outside strings, a backslash, a number's
// hidden form where it is not the one the converter computes from its text
// (\{#} and its five bytes in hex). Each line is encoded again as it is
// written, and whatever comes back otherwise is written as escapes until it
// comes back the same.
#ifndef MORLA_LISTING_LIST_PROGRAM_H_
#define MORLA_LISTING_LIST_PROGRAM_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace morla {

struct ListOptions {
  bool utf8 = false;  // £, ©, ↑, block graphics and Ⓐ to Ⓤ as UTF-8
};

struct Listing {
  std::string text;          // one line per record, each ended with a LF
  size_t lines = 0;          // records listed
  size_t escaped_lines = 0;  // of them, lines that needed an escape
  // Records whose text could not be checked (no encoder for an escape it
  // holds), or that came back otherwise even when written as escapes: the
  // round trip is not known to hold for them.
  size_t unchecked_lines = 0;
  // The program bytes from the first record that no line can give (one cut
  // short, without ENTER, or empty) on: the last line of the text holds
  // them in hex, as "\{end HEX}".
  std::string_view rest;
};

// The listing of `program` (line records, as a tape's program part holds
// them). A record whose body does not end in ENTER, is empty, or runs past
// the program ends the lines; it and what follows are the rest.
Listing ListProgram(std::string_view program, const ListOptions& options);

}  // namespace morla

#endif  // MORLA_LISTING_LIST_PROGRAM_H_
