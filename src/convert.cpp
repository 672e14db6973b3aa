#include "convert.h"

#include "image_band.h"

namespace {

constexpr unsigned code_of(const char (&text)[3]) {
  return static_cast<unsigned char>(text[0]) | static_cast<unsigned char>(text[1]) << 8;
}

// Bytes 0 to 4 of the record buffer as one number, byte 0 lowest. The command
// loop keeps them so, in a register; the buffer itself is written back only
// where someone else reads it.
std::uint64_t load_bytes(const unsigned char* p, std::size_t n) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < n; ++i)
    v |= static_cast<std::uint64_t>(p[i]) << (8 * i);
  return v;
}

void store_bytes(unsigned char* p, std::uint64_t v) {
  for (std::size_t i = 0; i < FIELD_SIZE; ++i)
    p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// The field conversion on bytes 0 to 4 held in `v`; byte 5 is the zero above.
inline std::int32_t field_value_of(std::uint64_t v) {
  // Five digits, the usual case: all at once.
  constexpr std::uint64_t high = 0xF0F0F0F0F0;
  constexpr std::uint64_t zeros = 0x3030303030;
  if ((v & high) == zeros && ((v + 0x0606060606) & high) == zeros) {
    std::uint64_t d = ((v << 24) | 0x303030) & 0x0F0F0F0F0F0F0F0F;  // 000ddddd
    d = (d * 10 + (d >> 8)) & 0x00FF00FF00FF00FF;
    d = (d * 100 + (d >> 16)) & 0x0000FFFF0000FFFF;
    d = (d * 10000 + (d >> 32)) & 0xFFFFFFFF;
    return static_cast<std::int32_t>(d);
  }
  auto at = [v](int i) { return static_cast<unsigned>(v >> (8 * i)) & 0xFF; };
  int i = 0;
  while (at(i) == ' ' || at(i) == '\t')
    ++i;
  bool negative = at(i) == '-';
  if (at(i) == '-' || at(i) == '+') ++i;
  std::int32_t n = 0;
  for (; at(i) - '0' < 10u; ++i)
    n = n * 10 + static_cast<std::int32_t>(at(i) - '0');
  return negative ? -n : n;
}

// Skip fields repeat: a stream's skips are a handful of margins and column
// steps. Recent conversions are kept, keyed by the field's five bytes (a key
// with its top byte set matches no field).
struct field_memo {
  static constexpr int SLOTS = 16;
  std::uint64_t key[SLOTS];
  std::int32_t value[SLOTS];
  field_memo() {
    for (auto& k : key)
      k = ~0ull;
  }
  std::int32_t convert(std::uint64_t v) {
    auto slot = static_cast<unsigned>((v * 0x9E3779B97F4A7C15ull) >> 60);
    if (key[slot] != v) {
      key[slot] = v;
      value[slot] = field_value_of(v);
    }
    return value[slot];
  }
};

void run_commands(job_writer& w, input_stream& in, record_buffer& record) {
  if (w.out->error != 0) return;
  // The loop keeps the pen, its place in the input and bytes 0 to 4 of the
  // record buffer in locals, and hands them back wherever they are read.
  std::uint64_t bytes = load_bytes(record.bytes, FIELD_SIZE);
  double x = w.pen.x;
  double y = w.pen.y;
  const unsigned char* p = in.pos;
  const unsigned char* end = in.end;
  field_memo memo;
  // A short read, near the end of the data: through the stream.
  auto take_short = [&](std::size_t n) {
    unsigned char text[FIELD_SIZE];
    store_bytes(text, bytes);
    in.pos = p;
    std::size_t k = take(in, text, n);
    p = in.pos;
    end = in.end;
    bytes = load_bytes(text, FIELD_SIZE);
    return k;
  };
  for (;;) {
    std::uint16_t code;
    if (static_cast<std::size_t>(end - p) >= RECORD_SIZE) {
      code = static_cast<std::uint16_t>(p[0] | p[1] << 8);
      bytes = (bytes & ~0xFFFFFFull) | code;
      p += RECORD_SIZE;
    } else {
      if (take_short(RECORD_SIZE) == 0) break;
      bytes &= ~0xFF0000ull;
      code = static_cast<std::uint16_t>(bytes);
    }
    switch (code) {
      case code_of("DW"):
        break;
      case code_of("LF"):
        y -= LINE_PITCH;
        x = 0;
        break;
      case code_of("SS"):
        if (static_cast<std::size_t>(end - p) >= FIELD_SIZE) {
          bytes = load_bytes(p, FIELD_SIZE);
          p += FIELD_SIZE;
        } else {
          take_short(FIELD_SIZE);
        }
        x += memo.convert(bytes) * DOT_PITCH;
        break;
      case code_of("FF"):
        page_break(w);
        x = w.pen.x;
        y = w.pen.y;
        if (w.out->error != 0) return;
        break;
      case code_of("IS"):
        w.pen = {x, y};
        store_bytes(record.bytes, bytes);
        in.pos = p;
        band_start(w, in, record);
        p = in.pos;
        end = in.end;
        bytes = load_bytes(record.bytes, FIELD_SIZE);
        x = w.pen.x;
        y = w.pen.y;
        if (w.out->error != 0) return;
        break;
      case code_of("IE"):
        x = w.saved_pen.x;
        y = w.saved_pen.y;
        break;
      default:
        break;
    }
  }
  w.pen = {x, y};
  in.pos = p;
  store_bytes(record.bytes, bytes);
}

}  // namespace

std::int32_t field_value(const unsigned char* text) {
  std::size_t n = 0;
  while (n < FIELD_SIZE && text[n] != 0)
    ++n;
  return field_value_of(load_bytes(text, n));
}

std::int32_t read_numeric_field(input_stream& in, record_buffer& record) {
  take(in, record.bytes, FIELD_SIZE);
  record.bytes[FIELD_SIZE] = 0;
  return field_value(record.bytes);
}

void convert_file(conversion& c, input_stream& in, std::string_view name) {
  begin_job(c.job, name);
  run_commands(c.job, in, c.record);
  close_input(in);
  end_job(c.job, name);
}
