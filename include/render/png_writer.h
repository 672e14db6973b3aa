// The PNG writer: one page raster as one PNG file.
//
// At 240 dpi the page is 1-bit grey, one pixel a dot (1984 x 2806), black
// where a dot is set. At a lower resolution N it is 8-bit grey,
// ceil(1984 N / 240) x ceil(2806 N / 240) pixels, each the average of the dot
// area it covers (dots cut by a pixel's edge count by the part inside; the
// area beyond the sheet is white). Both carry their resolution (pHYs).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "render/page_raster.h"

inline constexpr int FULL_DPI = 240;

// The dots under one output column of a scaled page: `first` and `last`,
// of which the pixel covers `first_part` and `last_part` units (a dot is dpi
// units, a pixel 240), and the whole dots between them.
struct column_span {
  std::uint32_t first = 0;
  std::uint32_t last = 0;
  std::uint32_t first_part = 0;
  std::uint32_t last_part = 0;
};

struct png_scratch {
  std::vector<unsigned char> row;   // one output row
  std::vector<std::uint32_t> sums;  // black area per output column, one row
  std::vector<column_span> spans;   // per output column, for `dpi`
  int dpi = 0;
  std::vector<unsigned char> file;  // write_png's encoding
};

// Encodes `page` at `dpi` (1 to 240) as the bytes of a PNG file in `out`.
// Returns an empty string, or what went wrong.
std::string encode_png(std::vector<unsigned char>& out, const page_raster& page, int dpi,
                       png_scratch& scratch);
// Writes `page` to the open descriptor `fd` at `dpi`. Returns an empty
// string, or what went wrong.
std::string write_png(int fd, const page_raster& page, int dpi, png_scratch& scratch);
