// Page geometry and the pen.
//
// All coordinates are in output units. The pen is a pair of doubles that only
// ever holds whole numbers: skips, line feeds and bands move it by whole-number
// steps, and nothing bounds or compares it, so y may fall far below the page.
#pragma once

#include <cstdint>

inline constexpr std::int32_t DOT_PITCH = 30;         // one horizontal skip step
inline constexpr std::int32_t LINE_PITCH = 240;       // one line feed or one band
inline constexpr std::int32_t PAGE_ORIGIN_Y = 81840;  // written after "trnsl 0"
inline constexpr std::int32_t BAND_ROWS = 8;          // rows of every image band

struct pen_position {
  double x = 0;
  double y = 0;
};
