// rec2job's conversion, for the programs that convert a stream in their own
// process: one stream in, its job and its progress log out, exactly as
// `rec2job FILE` writes them when FILE is its only argument.
//
// Defined by rec2job's conversion driver (src/convert.cpp, CMake target
// `convert`), so that the job is rec2job's by construction.
#pragma once

#include <string_view>

// input_stream.h and text_stream.h; a caller has included them to make the
// streams it passes.
struct input_stream;
struct text_stream;

// Converts the stream `in` as a run of its own (nothing carried from another
// file), closing it: the job goes to `job`, the log to `log`, `name` naming
// the file in the log. Neither stream is flushed at the end. Returns the
// error number of a read that failed (the stream then ends there), or 0.
int convert_stream(input_stream& in, std::string_view name, text_stream& job, text_stream& log);
