// The PDF writer: one A4 page per raster, written as soon as it is handed
// over, so that memory stays flat however many pages there are.
//
// The file is PDF/A-1b (ISO 19005-1, level B), on PDF 1.4: the catalog
// (object 1, with the output intent), the information dictionary (object 3),
// its XMP copy (object 4, unfiltered) and the grey ICC profile of the output
// intent (object 5) first, then three objects a page (the page, its content
// stream and its image mask), and at the end the page tree (object 2), the
// cross-reference table and the trailer with the file identifier, an MD5 of
// every byte before the trailer. Each page is 595.2 x 841.8 points, exactly
// the 1984 x 2806 dot grid at 240 dpi, so that the page's one image mask (1
// bit a dot, Flate-compressed, black where a bit is set) maps dot for dot onto
// a 240 dpi rendering. Blank pages are not compressed one by one: each gets
// the same bytes, compressed once.
//
// The cross-reference table gives each object's offset in ten digits, so no
// object may start past byte 9999999999: the writer stops with `error` set
// before it writes one there, rather than write a table that points wrong.
//
// With a form (form.h) its objects follow the ICC profile, from object 6,
// and the pages' objects come after them; each page draws its form page
// before its mask. The output intent is then sRGB when the form has colour.
//
// Offsets of the objects are kept for the table: 24 bytes a page.
//
// With the text layer (text_layer set before pdf_begin) the objects after the
// ICC profile are the invisible text's font, once (text_layer.h), and the
// pages follow it; a page with words draws them in its content stream, which
// is then Flate-compressed, in text render mode 3 over its image. A file
// without the layer has the same bytes as before it existed.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "render/md5.h"
#include "render/out_file.h"
#include "render/page_raster.h"

// The highest offset at which an object can start.
inline constexpr std::uint64_t PDF_MAX_OFFSET = 9999999999;

// The document's information, in UTF-8 (valid: see metadata_text_ok). The
// producer and the title are always written, the others when not empty.
struct pdf_info {
  std::string_view title;
  std::string_view author;
  std::string_view subject;
  std::string_view keywords;
  std::string_view creator;
  std::string_view producer;
  std::time_t created = 0;
};

// The options that set the information's entries, in the order of its
// fields from the title on.
inline constexpr std::string_view METADATA_OPTIONS[] = {"--title", "--author", "--subject",
                                                        "--keywords", "--creator"};

// The information from the metadata options `given` ((option, text) pairs,
// in the order given: the last of an option counts), the title `title`
// unless --title is given.
template <typename Pairs>
pdf_info pdf_info_of(const Pairs& given, std::string_view title, std::string_view producer,
                     std::time_t created) {
  std::string_view v[5] = {title};
  for (const auto& [option, text] : given)
    for (std::size_t k = 0; k < 5; ++k)
      if (option == METADATA_OPTIONS[k]) v[k] = text;
  return {v[0], v[1], v[2], v[3], v[4], producer, created};
}

// How a page's image mask is compressed: --compress. Each mode is one case
// of compress_page.
enum class compress_mode {
  flate,       // Deflate at level 6: the balance of size and time
  flate_best,  // Deflate at level 9: smaller, slower
  jbig2,       // lossless JBIG2 generic region: smallest on text, slower
};

// The modes by their --compress names, for every program that takes it.
inline constexpr std::pair<std::string_view, compress_mode> COMPRESS_MODES[] = {
    {"flate", compress_mode::flate},
    {"flate-best", compress_mode::flate_best},
    {"jbig2", compress_mode::jbig2},
};
// Sets `mode` to the one named `name`; otherwise says why not ("'x' is not
// one of flate, ...").
std::string compress_mode_of(std::string_view name, compress_mode& mode);

