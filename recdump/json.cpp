#include "json.h"

#include <charconv>
#include <cstring>
#include <string_view>

#include "decimal_digits.h"
#include "fast_records.h"
#include "number_text.h"
#include "numeric_field.h"
#include "text.h"
#include "toolchain.h"

using namespace json_detail;

namespace {

template <typename T>
char* put_whole(char* p, T v) {
  return std::to_chars(p, p + 24, v).ptr;
}

// A text of up to WIDE bytes, nearly every one, in one fixed copy
// (put_fixed): a number's, the offset's, a code's. A text that may be longer
// (a number of many digits, the prefix) goes by put_mostly_fixed.
constexpr std::size_t WIDE = 32;
static_assert(offset_text::SLACK >= WIDE);
template <std::size_t Wide = WIDE>
char* put_mostly_fixed(char* p, const char* text, std::size_t len) {
  if (len <= Wide) return put_fixed<Wide>(p, text, len);
  return put_chars(p, std::string_view(text, len));
}

// A number that recurs from one record to the next (a pen coordinate, the
// page), its text remade only when it changes: y changes at a line feed, the
// page at a form feed, and x takes a few values over and over (the margins
// and the steps of a stream's skips), so it has a few slots. A y remade by
// put_pen_text, which takes a short whole coordinate the short way.
// `remember(v)` makes a slot's text for `v`.
auto remember(double v) {
  return [v](remembered_number& c) {
    c.len = static_cast<std::size_t>(put_pen_text(c.text, v) - c.text);
  };
}

char* put_remembered(char* p, const remembered_number& c) {
  return put_mostly_fixed(p, c.text, c.len);
}

void reset_offset(offset_text& c) {
  c.value = 0;
  c.start = offset_text::ROOM - 1;
  std::memset(c.digits, '0', sizeof c.digits);
}

// Moves the offset's text to `to`: for a record of 3 or 8 bytes this touches
// one or two digits rather than converting the whole number.
void move_offset_far(offset_text& c, std::uint64_t to) {
  constexpr std::size_t ROOM = offset_text::ROOM;
  if (to < c.value || to - c.value > 999999 || c.start == 0) {
    char* end = put_whole(c.digits, to);
    auto n = static_cast<std::size_t>(end - c.digits);
    std::memmove(c.digits + ROOM - n, c.digits, n);
    c.start = ROOM - n;
  } else {
    c.start = add_to_digits(c.digits, c.start, ROOM, to - c.value);
  }
  c.value = to;
}

// A step of less than 10 adds to the last digit and carries through the
// nines before it, as a written-out sum, not digit by digit with divisions.
inline void move_offset(offset_text& c, std::uint64_t to) {
  std::uint64_t add = to - c.value;
  if (add >= 10 || c.start == 0) {  // or to < c.value
    move_offset_far(c, to);
    return;
  }
  if (!add_to_last_digit(c.digits, c.start, offset_text::ROOM, static_cast<unsigned>(add)))
    c.digits[--c.start] = '1';
  c.value = to;
}

// The room a record's object takes beyond its prefix: the numbers, the code,
// the field and every tag.
constexpr std::size_t RECORD_ROOM = 2048;

// A JSON string of `n` bytes (n <= 5), in place.
char* put_short_string(char* p, const unsigned char* bytes, std::size_t n) {
  *p++ = '"';
  p = put_json_bytes(p, bytes, n);
  *p++ = '"';
  return p;
}

// The most characters `{"file":NAME` takes for a name of `n` bytes: 6 a byte
// as text, 2 more as hexadecimal.
constexpr std::size_t name_room(std::size_t n) {
  return 8 * n + 32;
}

// `{"file":NAME`, and when the name is not UTF-8 `,"file_bytes":HEX` with
// its bytes, at `p`.
char* put_file_members(char* p, std::string_view name) {
  p = put_chars(p, "{\"file\":\"");
  p = put_json_text_at(p, name);
  *p++ = '"';
  if (!is_utf8(name)) {
    p = put_chars(p, ",\"file_bytes\":\"");
    p = put_hex_at(p, name);
    *p++ = '"';
  }
  return p;
}

// `{"file":NAME,"offset":` into the prefix, when it fits.
void make_prefix(json_writer& j) {
  std::string_view name = j.names[j.file];
  j.prefix_len = 0;
  if (name_room(name.size()) + 16 > json_writer::PREFIX_CAP) return;  // written with each record
  char* p = put_file_members(j.prefix, name);
  p = put_chars(p, ",\"offset\":");
  j.prefix_len = static_cast<std::size_t>(p - j.prefix);
}

void put_object_start(json_writer& j, std::int32_t file) {
  std::string_view name = j.names[file];
  if (name_room(name.size()) <= j.out->cap) {
    advance(*j.out, put_file_members(reserve(*j.out, name_room(name.size())), name));
    return;
  }
  put(*j.out, "{\"file\":");
  put_json_text(*j.out, name);
  if (is_utf8(name)) return;
  put(*j.out, ",\"file_bytes\":\"");
  constexpr std::size_t BLOCK = 1024;
  for (std::size_t at = 0; at < name.size(); at += BLOCK)
    advance(*j.out, put_hex_at(reserve(*j.out, 2 * BLOCK), name.substr(at, BLOCK)));
  put(*j.out, "\"");
}

// `,"notes":["unknown",...]`
char* put_notes(char* p, std::uint32_t notes) {
  p = put_chars(p, ",\"notes\":[");
  bool first = true;
  for (int i = 0; i < NOTE_KINDS; ++i) {
    if ((notes & (1u << i)) == 0) continue;
    if (!first) *p++ = ',';
    *p++ = '"';
    p = put_chars(p, NOTE_TAGS[i]);
    *p++ = '"';
    first = false;
  }
  *p++ = ']';
  return p;
}

// The parts of a record's object that depend on its code alone, or on its
// field's five bytes alone, made once and remembered in a few slots: a
// stream uses a handful of codes and fields over and over. Both fit their
// slots (a code's escaped bytes take at most 12 characters, a field's 30, the
// three code notes 35).
void fill_code_part(code_part& c, const unsigned char* bytes) {
  char* p = put_chars(c.text, ",\"code\":");
  c.code_len = static_cast<std::size_t>(put_short_string(p, bytes, 2) - c.text);
  std::uint32_t notes = code_notes(bytes);
  c.notes_len = notes == 0 ? 0 : static_cast<std::size_t>(put_notes(c.notes, notes) - c.notes);
}

REC2JOB_ALWAYS_INLINE const code_part& part_of_code(json_writer& j, const unsigned char* bytes) {
  unsigned code = bytes[0] | bytes[1] << 8;
  return j.codes.of(code, [bytes](code_part& c) { fill_code_part(c, bytes); });
}

// Each part is made out of line and looked up inline: inlined whole, the
// lookups' callers grow past what GCC keeps in registers.
//
// The field's value is its bytes' conversion, so the bytes are the key.
// `key` is the field's five bytes, byte 0 lowest.
void fill_field_part(field_part& f, std::uint64_t key) {
  char* q = put_chars(f.text, ",\"field\":");
  unsigned char field[FIELD_SIZE];
  store_bytes(field, key);
  q = put_short_string(q, field, FIELD_SIZE);
  q = put_chars(q, ",\"value\":");
  f.len = static_cast<std::size_t>(put_whole(q, field_value_of(key)) - f.text);
}

REC2JOB_ALWAYS_INLINE char* put_field_part(json_writer& j, char* p, std::uint64_t key) {
  const field_part& f = j.fields.of(key, [key](field_part& s) { fill_field_part(s, key); });
  return put_fixed<PART_ROOM>(p, f.text, f.len);  // at most 61
}

// Room for a record's object in the output, with its prefix written.
// Inlined, with part_of_code, as every record takes it.
constexpr std::size_t PREFIX_COPY = 96;
static_assert(PREFIX_COPY <= json_writer::PREFIX_CAP && PREFIX_COPY <= RECORD_ROOM);
REC2JOB_ALWAYS_INLINE char* begin_object(json_writer& j) {
  if (j.prefix_len == 0) {
    put_object_start(j, j.file);
    put(*j.out, ",\"offset\":");
  }
  char* p = reserve(*j.out, j.prefix_len + RECORD_ROOM);
  // A prefix of a usual name's length in one fixed copy, not a call.
  return put_mostly_fixed<PREFIX_COPY>(p, j.prefix, j.prefix_len);
}

// What every record's object has after the prefix: the offset, the code and
// the pen and page after it. Inlined, as every record takes it (hot:
// measure with bench/run --callgrind before changing).
REC2JOB_ALWAYS_INLINE char* put_common(json_writer& j, char* p, std::uint64_t offset,
                                       const code_part& code, pen_position pen, std::int32_t page) {
  move_offset(j.offset, offset);
  p = put_fixed<WIDE>(p, j.offset.digits + j.offset.start, offset_text::ROOM - j.offset.start);
  p = put_fixed<WIDE>(p, code.text, code.code_len);  // at most 22
  p = put_chars(p, ",\"x\":");
  p = put_remembered(p, j.x.of(key_of(pen.x), remember(pen.x)));
  p = put_chars(p, ",\"y\":");
  p = put_remembered(p, kept_slot(j.y, key_of(pen.y), remember(pen.y)));
  p = put_chars(p, ",\"page\":");
  return put_remembered(p, kept_slot(j.page, key_of(page), remember(page)));
}

}  // namespace

