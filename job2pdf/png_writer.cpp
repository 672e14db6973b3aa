#include "png_writer.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstring>

#include "platform.h"

namespace {

struct png_target {
  int fd = -1;
  int error = 0;           // system error of the first failed write
  char message[256] = {};  // libpng's own complaint
};

void on_write(png_structp png, png_bytep data, std::size_t n) {
  auto* t = static_cast<png_target*>(png_get_io_ptr(png));
  if (t->error == 0) t->error = write_all(t->fd, data, n);
}

void on_flush(png_structp /*png*/) {}

[[noreturn]] void on_error(png_structp png, png_const_charp message) {
  auto* t = static_cast<png_target*>(png_get_error_ptr(png));
  std::strncpy(t->message, message, sizeof t->message - 1);
  png_longjmp(png, 1);
}

void on_warning(png_structp /*png*/, png_const_charp /*message*/) {}

// One output row of a scaled page: the black area under each pixel, from the
// dot rows it covers. Coordinates are in units of 1/dpi of a dot, so that a
// dot is `dpi` units and a pixel 240: each dot meets at most two pixels.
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
    std::fill(s.across.begin(), s.across.end(), 0);
    bool any = false;
    for (std::size_t b = 0; b < RASTER_STRIDE; ++b) {
      if (bits[b] == 0) continue;
      any = true;
      for (int k = 0; k < 8; ++k) {
        if (((bits[b] >> (7 - k)) & 1) == 0) continue;
        long x0 = static_cast<long>(b * 8 + static_cast<std::size_t>(k)) * dpi;
        long j = x0 / FULL_DPI;
        long edge = (j + 1) * FULL_DPI;
        if (x0 + dpi <= edge) {
          s.across[static_cast<std::size_t>(j)] += static_cast<std::uint32_t>(dpi);
        } else {
          s.across[static_cast<std::size_t>(j)] += static_cast<std::uint32_t>(edge - x0);
          s.across[static_cast<std::size_t>(j) + 1] += static_cast<std::uint32_t>(x0 + dpi - edge);
        }
      }
    }
    if (!any) continue;
    for (std::size_t j = 0; j < width; ++j)
      s.sums[j] += s.across[j] * wy;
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
  // Pages are mostly white: unfiltered rows pack as well and cost nothing.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(png, 6);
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

std::string write_png(int fd, const page_raster& page, int dpi, png_scratch& scratch) {
  std::size_t width = static_cast<std::size_t>((SHEET_DOTS_WIDE * dpi + FULL_DPI - 1) / FULL_DPI);
  scratch.row.resize(width);
  scratch.sums.resize(width);
  scratch.across.resize(width + 1);
  png_target target;
  target.fd = fd;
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
  if (target.error != 0) return std::strerror(target.error);
  if (!ok) return target.message;
  return {};
}
