// //list: the BASIC programs of a tape image (.tap or .tzx) written as text
// that the converter reads back (with //esc) to the same program bytes. The
// first goes to the tape's stem with ".bas" (or to //out=PATH, or with
// //out=- to the standard output, without the banner), further ones to
// STEM-2.bas, STEM-3.bas and so on. An existing file is never replaced: the
// run stops before writing anything. Blocks that are no program are named on
// `err`, with the switches that give each program's header again.
#ifndef MORLA_DRIVER_LIST_TAPE_H_
#define MORLA_DRIVER_LIST_TAPE_H_

#include <string_view>

#include "driver/console.h"
#include "driver/switches.h"
#include "text/byte_sink.h"

namespace morla {

// Lists the tape `file_argument` (the name as written); gives the exit
// status. The listing for //out=- goes to `out`, the sink under `console`.
int ListTape(std::string_view file_argument, const Switches& switches,
             Console& console, ByteSink& out, ByteSink& err);

}  // namespace morla

#endif  // MORLA_DRIVER_LIST_TAPE_H_
