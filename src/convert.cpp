#include "convert.h"

#include "image_band.h"

namespace {

constexpr unsigned code_of(const char (&text)[3]) {
  return static_cast<unsigned char>(text[0]) | static_cast<unsigned char>(text[1]) << 8;
}

void run_commands(conversion& c, input_stream& in) {
  job_writer& w = c.job;
  unsigned char* rb = c.record.bytes;
  if (w.out->error != 0) return;
  for (;;) {
    if (take(in, rb, RECORD_SIZE) == 0) return;
    rb[2] = 0;
    switch (rb[0] | rb[1] << 8) {
      case code_of("DW"):
        break;
      case code_of("LF"):
        line_feed(w);
        break;
      case code_of("FF"):
        page_break(w);
        if (w.out->error != 0) return;
        break;
      case code_of("SS"):
        skip_dots(w, read_numeric_field(in, c.record));
        break;
      case code_of("IS"):
        band_start(w, in, c.record);
        if (w.out->error != 0) return;
        break;
      case code_of("IE"):
        band_end(w);
        break;
      default:
        break;
    }
  }
}

}  // namespace

std::int32_t field_value(const unsigned char* text) {
  const unsigned char* p = text;
  while (*p == ' ' || *p == '\t')
    ++p;
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  std::int32_t v = 0;
  for (; *p >= '0' && *p <= '9'; ++p)
    v = v * 10 + (*p - '0');
  return negative ? -v : v;
}

std::int32_t read_numeric_field(input_stream& in, record_buffer& record) {
  take(in, record.bytes, FIELD_SIZE);
  record.bytes[FIELD_SIZE] = 0;
  return field_value(record.bytes);
}

void convert_file(conversion& c, input_stream& in, std::string_view name) {
  begin_job(c.job, name);
  run_commands(c, in);
  close_input(in);
  end_job(c.job, name);
}
