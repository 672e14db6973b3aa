#include "convert.h"

#include <cstring>

#include "output/image_band.h"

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
// steps. The moves of recent ones are kept, keyed by the field's five bytes (a
// key with its top byte set matches no field).
struct skip_memo {
  static constexpr int SLOTS = 16;
  struct slot {
    std::uint64_t field = ~0ull;
    double move = 0;
  };
  slot slots[SLOTS];
  double move_of(std::uint64_t field) {
    slot& s = slots[(field * 0x9E3779B97F4A7C15ull) >> 60];
    if (s.field != field) [[unlikely]] {
      s.field = field;
      s.move = skip_dots(field_value_of(field));
    }
    return s.move;
  }
};

// The state the command loop hands back: the pen, the place in the input and
// bytes 0 to 4 of the record buffer.
void hand_back(job_writer& w, input_stream& in, record_buffer& record, pen_position pen,
               const unsigned char* p, std::uint64_t bytes) {
  w.pen = pen;
  in.pos = p;
  store_bytes(record.bytes, bytes);
}

// A read near the end of the data, through the stream: bytes not delivered
// keep what the record buffer held. Returns the new bytes 0 to 4; `got` is the
// count delivered.
std::uint64_t read_short(input_stream& in, const unsigned char* p, std::uint64_t bytes,
                         std::size_t n, std::size_t& got) {
  unsigned char text[FIELD_SIZE];
  store_bytes(text, bytes);
  in.pos = p;
  got = take(in, text, n);
  return load_bytes(text, FIELD_SIZE);
}

void run_commands(job_writer& w, input_stream& in, record_buffer& record) {
  if (w.out->error != 0) return;
  // The loop keeps the pen, its place in the input and the record buffer in
  // locals. Bytes 0 to 4 of the buffer are `field`, with the code of the last
  // record over bytes 0 and 1 and byte 2 cleared, unless `last` says a field
  // came after it; so a record costs nothing here.
  constexpr std::uint32_t AFTER_FIELD = 0x10000;
  std::uint64_t field = load_bytes(record.bytes, FIELD_SIZE);
  std::uint32_t last = AFTER_FIELD;
#define BUFFER_BYTES() (last == AFTER_FIELD ? field : (field & ~0xFFFFFFull) | last)
  pen_position pen = w.pen;
  const unsigned char* p = in.pos;
  // While p is at or below `limit`, a whole record and a whole field are at
  // hand. Kept as a number so that no pointer points before the buffer.
  auto limit_of = [](const input_stream& s) {
    return reinterpret_cast<std::uintptr_t>(s.end) - (RECORD_SIZE + FIELD_SIZE);
  };
  std::uintptr_t limit = limit_of(in);
  skip_memo skips;
  for (;;) {
    std::uint16_t code;
    if (reinterpret_cast<std::uintptr_t>(p) <= limit) {
      // The common records, with the whole of them at hand: one load holds
      // the record and, after a skip, its field.
      std::uint64_t ahead;
      std::memcpy(&ahead, p, sizeof ahead);
      code = static_cast<std::uint16_t>(ahead);
      p += RECORD_SIZE;
      if (code == code_of("SS")) {
        field = ahead >> 24;
        last = AFTER_FIELD;
        p += FIELD_SIZE;
        pen.x += skips.move_of(field);
        continue;
      }
      last = code;
      if (code == code_of("LF")) {
        line_feed(pen);
      } else if (code == code_of("FF") || code == code_of("IS") || code == code_of("IE")) {
        goto dispatch;  // (a plain if-else here runs markedly slower)
      }
      {
        // The next record is in the same load: a line feed or a skip there
        // is taken at once.
        auto next = static_cast<std::uint16_t>(ahead >> 24);
        if (next == code_of("LF")) {
          last = next;
          p += RECORD_SIZE;
          line_feed(pen);
        } else if (next == code_of("SS") && reinterpret_cast<std::uintptr_t>(p) <= limit) {
          std::memcpy(&ahead, p, sizeof ahead);
          field = ahead >> 24;
          last = AFTER_FIELD;
          p += RECORD_SIZE + FIELD_SIZE;
          pen.x += skips.move_of(field);
        }
      }
      continue;
    } else {
      std::size_t got;
      field = read_short(in, p, BUFFER_BYTES(), RECORD_SIZE, got) & ~0xFF0000ull;
      last = AFTER_FIELD;
      p = in.pos;
      limit = limit_of(in);
      if (got == 0) break;
      code = static_cast<std::uint16_t>(field);
    }
    // Form feeds, bands and band ends, and every record near the end of the
    // data.
  dispatch:
    switch (code) {
      case code_of("DW"):
        break;
      case code_of("LF"):
        line_feed(pen);
        break;
      case code_of("SS"): {  // only near the end of the data
        std::size_t got;
        field = read_short(in, p, BUFFER_BYTES(), FIELD_SIZE, got);
        last = AFTER_FIELD;
        p = in.pos;
        limit = limit_of(in);
        pen.x += skips.move_of(field);
        break;
      }
      case code_of("FF"):
        page_break(w);
        pen = w.pen;
        if (w.out->error != 0) return hand_back(w, in, record, pen, p, BUFFER_BYTES());
        break;
      case code_of("IS"):
        hand_back(w, in, record, pen, p, BUFFER_BYTES());
        band_start(w, in, record);
        field = load_bytes(record.bytes, FIELD_SIZE);
        last = AFTER_FIELD;
        p = in.pos;
        limit = limit_of(in);
        pen = w.pen;
        if (w.out->error != 0) return;
        break;
      case code_of("IE"):
        band_end(pen, w);
        break;
      default:
        break;
    }
  }
  hand_back(w, in, record, pen, p, BUFFER_BYTES());
#undef BUFFER_BYTES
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
