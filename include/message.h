// Messages on standard error, the same way in every program of the package.
//
// A message is "PROGRAM: " and its parts, on a line of its own, written in one
// call so that it is not split by other output. rec2job ends its lines with
// CR LF, as all its text does; the companions end theirs with LF.
#pragma once

#include <initializer_list>
#include <string_view>

// Writes "PROGRAM: PART..." and `line_end` to standard error. With
// `end_open_line`, a line that standard error left open (a log stopped in its
// page list) is ended first.
void say(std::string_view program, std::initializer_list<std::string_view> parts,
         std::string_view line_end = "\n", bool end_open_line = false);
