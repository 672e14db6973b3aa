// PNG file names from a pattern with one "%d": the page's number, with an
// optional width ("%3d", or "%03d" for leading zeros). "%%" is a percent
// sign; any other "%" makes the pattern invalid. The name is built here, never
// by handing the pattern to printf.
#pragma once

#include <cstddef>
#include <cstdint>

bool valid_png_pattern(const char* pattern);
// Writes the name of page `n` (with its terminator) into `out`; false when it
// does not fit `size` bytes.
bool format_png_name(char* out, std::size_t size, const char* pattern, std::int64_t n);
