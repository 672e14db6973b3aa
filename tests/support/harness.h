// Runs the program's own conversion path on streams held in memory.
//
// Each call is one run of the program over `files`, in order, with the record
// buffer and saved pen carried from file to file. The output is collected
// twice: once with the two streams apart, and once with both written to one
// file, the way rec2job writes them when standard output and standard error
// are the same.
#pragma once

#include <cstddef>

#include <string>
#include <vector>
#include "geometry.h"

struct program_run {
  std::string out;
  std::string log;
  std::string combined;
  pen_position pen;  // the pen after the last file
};

// With chunk > 0 the input arrives at most `chunk` bytes per read, as from a
// pipe; with 0 it is read in place.
program_run program_convert(const std::vector<std::string>& files,
                            const std::vector<std::string>& names, std::size_t chunk = 0);
