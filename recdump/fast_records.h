// The fast path of --summary, --json and the listing: runs of records taken straight from
// the input buffer, without the scanner's bookkeeping for each.
//
// While a whole record and field are at hand, every record but a band start
// is read here eight bytes at a time: nothing can fall short, so no byte of
// the record buffer needs its origin noted until the run ends. A band start,
// and every record near the end of the data, is left to next_record. The
// tally (all but the notes in CODE_NOTES, which the code table gives), the
// code table and the scanner's state (record buffer and where its bytes came
// from, pen, page, offset) come out as next_record and count_record would
// have left them; `each` sees every record as it goes.
#pragma once

#include <algorithm>
#include <cstdint>

#include "byte_order.h"
#include "input_stream.h"
#include "numeric_field.h"
#include "pen_rules.h"
#include "scanner.h"
#include "tally.h"

// One record of a fast run, as `each` sees it.
struct fast_record {
  std::uint64_t offset = 0;           // in its file
  const unsigned char* at = nullptr;  // its bytes, and for SS its field's after them
  command kind = command::other;
  pen_position pen;         // after the record
  std::int32_t page = 0;    // after the record
  std::uint64_t field = 0;  // SS: the field's five bytes, byte 0 lowest
  std::uint32_t notes = 0;  // NOTE_BAND_END_BEFORE_START, NOTE_ODD_FIELD or none
};

// `v` as next_record would have left it for the record `p` with `notes`
// (p's and, for an unknown code, code_notes'), but for an SS field's value,
// left to the caller (most records so viewed are never shown), and for a
// band end's `restored_from`. Every member a record of the fast path has is
// set, so that `v` may be one viewed before.
inline void view_fast(record_view& v, const fast_record& p, std::uint32_t notes) {
  v.offset = p.offset;
  v.code[0] = p.at[0];
  v.code[1] = p.at[1];
  v.kind = p.kind;
  v.got = RECORD_SIZE;
  v.third = p.at[2];
  v.notes = notes;
  v.pen = p.pen;
  v.page = p.page;
  v.field_got = 0;
  v.asked = 0;
  v.count = 0;
  v.band_head_len = 0;
  if (p.kind == command::ss) {
    store_bytes(v.field, p.field);
    v.field_got = FIELD_SIZE;
  }
}

namespace fast_detail {

// What a fast run's loop keeps in registers, for its end.
struct fast_run_end {
  const unsigned char* start = nullptr;        // the run's first record
  const unsigned char* p = nullptr;            // past its last
  const unsigned char* last_record = nullptr;  // its last
  const unsigned char* last_field = nullptr;   // the SS record of its last field, or none
  const std::uint64_t* by_kind = nullptr;      // COMMAND_KINDS counts
  std::uint64_t early_ends = 0, odd_fields = 0;
};

// The end of a fast run: the record buffer as the last record and the last
// field left it, the scanner moved on, and the counts and the pen's extent
// into the tally. Out of line, with the coordinates apart: were they stored
// side by side in the loop's function, GCC 12 would keep them in pairs in
// vector registers and pair and unpair them around every record (hot:
// measure with bench/run --callgrind before changing).
void end_fast_run(scanner& s, input_stream& in, tally& t, const fast_run_end& e, double pen_x,
                  double pen_y, double least_x, double greatest_x, double least_y,
                  double greatest_y);

// The skip distances of recent fields, as skip_memo keeps them for rec2job,
// and whether each is well formed: one look-up gives both.
struct field_memo {
  struct slot {
    std::uint64_t key = NO_KEY;  // the field; none: fields are 40 bits
    double distance = 0;
    bool odd = false;
  };
  slot_cache<slot, 4> slots;

  const slot& of(std::uint64_t field) {
    return slots.of(field, [field](slot& s) {
      s.distance = skip_distance(field_value_of(field));
      s.odd = !is_well_formed_field(field);
    });
  }
};

}  // namespace fast_detail

// The predicate that takes every record: `stop(ahead, offset)` is asked of
// each record before it is taken, with the eight bytes from its start (byte 0
// lowest) and its offset, and a true ends the run before it.
struct take_all {
  constexpr bool operator()(std::uint64_t /*ahead*/, std::uint64_t /*offset*/) const {
    return false;
  }
};

