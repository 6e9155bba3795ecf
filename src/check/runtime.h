// Faults that the ROM's line check lets through but that stop the program,
// sure as their statement runs, found over the whole program in one pass
// over its line records: names given a value nowhere, FN without its DEF FN
// or with other arguments, NEXT, RETURN and READ without FOR, GO SUB and
// DATA, literal arguments out of range, literals written apart that the
// Spectrum reads otherwise, and a tape a 48K cannot LOAD or start. Each
// finding's text names the report the Spectrum stops with.
//
// A line the ROM refuses gets no finding here (it stops with "C Nonsense in
// BASIC" first), but what it assigns, defines or sets up still counts for
// the others. A program that MERGEs gets no finding about names, FN, NEXT,
// RETURN or READ: the lines it merges may supply them.
#ifndef MORLA_CHECK_RUNTIME_H_
#define MORLA_CHECK_RUNTIME_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "check/check.h"

namespace morla {

// The largest program a 48K Spectrum LOADs with LOAD "": one byte more and
// it stops with "4 Out of memory" after the header.
inline constexpr size_t kMostLoadableBytes = 41476;

// The findings in order of record and offset. `refused` lists the records
// the ROM refuses, rising; `running.spaced_before` tells strings written
// apart from a quote doubled inside one (without it, none is found).
std::vector<Finding> RuntimeFindings(std::string_view program,
                                     std::span<const size_t> refused,
                                     const Running& running);

}  // namespace morla

#endif  // MORLA_CHECK_RUNTIME_H_
