// A check shared by the recdump tests and its fuzz target: the fast path of
// --summary and --json (fast_records) interleaved with the scanner, as
// dump_file runs them, against the scanner alone, over the same files as one
// run. Returns "" when they agree, or what differs first.
#pragma once

#include <string>
#include <vector>

#include "fast_records.h"
#include "scanner.h"
#include "support/recdump_run.h"
#include "tally.h"

namespace fast_check_detail {

struct seen {
  std::uint64_t offset;
  command kind;
  double x, y;
  std::int32_t page;
  std::uint64_t field;  // SS: the field's bytes, byte 0 lowest; else 0
  std::uint32_t notes;  // but those of the code alone, which the fast path leaves to its table
  bool operator==(const seen&) const = default;
};

inline bool same(const byte_origin& a, const byte_origin& b) {
  return a.offset == b.offset && a.file == b.file && a.cleared == b.cleared;
}

inline seen seen_of(const record_view& v) {
  return {v.offset,
          v.kind,
          v.pen.x,
          v.pen.y,
          v.page,
          v.kind == command::ss ? load_bytes(v.field, FIELD_SIZE) : 0,
          v.notes & ~CODE_NOTES};
}

}  // namespace fast_check_detail

inline std::string fast_runs_differ(const std::vector<std::string>& files, recdump_buffers& buf,
                                    std::size_t chunk) {
  using namespace fast_check_detail;
  static code_table_ptr slow_codes = new_code_table();
  static code_table_ptr fast_codes = new_code_table();
  scanner a, b;
  for (std::size_t i = 0; i < files.size(); ++i) {
    auto file = static_cast<std::int32_t>(i);
    std::string where = "file " + std::to_string(i) + ": ";
    std::vector<seen> want, got;
    tally ta, tb;
    record_view v;

    clear_codes(*slow_codes);
    input_stream in = open_memory(files[i], buf, chunk);
    begin_file(a, file);
    while (next_record(a, in, v)) {
      count_record(ta, *slow_codes, v);
      want.push_back(seen_of(v));
    }

    clear_codes(*fast_codes);
    in = open_memory(files[i], buf, chunk);
    begin_file(b, file);
    for (;;) {
      fast_records(b, in, tb, *fast_codes, [&](const fast_record& r) {
        got.push_back({r.offset, r.kind, r.pen.x, r.pen.y, r.page,
                       r.kind == command::ss ? r.field : 0, r.notes});
      });
      if (!next_record(b, in, v)) break;
      count_record(tb, *fast_codes, v);
      got.push_back(seen_of(v));
    }

    if (got != want) return where + "the records";
    for (int k = 0; k < COMMAND_KINDS; ++k)
      if (tb.by_kind[k] != ta.by_kind[k]) return where + "the count of a kind of record";
    for (int k = 0; k < NOTE_KINDS; ++k)
      if (tb.notes[k] != ta.notes[k]) return where + "the count of note " + NOTE_TAGS[k];
    if (tb.bands != ta.bands || tb.band_bytes != ta.band_bytes) return where + "the bands";
    if (tb.least_x != ta.least_x || tb.greatest_x != ta.greatest_x || tb.least_y != ta.least_y ||
        tb.greatest_y != ta.greatest_y)
      return where + "the pen's extent";
    if (fast_codes->seen_count != slow_codes->seen_count) return where + "the unknown codes";
    for (std::uint32_t k = 0; k < slow_codes->seen_count; ++k)
      if (fast_codes->count[slow_codes->seen[k]] != slow_codes->count[slow_codes->seen[k]])
        return where + "the count of an unknown code";
    for (std::size_t k = 0; k <= FIELD_SIZE; ++k)
      if (b.record.bytes[k] != a.record.bytes[k]) return where + "the record buffer";
    for (std::size_t k = 0; k < FIELD_SIZE; ++k)
      if (!same(b.origin[k], a.origin[k]))
        return where + "where the record buffer's bytes came from";
    if (!same(b.saved_by, a.saved_by)) return where + "the band start that saved the pen";
    if (b.offset != a.offset || b.page != a.page) return where + "the offset or page";
    if (b.pen.x != a.pen.x || b.pen.y != a.pen.y) return where + "the pen";
    if (b.saved_pen.x != a.saved_pen.x || b.saved_pen.y != a.saved_pen.y)
      return where + "the saved pen";
  }
  return "";
}