// The run also ends before the record at offset `before`.
template <typename Each, typename Stop = take_all>
void fast_records(scanner& s, input_stream& in, tally& t, code_table& codes, Each&& each,
                  Stop&& stop = {}, std::uint64_t before = UINT64_MAX) {
  static_assert(RECORD_SIZE + FIELD_SIZE == sizeof(std::uint64_t));
  const unsigned char* const start = in.pos;
  const std::uint64_t start_offset = s.offset;
  if (in.end - start < 8) return;
  if (before <= start_offset) return;
  // The last place an 8-byte load fits, or before `before`.
  const unsigned char* const last =
      before - start_offset > static_cast<std::uint64_t>(in.end - 8 - start)
          ? in.end - 8
          : start + (before - start_offset - 1);
  const unsigned char* p = start;
  const unsigned char* last_record = nullptr;
  const unsigned char* last_field = nullptr;  // the SS record of the last field
  double pen_x = s.pen.x, pen_y = s.pen.y;
  // The pen only goes down between jumps (form feeds and band ends), so its
  // lowest point is taken at each jump and at the end.
  double least_x = t.least_x, greatest_x = t.greatest_x;
  double least_y = std::min(t.least_y, pen_y), greatest_y = t.greatest_y;
  std::uint64_t by_kind[COMMAND_KINDS] = {};
  std::uint64_t early_ends = 0;
  std::uint64_t odd_fields = 0;
  fast_record r;
  fast_detail::field_memo fields;
  // Applies one of the pen rules to the pen's coordinates.
  auto move_pen = [&pen_x, &pen_y](auto rule) {
    pen_position pen{pen_x, pen_y};
    rule(pen);
    pen_x = pen.x;
    pen_y = pen.y;
  };
  while (p <= last) {
    std::uint64_t ahead = load_le64(p);
    if (stop(ahead, start_offset + static_cast<std::uint64_t>(p - start))) break;
    auto code = static_cast<std::uint16_t>(ahead);
    r.notes = 0;
    r.kind = kind_of_code(code);  // the commonest first: see kind_of_code
    if (r.kind == command::ss) {
      r.field = ahead >> 24;
      const fast_detail::field_memo::slot& f = fields.of(r.field);
      if (f.odd) [[unlikely]] {
        r.notes = NOTE_ODD_FIELD;
        ++odd_fields;
      }
      pen_x += f.distance;
      least_x = std::min(least_x, pen_x);
      greatest_x = std::max(greatest_x, pen_x);
      last_field = p;
    } else if (r.kind == command::lf) {
      move_pen([](pen_position& pen) { line_feed(pen); });
    } else if (r.kind == command::dw) {
    } else if (r.kind == command::ff) {
      least_y = std::min(least_y, pen_y);
      move_pen([](pen_position& pen) { page_start(pen); });
      s.page = next_page_number(s.page);
    } else if (r.kind == command::ie) {
      least_y = std::min(least_y, pen_y);
      if (!s.band_started) {
        r.notes = NOTE_BAND_END_BEFORE_START;
        ++early_ends;
      }
      move_pen([&s](pen_position& pen) { band_end(pen, s.saved_pen); });
      least_x = std::min(least_x, pen_x);
      greatest_x = std::max(greatest_x, pen_x);
      least_y = std::min(least_y, pen_y);
      greatest_y = std::max(greatest_y, pen_y);
    } else if (r.kind == command::is) {
      break;
    } else {
      add_code(codes, code, 1);
    }
    ++by_kind[static_cast<int>(r.kind)];
    r.offset = s.offset + static_cast<std::uint64_t>(p - start);
    r.at = p;
    r.pen = {pen_x, pen_y};
    r.page = s.page;
    each(static_cast<const fast_record&>(r));
    last_record = p;
    p += r.kind == command::ss ? RECORD_SIZE + FIELD_SIZE : RECORD_SIZE;
  }
  if (last_record == nullptr) return;
  fast_detail::fast_run_end e;
  e.start = start;
  e.p = p;
  e.last_record = last_record;
  e.last_field = last_field;
  e.by_kind = by_kind;
  e.early_ends = early_ends;
  e.odd_fields = odd_fields;
  fast_detail::end_fast_run(s, in, t, e, pen_x, pen_y, least_x, greatest_x, least_y, greatest_y);
}
