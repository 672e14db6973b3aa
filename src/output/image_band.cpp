#include "output/image_band.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "convert.h"
#include "output/hex.h"
#include "output/number_text.h"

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

void write_image_band(job_writer& w, const unsigned char* data, std::size_t n) {
  static_assert(DOT_PITCH == 30 && BAND_ROWS == 8, "the texts below spell them out");
  constexpr std::string_view pitches = " 30 30 ";
  constexpr std::string_view rows = " -8 <";
  char* p = reserve(*w.out, 2 * n + 3 * NUMBER_TEXT_MAX + 32);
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
