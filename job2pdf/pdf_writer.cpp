#include "pdf_writer.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform.h"

namespace {

// One image mask a page, not one a band. Measured with zlib 1.2.13, level 6,
// on a 2.0 GHz Xeon: on the sample (2 pages, 742 bands) a mask a page makes
// 12.2 KB, a mask a band 204 KB (each band's object, stream and table entry
// outweigh its few compressed bytes); on the band-heavy benchmark job (419
// pages, 16,727 dense random bands) 34.1 MB against 37.6 MB, though there the
// bands alone compress in 0.8 s against about 1.4 s for the whole pages. A
// page-sized mask is also the form that renders dot for dot.
//
// Level 6: the band-heavy job in 1.63 s and the sample's pages at 5.9 KB
// each; level 1 takes 1.35 s and 9.5 KB, level 9 1.60 s and 4.8 KB but twice
// the time of level 6 on text pages, Z_RLE 0.95 s but 14 KB.
constexpr int PDF_LEVEL = Z_DEFAULT_COMPRESSION;

void put(out_file& f, std::string_view s) {
  out_put(f, s.data(), s.size());
}

// A variadic function rather than a template, so that the compiler checks
// each format against its arguments: C99's formats, which MinGW's C++ library
// gives vsnprintf too, though GCC there takes "printf" for Microsoft's.
#if defined(__MINGW32__) && !defined(__clang__)
#define PDF_FORMAT_CHECK [[gnu::format(gnu_printf, 2, 3)]]
#else
#define PDF_FORMAT_CHECK [[gnu::format(printf, 2, 3)]]
#endif
PDF_FORMAT_CHECK void put_format(out_file& f, const char* format, ...) {
  char line[256];
  std::va_list args;
  va_start(args, format);
  int n = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (n > 0) out_put(f, line, std::min(static_cast<std::size_t>(n), sizeof line - 1));
}

void begin_object(pdf_writer& w, std::size_t number) {
  if (w.offsets.size() < number) w.offsets.resize(number, 0);
  w.offsets[number - 1] = w.out->offset;
  put_format(*w.out, "%zu 0 obj\n", number);
}

constexpr std::size_t CATALOG = 1;
constexpr std::size_t PAGES = 2;
constexpr std::size_t INFO = 3;
constexpr std::size_t FIRST_PAGE = 4;  // then its contents and its image: three a page

// The content stream of every page: the image mask over the whole page.
constexpr std::string_view PAGE_CONTENT = "q 595.2 0 0 841.8 0 0 cm /M Do Q\n";

}  // namespace

void pdf_begin(pdf_writer& w, out_file& out, std::string_view producer, std::time_t created) {
  w.out = &out;
  w.pages = 0;
  w.offsets.clear();
  // The second line marks the file as binary for transfer programs.
  put(out, "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
  begin_object(w, CATALOG);
  put_format(out, "<< /Type /Catalog /Pages %zu 0 R >>\nendobj\n", PAGES);
  begin_object(w, INFO);
  std::string text;
  for (char c : producer) {
    if (c == '(' || c == ')' || c == '\\') text += '\\';
    text += c;
  }
  std::tm t = utc_time(created);
  put_format(out, "<< /Producer (%s) /CreationDate (D:%04d%02d%02d%02d%02d%02dZ) >>\nendobj\n",
             text.c_str(), t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
             t.tm_sec);
}

bool pdf_page(pdf_writer& w, const page_raster& page) {
  if (!w.z_ready) {
    if (deflateInit(&w.z, PDF_LEVEL) != Z_OK) return false;
    w.z_ready = true;
    w.packed.resize(deflateBound(&w.z, RASTER_BYTES));
  } else if (deflateReset(&w.z) != Z_OK) {
    return false;
  }
  w.z.next_in = page.bits;
  w.z.avail_in = static_cast<uInt>(RASTER_BYTES);
  w.z.next_out = w.packed.data();
  w.z.avail_out = static_cast<uInt>(w.packed.size());
  if (deflate(&w.z, Z_FINISH) != Z_STREAM_END) return false;
  std::size_t packed = w.packed.size() - w.z.avail_out;

  std::size_t n = FIRST_PAGE + 3 * static_cast<std::size_t>(w.pages);
  out_file& out = *w.out;
  begin_object(w, n);
  put_format(out,
             "<< /Type /Page /Parent %zu 0 R /MediaBox [0 0 595.2 841.8]"
             " /Resources << /XObject << /M %zu 0 R >> >> /Contents %zu 0 R >>\nendobj\n",
             PAGES, n + 2, n + 1);
  begin_object(w, n + 1);
  put_format(out, "<< /Length %zu >>\nstream\n", PAGE_CONTENT.size());
  put(out, PAGE_CONTENT);
  put(out, "endstream\nendobj\n");
  begin_object(w, n + 2);
  put_format(out,
             "<< /Type /XObject /Subtype /Image /Width %d /Height %d /ImageMask true"
             " /BitsPerComponent 1 /Decode [1 0] /Filter /FlateDecode /Length %zu >>\nstream\n",
             SHEET_DOTS_WIDE, SHEET_DOTS_HIGH, packed);
  out_put(out, w.packed.data(), packed);
  put(out, "\nendstream\nendobj\n");
  ++w.pages;
  return true;
}

void pdf_end(pdf_writer& w) {
  out_file& out = *w.out;
  begin_object(w, PAGES);
  put(out, "<< /Type /Pages /Kids [");
  for (std::int64_t p = 0; p < w.pages; ++p)
    put_format(out, p % 10 == 9 ? "%zu 0 R\n" : "%zu 0 R ",
               FIRST_PAGE + 3 * static_cast<std::size_t>(p));
  put_format(out, "] /Count %lld >>\nendobj\n", static_cast<long long>(w.pages));
  std::uint64_t xref = out.offset;
  put_format(out, "xref\n0 %zu\n0000000000 65535 f \n", w.offsets.size() + 1);
  for (std::uint64_t o : w.offsets)
    put_format(out, "%010llu 00000 n \n", static_cast<unsigned long long>(o));
  put_format(out,
             "trailer\n<< /Size %zu /Root %zu 0 R /Info %zu 0 R >>\nstartxref\n%llu\n%%%%EOF\n",
             w.offsets.size() + 1, CATALOG, INFO, static_cast<unsigned long long>(xref));
  pdf_free(w);
}

void pdf_free(pdf_writer& w) {
  if (w.z_ready) deflateEnd(&w.z);
  w.z_ready = false;
}
