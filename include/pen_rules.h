// How the commands move the pen, and how pages are counted.
//
// rec2job's command loop, its job writer, recdump's scanner and recdump's
// fast path all move the pen through these, so that no two of them can
// disagree on where a band goes. A line feed takes the pen down one line and
// back to x = 0; a skip of n dots moves it right by n dot pitches (left for a
// negative n); after a band's image line the pen is one line lower; a band end
// puts it back where the last band start found it; a form feed starts the
// next page at (0, 0). Nothing bounds the pen, and the page number wraps at 32
// bits.
#pragma once

#include <cstdint>

#include "geometry.h"

inline void line_feed(pen_position& pen) {
  pen.y -= LINE_PITCH;
  pen.x = 0;
}

// The distance a skip of n dots moves the pen along x. n is a field value,
// -9999 to 99999, so the product fits 32 bits.
inline double skip_distance(std::int32_t n) {
  return n * DOT_PITCH;
}

// The pen after a band's image line, which is written at the pen.
inline void after_band(pen_position& pen) {
  pen.y -= LINE_PITCH;
}

inline void band_end(pen_position& pen, const pen_position& saved) {
  pen = saved;
}

inline void page_start(pen_position& pen) {
  pen = {};
}

// The number of the page after page n: 32-bit wrap-around, without signed
// overflow.
inline std::int32_t next_page_number(std::int32_t n) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(n) + 1u);
}
