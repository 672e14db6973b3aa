#include "output/image_band.h"

#include <cstring>
#include <string_view>

#include "number_text.h"
#include "output/hex.h"
#include "record_buffer.h"

namespace {

// The most an image line of n band bytes takes: the hex digits, three numbers
// and the fixed words around them.
constexpr std::size_t image_line_max(std::size_t n) {
  return 2 * n + 3 * NUMBER_TEXT_MAX + 32;
}
static_assert(image_line_max(MAX_BAND) <= OUTPUT_BUFFER_SIZE,
              "the longest image line must fit the output buffer");

}  // namespace

void write_image_band(job_writer& w, const unsigned char* data, std::size_t n) {
  static_assert(DOT_PITCH == 30 && BAND_ROWS == 8, "the texts below spell them out");
  constexpr std::string_view pitches = " 30 30 ";
  constexpr std::string_view rows = " -8 <";
  char* p = reserve(*w.out, image_line_max(n));
  std::memcpy(p, "image ", 6);
  p = put_number(p + 6, w.pen.x);
  *p++ = ' ';
  p = put_number(p, w.pen.y);
  std::memcpy(p, pitches.data(), pitches.size());
  p = put_number(p + pitches.size(), static_cast<double>(n));
  std::memcpy(p, rows.data(), rows.size());
  p = hex_encode(p + rows.size(), data, n);
  std::memcpy(p, ">\r\n", 3);
  advance(*w.out, p + 3);
  after_band(w.pen);
}