// One page's image mask as the bytes of its stream and the dictionary entries
// that say how to decode them. A page with no black dot is `blank`, with no
// bytes of its own: every blank page is written with the same stream, made
// once by the writer.
struct page_stream {
  std::vector<unsigned char> data;
  // The MD5 of `data`, made with it on the thread that compressed the page:
  // the file's identifier counts a page's mask by this digest, so that the
  // one thread that writes the file in order never reads the masks' bytes
  // twice.
  std::array<unsigned char, 16> digest{};
  std::string_view decode;  // the image's /Decode entry where it needs one, with a space
  std::string_view filter;  // entries for the image's dictionary, each followed by a space
  bool blank = false;
};

struct libdeflate_compressor;
struct pdf_form;

// What compress_page keeps from page to page: one per thread that compresses.
struct page_compressor {
  compress_mode mode = compress_mode::flate;
  libdeflate_compressor* deflate = nullptr;  // made on the first Flate page, for `level`
  int level = 0;
  std::vector<unsigned char> buffer;  // room for the largest compressed page
};

// True when no dot of `page` is set.
bool raster_blank(const page_raster& page);
// Compresses `page` into `out` (a blank page only marked so). False when the
// compressor fails: out of memory.
bool compress_page(page_compressor& c, const page_raster& page, page_stream& out);
void compressor_free(page_compressor& c);

struct page_text;

struct pdf_writer {
  compress_mode mode = compress_mode::flate;  // set before pdf_begin
  bool text_layer = false;                    // set before pdf_begin: pages may carry words
  const pdf_form* form = nullptr;             // set before pdf_begin: drawn under each page
  bool pdfa = true;  // set before pdf_begin; false: the metadata claims no PDF/A conformance
  std::size_t first_page =
      0;  // the first page's object, after the form's and the font's (pdf_begin)
  std::size_t text_font = 0;  // the text layer's Type0 font, when there is one (pdf_begin)
  libdeflate_compressor* text_deflate = nullptr;  // for the content streams with words
  out_file* out = nullptr;
  std::vector<std::uint64_t> offsets;  // of objects 1, 2, ...; 0 while unwritten
  page_compressor compressor;          // for pdf_page, and for the blank page
  page_stream packed;                  // pdf_page's compressed mask
  page_stream blank;                   // the stream of every blank page, once made
  std::string content;                 // a page's content stream, with a form or words
  std::int64_t pages = 0;
  md5_state md5;                // of the bytes written, a mask's by its digest
  const char* error = nullptr;  // why the writer stopped; nothing is written after it
};

// True when `text` is UTF-8 that the metadata can hold: no bytes that are not
// UTF-8, no surrogates, and no control characters other than tab, line feed
// and carriage return (XML has no way to write them).
bool metadata_text_ok(std::string_view text);
// SOURCE_DATE_EPOCH's text as a creation time: whole seconds from 0 to the
// end of the year 9999 (a PDF date has four digits for the year). False
// for anything else.
bool source_date_seconds(std::string_view text, long long& seconds);
// `text` with every byte that is not UTF-8, and every control character but
// tab, line feed and carriage return, replaced by U+FFFD.
std::string metadata_text(std::string_view text);

// Starts the file: header, catalog with the output intent, information
// dictionary and its XMP copy, and the ICC profile.
void pdf_begin(pdf_writer& w, out_file& out, const pdf_info& info);
// Writes one page. False when the compressor fails (out of memory; `error` is not set)
// or when `error` is set.
bool pdf_page(pdf_writer& w, const page_raster& page);
// Writes one page whose mask `compress_page` made, in the writer's mode.
bool pdf_page_stream(pdf_writer& w, const page_stream& image);
// The same with the page's recognised words over the image, when the writer
// has the text layer and `text` has any.
bool pdf_page_text(pdf_writer& w, const page_stream& image, const page_text* text);
// Writes the page tree, cross-reference table and trailer, and frees the compressor.
// False when `error` is set.
bool pdf_end(pdf_writer& w);
void pdf_free(pdf_writer& w);