void json_begin_run(json_writer& j) {
  j.file = -1;
  j.prefix_len = 0;
  reset_offset(j.offset);
  j.x.clear();
  j.y.key = NO_KEY;
  j.page.key = NO_KEY;
  j.codes.clear();
  j.fields.clear();
}

void json_begin_file(json_writer& j, std::int32_t file) {
  j.file = file;
  make_prefix(j);
}

void json_record(json_writer& j, const record_view& v) {
  char* p = begin_object(j);
  const code_part& code = part_of_code(j, v.code);
  p = put_common(j, p, v.offset, code, v.pen, v.page);
  if (v.kind == command::ss || v.kind == command::is)
    p = put_field_part(j, p, load_bytes(v.field, FIELD_SIZE));
  if (v.kind == command::is) {
    p = put_chars(p, ",\"asked\":");
    p = put_whole(p, v.asked);
    p = put_chars(p, ",\"got\":");
    p = put_whole(p, v.count);
    p = put_chars(p, ",\"image_x\":");
    p = put_number(p, v.band_at.x);
    p = put_chars(p, ",\"image_y\":");
    p = put_number(p, v.band_at.y);
  }
  if ((v.notes & ~CODE_NOTES) != 0)
    p = put_notes(p, v.notes);
  else if (v.notes != 0)
    p = put_fixed<PART_ROOM>(p, code.notes, code.notes_len);
  p = put_chars(p, "}\n");
  advance(*j.out, p);
}

