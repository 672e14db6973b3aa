// The PDF writer: one A4 page per raster, written as soon as it is handed
// over, so that memory stays flat however many pages there are.
//
// The file is PDF 1.4: the catalog (object 1) and the information dictionary
// (object 3) first, then three objects a page (the page, its content stream
// and its image mask), and at the end the page tree (object 2), the
// cross-reference table and the trailer. Each page is 595.2 x 841.8 points,
// exactly the 1984 x 2806 dot grid at 240 dpi, so that the page's one image
// mask (1 bit a dot, Flate-compressed, black where a bit is set) maps dot for
// dot onto a 240 dpi rendering.
//
// Offsets of the objects are kept for the table: 24 bytes a page.
#pragma once

#include <cstdint>
#include <ctime>
#include <string_view>
#include <vector>

#include <zlib.h>

#include "out_file.h"
#include "page_raster.h"

struct pdf_writer {
  out_file* out = nullptr;
  std::vector<std::uint64_t> offsets;  // of objects 1, 2, ...; 0 while unwritten
  std::vector<unsigned char> packed;   // one page's compressed mask
  z_stream z{};
  bool z_ready = false;
  std::int64_t pages = 0;
};

// Starts the file: header, catalog and information dictionary, with the
// producer text and the creation time.
void pdf_begin(pdf_writer& w, out_file& out, std::string_view producer, std::time_t created);
// Writes one page. False when zlib fails (out of memory).
bool pdf_page(pdf_writer& w, const page_raster& page);
// Writes the page tree, cross-reference table and trailer, and frees zlib.
void pdf_end(pdf_writer& w);
void pdf_free(pdf_writer& w);
