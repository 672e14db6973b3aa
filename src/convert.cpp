#include "conversion.h"

#include <cstring>

#include "byte_order.h"
#include "numeric_field.h"
#include "output/image_band.h"
#include "pen_rules.h"

namespace {

// Bytes 0 to 4 of the record buffer, as the command loop keeps them.
//
// Every record read writes the code over bytes 0 and 1 and clears byte 2;
// every field read writes bytes 0 to 4. The loop does not store those record
// by record: `field` holds the five bytes as the last field read (or read near
// the end of the data) left them, and `code` the code of a record read since
// then, or NONE. The buffer's bytes are always `current()`.
struct kept_bytes {
  static constexpr std::uint32_t NONE = 0x10000;  // no record since `field`
  std::uint64_t field = 0;
  std::uint32_t code = NONE;

  std::uint64_t current() const {
    return code == NONE ? field : (field & ~std::uint64_t{0xFFFFFF}) | code;
  }
  void after_record(std::uint16_t c) { code = c; }
  void after_field(std::uint64_t f) {
    field = f;
    code = NONE;
  }
};

// IS: the pen is saved for the band end, the length field and then the band
// are read (as much of it as the data holds), and the band goes out as one
// image line at the pen. A whole band is contiguous in the input buffer, so it
// is converted where it lies.
void band_start(job_writer& w, input_stream& in, record_buffer& record) {
  w.saved_pen = w.pen;
  std::int32_t length = read_numeric_field(in, record);
  std::size_t n = ensure(in, band_count_asked(length));
  const unsigned char* data = in.pos;
  in.pos += n;
  keep_band_start(record, data, n);
  write_image_band(w, data, n);
}

// The state the command loop hands back: the pen, the place in the input and
// bytes 0 to 4 of the record buffer.
void hand_back(job_writer& w, input_stream& in, record_buffer& record, pen_position pen,
               const unsigned char* p, std::uint64_t bytes) {
  w.pen = pen;
  in.pos = p;
  store_bytes(record.bytes, bytes);
}

// A read of `n` bytes near the end of the data, through the stream: bytes not
// delivered keep what the record buffer held. Returns the new bytes 0 to 4;
// `got` is the count delivered.
std::uint64_t read_near_end(input_stream& in, const unsigned char* p, std::uint64_t bytes,
                            std::size_t n, std::size_t& got) {
  unsigned char text[FIELD_SIZE];
  store_bytes(text, bytes);
  in.pos = p;
  got = take(in, text, n);
  return load_bytes(text, FIELD_SIZE);
}

// The last position at which a whole record and a whole field are at hand, and
// an 8-byte load stays within the data. Kept as a number so that no pointer
// points before the buffer.
std::uintptr_t fast_limit(const input_stream& in) {
  static_assert(RECORD_SIZE + FIELD_SIZE == sizeof(std::uint64_t));
  return reinterpret_cast<std::uintptr_t>(in.end) - (RECORD_SIZE + FIELD_SIZE);
}

// Runs the records of one stream, from in.pos to the end of the data.
//
// The pen, the input position and the record buffer's bytes live in locals
// while records go by. The paths:
//
//   fast path    a whole record and field are at hand: one 8-byte load holds
//                the record and either its field (SS) or the next record's
//                code. SS, LF, DW and unknown codes are done here, and a
//                following LF or SS straight from the same load.
//   slow_record  FF, IS and IE, and every record near the end of the data.
//                Form feeds and bands call the job writer, handing it the
//                loop's state and reloading it after.
//   near the end records and fields go through read_near_end, which refills
//                the input and keeps the buffer's earlier bytes where a read
//                falls short.
//
// Every path leaves through `done`, which hands the state back.
void run_commands(job_writer& w, input_stream& in, record_buffer& record) {
  if (w.out->error != 0) return;
  kept_bytes bytes;
  bytes.after_field(load_bytes(record.bytes, FIELD_SIZE));
  pen_position pen = w.pen;
  const unsigned char* p = in.pos;
  std::uintptr_t limit = fast_limit(in);
  skip_memo skips;
  for (;;) {
    std::uint16_t code;
    if (reinterpret_cast<std::uintptr_t>(p) <= limit) {
      std::uint64_t ahead = load_le64(p);  // this record's 3 bytes, then 5 more
      code = static_cast<std::uint16_t>(ahead);
      p += RECORD_SIZE;
      if (code == code_of("SS")) {
        bytes.after_field(ahead >> 24);
        p += FIELD_SIZE;
        pen.x += skips.distance_of(bytes.field);
        continue;
      }
      bytes.after_record(code);
      if (code == code_of("LF")) {
        line_feed(pen);
      } else if (code == code_of("FF") || code == code_of("IS") || code == code_of("IE")) {
        // A jump rather than an if-else around the rest, which GCC lays out
        // worse (`if (!slow) { ...; continue; }`; see bench/README.md).
        goto slow_record;
      }
      // The next record's code is bytes 3 and 4 of the same load.
      auto next = static_cast<std::uint16_t>(ahead >> 24);
      if (next == code_of("LF")) {
        bytes.after_record(next);
        p += RECORD_SIZE;
        line_feed(pen);
      } else if (next == code_of("SS") && reinterpret_cast<std::uintptr_t>(p) <= limit) {
        bytes.after_field(load_le64(p) >> 24);
        p += RECORD_SIZE + FIELD_SIZE;
        pen.x += skips.distance_of(bytes.field);
      }
      continue;
    }
    {
      // Near the end of the data: the record through the stream.
      std::size_t got;
      std::uint64_t read = read_near_end(in, p, bytes.current(), RECORD_SIZE, got);
      bytes.after_field(read & ~std::uint64_t{0xFF0000});  // byte 2 cleared
      p = in.pos;
      limit = fast_limit(in);
      if (got == 0) goto done;
      code = static_cast<std::uint16_t>(bytes.field);
    }

    // ---- slow_record: form feeds, bands and band ends, and every record near
    // the end of the data.
  slow_record:
    switch (code) {
      case code_of("LF"):
        line_feed(pen);
        break;
      case code_of("SS"): {  // only near the end of the data
        std::size_t got;
        bytes.after_field(read_near_end(in, p, bytes.current(), FIELD_SIZE, got));
        p = in.pos;
        limit = fast_limit(in);
        pen.x += skips.distance_of(bytes.field);
        break;
      }
      case code_of("FF"):
        if (!page_break(w)) goto done;
        pen = w.pen;
        break;
      case code_of("IS"):
        hand_back(w, in, record, pen, p, bytes.current());
        band_start(w, in, record);
        bytes.after_field(load_bytes(record.bytes, FIELD_SIZE));
        p = in.pos;
        limit = fast_limit(in);
        pen = w.pen;
        if (w.out->error != 0) goto done;
        break;
      case code_of("IE"):
        band_end(pen, w.saved_pen);
        break;
      default:  // DW and every code not known
        break;
    }
  }
done:
  hand_back(w, in, record, pen, p, bytes.current());
}

}  // namespace

int convert_file(conversion& c, input_stream& in, std::string_view name) {
  begin_job(c.job, name);
  run_commands(c.job, in, c.record);
  close_input(in);
  end_job(c.job, name);
  return in.error;
}

int convert_stream(input_stream& in, std::string_view name, text_stream& job, text_stream& log) {
  conversion c;
  c.job.out = &job;
  c.job.log = &log;
  return convert_file(c, in, name);
}
