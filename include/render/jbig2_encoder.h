// The JBIG2 coder: a 1-bit bitmap as the data of a PDF /JBIG2Decode image.
//
// `jbig2_encode` codes the bitmap losslessly as one generic region: MQ
// arithmetic coding, template 0 with its nominal adaptive pixels, typical
// prediction on, never symbols or refinement. What it appends is the
// embedded stream a PDF image holds: a page information segment for a page of
// the bitmap's size, then one immediate lossless generic region segment that
// covers it, no file header and no end-of-page segment. The image needs no
// /JBIG2Globals. JBIG2 calls a set bit black, as the page raster does, and a
// PDF reader's JBIG2Decode turns a black dot into sample 0: the image paints
// the raster's black dots as an /ImageMask with the default /Decode [0 1]
// (not the [1 0] that the same raster needs under /FlateDecode), or as a
// /DeviceGray image.
//
// Rows are packed eight dots a byte, leftmost dot in the most significant bit
// (the page raster's order); bits past `width` in a row's last byte are
// ignored. The coder holds three rows and the 64 KiB of context statistics,
// allocated once a call; the output grows with what it codes.
#pragma once

#include <cstddef>
#include <vector>

struct jbig2_bitmap {
  const unsigned char* bits = nullptr;  // row 0 first, the top row
  int width = 0;                        // dots a row, at least 1
  int height = 0;                       // rows, at least 1
  std::size_t stride = 0;               // bytes from one row to the next
};

// Appends the embedded stream for `bitmap` to `out`.
void jbig2_encode(const jbig2_bitmap& bitmap, std::vector<unsigned char>& out);
