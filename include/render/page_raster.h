// The dot raster of one A4 page at 240 dots per inch.
//
// The sheet is 1984 x 2806 dots of 30 units (1/240 inch): 595.2 x 841.8
// points, within 0.1 point of A4, and its top edge lies 78 dots above the
// job's page origin (trnsl 0 81840). Rows run from the top edge down, each
// packed eight dots a byte with the leftmost dot in the most significant bit;
// a set bit is a black dot, as in a PBM file or a PDF image mask.
#pragma once

#include <cstddef>
#include <cstdint>

#include "geometry.h"

inline constexpr int SHEET_DOTS_WIDE = 1984;
inline constexpr int SHEET_DOTS_HIGH = 2806;
inline constexpr std::size_t RASTER_STRIDE = SHEET_DOTS_WIDE / 8;  // bytes a row
inline constexpr std::size_t RASTER_BYTES = RASTER_STRIDE * SHEET_DOTS_HIGH;
// The sheet's height in job units, from its bottom edge to the dot grid's top.
inline constexpr std::int64_t SHEET_HEIGHT_UNITS = std::int64_t{SHEET_DOTS_HIGH} * DOT_PITCH;
static_assert(SHEET_DOTS_WIDE % 8 == 0, "rows are whole bytes");
static_assert((SHEET_HEIGHT_UNITS - PAGE_ORIGIN_Y) / DOT_PITCH == 78,
              "the page origin lies 78 dots below the top edge");

struct page_raster {
  unsigned char* bits = nullptr;   // RASTER_BYTES, owned by the caller
  std::int64_t clipped_bands = 0;  // bands of this page that lost black dots off the sheet
  // Rows [ink_top, ink_bottom) are the only ones that may hold a set bit
  // (empty when ink_top >= ink_bottom): a page is cleared, and looked at,
  // there only. The whole sheet until the reader has drawn the page.
  int ink_top = 0;
  int ink_bottom = SHEET_DOTS_HIGH;
};

inline bool dot_at(const page_raster& p, int row, int col) {
  return ((p.bits[static_cast<std::size_t>(row) * RASTER_STRIDE +
                  static_cast<std::size_t>(col / 8)] >>
           (7 - col % 8)) &
          1) != 0;
}
