/*
 * Settles the scanner and the tally after a fast run, rebuilding the record buffer and its origins
 * from the run's last record and last field alone.
 */
#include "fast_records.h"

namespace fast_detail {

namespace {

// Copies bytes [from, to) of the read at `p` into the record buffer and notes
// them as read there; `base` is where the scanner's offset points.
void keep(scanner& s, const unsigned char* base, const unsigned char* p, std::size_t from,
          std::size_t to) {
  for (std::size_t i = from; i < to; ++i) {
    s.record.bytes[i] = p[i];
    s.origin[i] = {s.offset + static_cast<std::uint64_t>(p - base) + i, s.file, false};
  }
}

}  // namespace

void end_fast_run(scanner& s, input_stream& in, tally& t, const fast_run_end& e, double pen_x,
                  double pen_y, double least_x, double greatest_x, double least_y,
                  double greatest_y) {
  const unsigned char* start = e.start;
  if (e.last_field == e.last_record) {
    keep(s, start, e.last_field + RECORD_SIZE, 0, FIELD_SIZE);
    s.record.bytes[FIELD_SIZE] = 0;
  } else {
    // An earlier field survives only in bytes 3-4. In a run from offset 100 with SS at 106 and LF
    // last at 114, those come from 112 and 113, bytes 0-1 from 114 and 115.
    if (e.last_field != nullptr) {
      keep(s, start, e.last_field + RECORD_SIZE, 3, FIELD_SIZE);
      s.record.bytes[FIELD_SIZE] = 0;
    }
    keep(s, start, e.last_record, 0, 2);
    s.record.bytes[2] = 0;
    s.origin[2] = {s.offset + static_cast<std::uint64_t>(e.last_record - start), s.file, true};
  }
  s.pen = {pen_x, pen_y};
  // Moved on only now, as keep and the cleared byte's origin count from the run's start.
  s.offset += static_cast<std::uint64_t>(e.p - start);
  in.pos = e.p;

  for (int i = 0; i < COMMAND_KINDS; ++i)
    t.by_kind[i] += e.by_kind[i];
  t.notes[note_index(NOTE_BAND_END_BEFORE_START)] += e.early_ends;
  t.notes[note_index(NOTE_ODD_FIELD)] += e.odd_fields;
  t.least_x = least_x;
  t.greatest_x = greatest_x;
  // The loop takes the lowest y only at jumps, so line feeds since the last one count here.
  t.least_y = std::min(least_y, pen_y);
  t.greatest_y = greatest_y;
}

}  // namespace fast_detail
