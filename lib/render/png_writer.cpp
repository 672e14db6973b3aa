#include "render/png_writer.h"

#include <png.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <new>

#include "platform.h"

namespace {

struct png_target {
  std::vector<unsigned char>* out = nullptr;
  char message[256] = {};  // libpng's own complaint
};

void on_write(png_structp png, png_bytep data, std::size_t n) {
  auto* t = static_cast<png_target*>(png_get_io_ptr(png));
  try {
    t->out->insert(t->out->end(), data, data + n);
  } catch (const std::bad_alloc&) {
    png_error(png, "out of memory");
  }
}

void on_flush(png_structp /*png*/) {}

[[noreturn]] void on_error(png_structp png, png_const_charp message) {
  auto* t = static_cast<png_target*>(png_get_error_ptr(png));
  std::strncpy(t->message, message, sizeof t->message - 1);
  png_longjmp(png, 1);
}

void on_warning(png_structp /*png*/, png_const_charp /*message*/) {}

// The set bits among dots [a, b) of a row, the leftmost dot in the most
// significant bit.
unsigned count_dots(const unsigned char* bits, std::size_t a, std::size_t b) {
  if (a >= b) return 0;
  std::size_t first = a / 8;
  std::size_t last = (b - 1) / 8;
  unsigned head = 0xFFu >> (a % 8);
  unsigned tail = (0xFFu << (7 - (b - 1) % 8)) & 0xFF;
  if (first == last) return static_cast<unsigned>(std::popcount(bits[first] & head & tail));
  auto n =
      static_cast<unsigned>(std::popcount(bits[first] & head) + std::popcount(bits[last] & tail));
  for (std::size_t k = first + 1; k < last; ++k)
    n += static_cast<unsigned>(std::popcount(bits[k]));
  return n;
}

// The dots under each output column at `dpi`. Coordinates are in units of
// 1/dpi of a dot, so that a dot is `dpi` units and a pixel 240: a pixel
// covers part of its first dot, whole dots, and part of its last.
void plan_columns(int dpi, png_scratch& s) {
  if (s.dpi == dpi) return;
  s.dpi = dpi;
  s.spans.resize(s.row.size());
  for (std::size_t j = 0; j < s.spans.size(); ++j) {
    long left = static_cast<long>(j) * FULL_DPI;
    long right = std::min(left + FULL_DPI, static_cast<long>(SHEET_DOTS_WIDE) * dpi);
    column_span& c = s.spans[j];
    c.first = static_cast<std::uint32_t>(left / dpi);
    c.last = static_cast<std::uint32_t>((right - 1) / dpi);
    c.first_part = static_cast<std::uint32_t>(std::min<long>((c.first + 1L) * dpi, right) - left);
    c.last_part = c.last > c.first ? static_cast<std::uint32_t>(right - c.last * long{dpi}) : 0;
  }
}

// One output row of a scaled page: the black area under each pixel, from the
// dot rows it covers.
void scaled_row(const page_raster& page, int dpi, int out_row, png_scratch& s) {
  std::size_t width = s.sums.size();
  std::fill(s.sums.begin(), s.sums.end(), 0);
  long top = static_cast<long>(out_row) * FULL_DPI;
  long bottom = top + FULL_DPI;
  for (long row = top / dpi; row < SHEET_DOTS_HIGH && row * dpi < bottom; ++row) {
    long r0 = std::max(row * dpi, top);
    long r1 = std::min((row + 1) * dpi, bottom);
    auto wy = static_cast<std::uint32_t>(r1 - r0);
    const unsigned char* bits = page.bits + static_cast<std::size_t>(row) * RASTER_STRIDE;
    if (std::all_of(bits, bits + RASTER_STRIDE, [](unsigned char b) { return b == 0; })) continue;
    for (std::size_t j = 0; j < width; ++j) {
      const column_span& c = s.spans[j];
      std::uint32_t area = ((bits[c.first / 8] >> (7 - c.first % 8)) & 1) * c.first_part;
      if (c.last > c.first) {
        area += count_dots(bits, c.first + 1, c.last) * static_cast<std::uint32_t>(dpi) +
                ((bits[c.last / 8] >> (7 - c.last % 8)) & 1) * c.last_part;
      }
      s.sums[j] += area * wy;
    }
  }
  constexpr std::uint32_t full = FULL_DPI * FULL_DPI;
  for (std::size_t j = 0; j < width; ++j)
    s.row[j] = static_cast<unsigned char>(255 - (s.sums[j] * 255 + full / 2) / full);
}

// Everything between setjmp and its longjmp: no object here has a destructor.
bool write_rows(png_structp png, png_infop info, const page_raster& page, int dpi, png_scratch& s) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  bool full = dpi == FULL_DPI;
  auto width = static_cast<png_uint_32>(full ? SHEET_DOTS_WIDE
                                             : (SHEET_DOTS_WIDE * dpi + FULL_DPI - 1) / FULL_DPI);
  auto height = static_cast<png_uint_32>(full ? SHEET_DOTS_HIGH
                                              : (SHEET_DOTS_HIGH * dpi + FULL_DPI - 1) / FULL_DPI);
  png_set_IHDR(png, info, width, height, full ? 1 : 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  auto per_metre = static_cast<png_uint_32>((dpi * 10000 + 127) / 254);
  png_set_pHYs(png, info, per_metre, per_metre, PNG_RESOLUTION_METER);
  // Unfiltered rows: on these pages adaptive filters are both slower and
  // larger. Level 1 for the grey pages below 240 dpi, 6 for the 1-bit ones
  // (bench/README.md has the trial of filters and levels).
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(png, full ? 6 : 1);
  png_write_info(png, info);
  if (full) {
    png_set_invert_mono(png);  // a set bit is black; PNG's 1 is white
    for (int row = 0; row < SHEET_DOTS_HIGH; ++row)
      png_write_row(png, page.bits + static_cast<std::size_t>(row) * RASTER_STRIDE);
  } else {
    for (png_uint_32 row = 0; row < height; ++row) {
      scaled_row(page, dpi, static_cast<int>(row), s);
      png_write_row(png, s.row.data());
    }
  }
  png_write_end(png, info);
  return true;
}

}  // namespace

std::string encode_png(std::vector<unsigned char>& out, const page_raster& page, int dpi,
                       png_scratch& scratch) {
  out.clear();
  std::size_t width = static_cast<std::size_t>((SHEET_DOTS_WIDE * dpi + FULL_DPI - 1) / FULL_DPI);
  scratch.row.resize(width);
  scratch.sums.resize(width);
  if (dpi != FULL_DPI) plan_columns(dpi, scratch);
  png_target target;
  target.out = &out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &target, on_error, on_warning);
  if (png == nullptr) return "out of memory";
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return "out of memory";
  }
  png_set_write_fn(png, &target, on_write, on_flush);
  bool ok = write_rows(png, info, page, dpi, scratch);
  png_destroy_write_struct(&png, &info);
  if (!ok) return target.message;
  return {};
}

std::string write_png(int fd, const page_raster& page, int dpi, png_scratch& scratch) {
  std::string why = encode_png(scratch.file, page, dpi, scratch);
  if (!why.empty()) return why;
  int e = write_all(fd, scratch.file.data(), scratch.file.size());
  if (e != 0) return std::strerror(e);
  return {};
}
