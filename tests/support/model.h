// A plain model of the conversion, to check the program against.
//
// It reads the stream one byte at a time into a record buffer of its own,
// formats every number with snprintf, and writes lines ending in "\n" that are
// turned into CR LF at the end, like a text stream would. It shares no code
// with the program and is meant to be obviously right rather than fast.
#pragma once

#include <string>
#include <vector>

struct model_run {
  std::string out;       // standard output
  std::string log;       // standard error
  std::string combined;  // both, as written in order to one file
};

// Converts `files` in order as one run of the program, each named by the
// matching entry of `names`.
model_run model_convert(const std::vector<std::string>& files,
                        const std::vector<std::string>& names);
