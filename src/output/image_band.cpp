#include "output/image_band.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "convert.h"
#include "output/hex.h"
#include "output/number_text.h"

namespace {

// The most an image line of n band bytes takes: the hex digits, three numbers
// and the fixed words around them.
constexpr std::size_t image_line_max(std::size_t n) {
  return 2 * n + 3 * NUMBER_TEXT_MAX + 32;
}
static_assert(image_line_max(MAX_BAND) <= OUTPUT_BUFFER_SIZE,
              "the longest image line must fit the output buffer");

// Writes the image line for `n` bytes at `data` and moves the pen down.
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
  w.pen.y -= LINE_PITCH;
}

}  // namespace

void band_start(job_writer& w, input_stream& in, record_buffer& record) {
  w.saved_pen = w.pen;
  std::int32_t length = read_numeric_field(in, record);
  // The count asked for is the field's low 16 bits, unsigned: -1 asks for 65535.
  std::size_t n = ensure(in, static_cast<std::uint16_t>(length));
  const unsigned char* data = in.pos;
  in.pos += n;
  // The band lands at the start of the record buffer; keep what can be read back.
  std::memcpy(record.bytes, data, std::min(n, FIELD_SIZE));
  write_image_band(w, data, n);
}