void json_fast_records(json_writer& j, scanner& s, input_stream& in, tally& t, code_table& codes,
                       std::uint64_t before, bool page_breaks) {
  if (j.prefix_len == 0) return;  // a name too long for the prefix: the scanner's way
  auto stop = [page_breaks](std::uint64_t ahead, std::uint64_t /*offset*/) {
    return page_breaks && static_cast<std::uint16_t>(ahead) == code_of("FF");
  };
  fast_records(
      s, in, t, codes,
      [&j](const fast_record& v) {
        char* p = begin_object(j);
        const code_part& code = part_of_code(j, v.at);
        p = put_common(j, p, v.offset, code, v.pen, v.page);
        if (v.kind == command::ss) p = put_field_part(j, p, v.field);
        if (v.notes != 0)
          p = put_notes(p, v.notes);
        else if (code.notes_len != 0)
          p = put_fixed<PART_ROOM>(p, code.notes, code.notes_len);
        p = put_chars(p, "}\n");
        advance(*j.out, p);
      },
      stop, before);
}

void json_read_error(json_writer& j, std::uint64_t offset, const char* reason) {
  put_object_start(j, j.file);
  char* p = reserve(*j.out, RECORD_ROOM);
  p = put_chars(p, ",\"offset\":");
  advance(*j.out, put_whole(p, offset));
  put(*j.out, ",\"read_error\":");
  put_json_text(*j.out, reason);
  put(*j.out, "}\n");
}

void json_end_file(json_writer& j, const tally& t) {
  put_object_start(j, j.file);
  char* p = reserve(*j.out, RECORD_ROOM);
  p = put_chars(p, ",\"end\":");
  p = put_whole(p, t.bytes);
  p = put_chars(p, ",\"records\":");
  p = put_whole(p, record_count(t));
  p = put_chars(p, ",\"pages\":");
  p = put_whole(p, t.pages);
  p = put_chars(p, ",\"bands\":");
  p = put_whole(p, t.bands);
  p = put_chars(p, ",\"band_bytes\":");
  p = put_whole(p, t.band_bytes);
  p = put_chars(p, "}\n");
  advance(*j.out, p);
}

void json_skipped(json_writer& j, std::int32_t file, const char* reason) {
  put_object_start(j, file);
  put(*j.out, ",\"skipped\":");
  put_json_text(*j.out, reason);
  put(*j.out, "}\n");
}
