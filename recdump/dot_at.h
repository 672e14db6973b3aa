// recdump --at PAGE:X,Y: which bands cover one dot of one page of the job.
//
// The dot is counted as job2pdf's 240-dpi PNG numbers its pixels: X from the
// sheet's left edge, Y from its top edge, both from 0, in dots of 30 units;
// PAGE is counted from 1 over the whole run, the job's pages in order (as
// job2pdf's --pages counts them), not in each file. A band covers the
// columns of its bytes and its BAND_ROWS rows, with its top-left dot where
// rec2job's image line puts it: at the pen, the page's origin lying 78 dots
// below the sheet's top edge. Every band counts, whether its dots there are
// black or white, on the sheet or off it.
#pragma once

#include <cstdint>
#include <string_view>

#include "geometry.h"
#include "scanner.h"

struct dot_query {
  std::int64_t page = 0;  // from 1, over the run
  std::int64_t x = 0;
  std::int64_t y = 0;
};

// The dots a band covers: columns [left, left + width), rows [top, top +
// BAND_ROWS), on the sheet's dot grid (perhaps off the sheet).
struct band_dots {
  std::int64_t left = 0;
  std::int64_t top = 0;
  std::int64_t width = 0;
};

band_dots dots_of_band(pen_position at, std::uint32_t count);

// Whether `v`, on page `run_page` of the run, is a band that covers `q`.
bool covers_dot(const record_view& v, std::int64_t run_page, const dot_query& q);

// "PAGE:X,Y", PAGE from 1, X and Y from 0, in decimal; false for anything else.
bool parse_dot(std::string_view text, dot_query& out);
