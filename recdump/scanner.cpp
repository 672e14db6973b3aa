#include "scanner.h"

#include <algorithm>
#include <cstring>

#include "numeric_field.h"
#include "pen_rules.h"

const char* const NOTE_TAGS[NOTE_KINDS] = {
    "unknown",    "look-alike", "zero-byte",       "short-record", "short-field",
    "short-band", "long-band",  "negative-length", "carried",      "band-end-before-start",
    "read-error", "odd-field"};

namespace {

// Marks bytes [0, n) of the record buffer as read from `offset` on.
void mark_read(scanner& s, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    s.origin[i] = {s.offset + i, s.file, false};
}

// Reads the field of an SS or IS record into the buffer and `r`.
void read_field(scanner& s, input_stream& in, record_view& r) {
  std::size_t got = 0;
  r.value = read_numeric_field(in, s.record, &got);
  mark_read(s, got);
  s.offset += got;
  r.field_got = static_cast<std::uint8_t>(got);
  std::memcpy(r.field, s.record.bytes, FIELD_SIZE);
  if (!is_well_formed_field(load_bytes(r.field, FIELD_SIZE))) r.notes |= NOTE_ODD_FIELD;
  if (got < FIELD_SIZE) {
    r.notes |= NOTE_SHORT_FIELD | NOTE_CARRIED;
    std::copy(s.origin, s.origin + FIELD_SIZE, r.field_from);
  }
}

// IS: the pen is saved, the band is read (as much of it as there is) and its
// image line goes at the pen, which then moves down a line.
void read_band(scanner& s, input_stream& in, record_view& r) {
  s.saved_pen = s.pen;
  s.saved_by = {r.offset, s.file, false};
  s.band_started = true;
  read_field(s, in, r);
  r.asked = band_count_asked(r.value);
  if (r.value < 0) r.notes |= NOTE_NEGATIVE_LENGTH;
  if (r.asked > BAND_CAPACITY) r.notes |= NOTE_LONG_BAND;
  std::size_t n = ensure(in, r.asked);
  mark_read(s, keep_band_start(s.record, in.pos, n));
  r.band_head_len = static_cast<std::uint8_t>(std::min(n, record_view::BAND_HEAD));
  std::memcpy(r.band_head, in.pos, r.band_head_len);
  in.pos += n;
  s.offset += n;
  r.count = static_cast<std::uint32_t>(n);
  if (r.count < r.asked) r.notes |= NOTE_SHORT_BAND;
  r.band_at = s.pen;
  after_band(s.pen);
}

}  // namespace

std::uint32_t code_notes(const unsigned char* code) {
  if (command_of(code) != command::other) return 0;
  std::uint32_t notes = NOTE_UNKNOWN;
  if (code[0] == 0 || code[1] == 0) notes |= NOTE_ZERO_BYTE;
  for (int k = 0; k < COMMAND_KINDS - 1; ++k) {
    const char* known = COMMAND_NAMES[k];
    auto case_only = [](unsigned char a, char b) {
      unsigned d = a ^ static_cast<unsigned char>(b);
      return d == 0 || d == 0x20;
    };
    if (case_only(code[0], known[0]) && case_only(code[1], known[1])) notes |= NOTE_LOOK_ALIKE;
  }
  return notes;
}

void begin_file(scanner& s, std::int32_t file) {
  // Each file's pages follow the earlier files' in the job, from page 1.
  s.earlier_pages += s.page;
  s.file = file;
  s.offset = 0;
  page_start(s.pen);
  s.page = 1;
  s.band_started = false;
}

bool next_record(scanner& s, input_stream& in, record_view& r) {
  r.offset = s.offset;
  r.notes = 0;
  std::size_t got = take(in, s.record.bytes, RECORD_SIZE);
  if (got == 0) return false;
  mark_read(s, std::min(got, std::size_t{2}));
  r.third = got == RECORD_SIZE ? s.record.bytes[2] : 0;
  s.record.bytes[2] = 0;
  s.origin[2] = {r.offset, s.file, true};
  s.offset += got;
  r.got = static_cast<std::uint8_t>(got);
  if (got < RECORD_SIZE) {
    r.notes |= NOTE_SHORT_RECORD;
    if (got < 2) r.notes |= NOTE_CARRIED;
    std::copy(s.origin, s.origin + 2, r.code_from);
  }
  r.code[0] = s.record.bytes[0];
  r.code[1] = s.record.bytes[1];
  r.kind = command_of(r.code);
  switch (r.kind) {
    case command::lf:
      line_feed(s.pen);
      break;
    case command::ff:
      page_start(s.pen);
      s.page = next_page_number(s.page);
      break;
    case command::ss:
      read_field(s, in, r);
      s.pen.x += skip_distance(r.value);
      break;
    case command::is:
      read_band(s, in, r);
      break;
    case command::ie:
      if (!s.band_started) {
        r.notes |= NOTE_BAND_END_BEFORE_START;
        r.restored_from = s.saved_by;
      }
      band_end(s.pen, s.saved_pen);
      break;
    case command::dw:
      break;
    case command::other:
      r.notes |= code_notes(r.code);
      break;
  }
  r.pen = s.pen;
  r.page = s.page;
  return true;
}
