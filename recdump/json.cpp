// --json: JSON Lines, an object for each record, for each file that opened
// and for each argument passed over.
//
// Strings hold each input byte as the code point of the same value, so every
// byte survives; numbers are whole, written as rec2job writes them.

#include <bit>
#include <charconv>
#include <cstring>
#include <string_view>

#include "number_text.h"
#include "plain_records.h"
#include "report.h"
#include "scanner.h"
#include "text.h"

namespace {

template <typename T>
char* put_whole(char* p, T v) {
  return std::to_chars(p, p + 24, v).ptr;
}

// `{"file":NAME,"offset":` for the current file, made once per file.
struct record_prefix {
  static constexpr std::size_t CAP = std::size_t{16} * 1024;
  char text[CAP];
  std::size_t len = 0;
  std::int32_t file = -1;
};
record_prefix prefix;

// The text of a number that recurs from one record to the next (a pen
// coordinate, the page), remade only when it changes: y changes at a line
// feed, the page at a form feed, and x takes a few values over and over (the
// margins and the steps of a stream's skips), so it has a few slots.
struct cached_number {
  static constexpr std::size_t ROOM = NUMBER_TEXT_MAX;
  double value = 0;
  std::size_t len = 0;  // 0: nothing cached yet
  char text[ROOM];
};
constexpr int X_SLOTS = 8;
cached_number x_texts[X_SLOTS], y_text, page_text;

cached_number& x_slot(double x) {
  return x_texts[(std::bit_cast<std::uint64_t>(x) * 0x9E3779B97F4A7C15ull) >> 61];
}

// Copies `len` bytes of `text`, an array of at least WIDE bytes, to `p`.
// A short text goes as one fixed copy of WIDE bytes (two vector moves, no
// call); the bytes past `len` land in the output's reserved room and are
// written over by what follows. Against a memcpy of the exact length this
// saved about 60 instructions a record.
constexpr std::size_t WIDE = 32;
template <std::size_t Wide = WIDE>
char* put_short(char* p, const char* text, std::size_t len) {
  if (len <= Wide)
    std::memcpy(p, text, Wide);
  else
    std::memcpy(p, text, len);
  return p + len;
}

char* put_cached(char* p, cached_number& c, double v) {
  if (c.len == 0 || v != c.value) {
    c.value = v;
    c.len = static_cast<std::size_t>(put_number(c.text, v) - c.text);
  }
  return put_short(p, c.text, c.len);
}

// The offset in decimal, kept as text and moved on by adding the distance to
// its last digits, which for a record of 3 or 8 bytes touches one or two
// digits rather than converting the whole number.
struct offset_counter {
  static constexpr std::size_t ROOM = 24;  // 2^64 has 20 digits
  std::uint64_t value = 0;
  std::size_t start = ROOM - 1;  // of the first digit in `digits`
  char digits[ROOM + WIDE] = {'0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0',
                              '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0'};
};
offset_counter offset_text;

void move_offset(offset_counter& c, std::uint64_t to) {
  if (to < c.value || to - c.value > 999999 || c.start == 0) {
    char* end = put_whole(c.digits, to);
    auto n = static_cast<std::size_t>(end - c.digits);
    std::memmove(c.digits + offset_counter::ROOM - n, c.digits, n);
    c.start = offset_counter::ROOM - n;
  } else if (to - c.value < 10 && c.digits[offset_counter::ROOM - 1] + (to - c.value) <= '9') {
    c.digits[offset_counter::ROOM - 1] =
        static_cast<char>(c.digits[offset_counter::ROOM - 1] + (to - c.value));
  } else {
    std::uint64_t add = to - c.value;
    std::size_t i = offset_counter::ROOM;
    while (add != 0) {
      --i;
      if (i < c.start) {
        c.digits[i] = '0';
        c.start = i;
      }
      std::uint64_t sum = static_cast<std::uint64_t>(c.digits[i] - '0') + add % 10;
      add /= 10;
      c.digits[i] = static_cast<char>('0' + sum % 10);
      add += sum / 10;
    }
  }
  c.value = to;
}

// The room a record's object takes beyond its prefix: the numbers, the code,
// the field and every tag.
constexpr std::size_t RECORD_ROOM = 2048;

char* put_text(char* p, std::string_view s) {
  std::memcpy(p, s.data(), s.size());
  return p + s.size();
}

// A JSON string of `n` bytes (n <= 5), in place.
char* put_short_string(char* p, const unsigned char* bytes, std::size_t n) {
  *p++ = '"';
  p = put_json_bytes(p, bytes, n);
  *p++ = '"';
  return p;
}

// `{"file":NAME,"offset":` into the prefix, when it fits.
void make_prefix(report& r, std::int32_t file) {
  prefix.file = file;
  std::string_view name = r.names[file];
  prefix.len = 0;
  if (6 * name.size() + 32 > record_prefix::CAP) return;  // written with each record
  char* p = put_text(prefix.text, "{\"file\":");
  p = put_short_string(p, reinterpret_cast<const unsigned char*>(name.data()), name.size());
  p = put_text(p, ",\"offset\":");
  prefix.len = static_cast<std::size_t>(p - prefix.text);
}

void put_object_start(report& r, std::int32_t file) {
  put(*r.out, "{\"file\":");
  put_json_string(*r.out, std::string_view(r.names[file]));
}

// `,"notes":["unknown",...]`
char* put_notes(char* p, std::uint32_t notes) {
  p = put_text(p, ",\"notes\":[");
  bool first = true;
  for (int i = 0; i < NOTE_KINDS; ++i) {
    if ((notes & (1u << i)) == 0) continue;
    if (!first) *p++ = ',';
    *p++ = '"';
    p = put_text(p, NOTE_TAGS[i]);
    *p++ = '"';
    first = false;
  }
  *p++ = ']';
  return p;
}

// The parts of a record's object that depend on its code alone, or on its
// field's five bytes alone, made once and remembered in a few slots: a
// stream uses a handful of codes and fields over and over. The code's part
// is `,"code":"LF"`, with the notes an unknown code always has; the field's
// is `,"field":"00010","value":10`. Both fit their slots (a code's escaped
// bytes take at most 12 characters, a field's 30, the three code notes 35).
constexpr std::size_t MEMO_SLOTS = 16;
constexpr std::size_t PART_ROOM = 64;

struct code_part {
  std::uint32_t code = 0x10000;  // none: codes are 16 bits
  std::size_t code_len = 0, notes_len = 0;
  char text[PART_ROOM];
  char notes[PART_ROOM];
};
code_part code_parts[MEMO_SLOTS];

const code_part& part_of_code(const unsigned char* bytes) {
  unsigned code = bytes[0] | bytes[1] << 8;
  code_part& c = code_parts[(code * 0x9E3779B9u) >> 28];  // top 4 bits of a Fibonacci hash
  if (c.code != code) {
    c.code = code;
    char* p = put_text(c.text, ",\"code\":");
    c.code_len = static_cast<std::size_t>(put_short_string(p, bytes, 2) - c.text);
    std::uint32_t notes = code_notes(bytes);
    c.notes_len = notes == 0 ? 0 : static_cast<std::size_t>(put_notes(c.notes, notes) - c.notes);
  }
  return c;
}

struct field_part {
  std::uint64_t field = ~std::uint64_t{0};  // none: fields are 40 bits
  std::size_t len = 0;
  char text[PART_ROOM];
};
field_part field_parts[MEMO_SLOTS];

// The field's value is its bytes' conversion, so the bytes are the key.
// `key` is the field's five bytes, byte 0 lowest.
char* put_field_part(char* p, std::uint64_t key) {
  field_part& f = field_parts[(key * 0x9E3779B97F4A7C15ull) >> 60];
  if (f.field != key) {
    f.field = key;
    char* q = put_text(f.text, ",\"field\":");
    unsigned char field[FIELD_SIZE];
    store_bytes(field, key);
    q = put_short_string(q, field, FIELD_SIZE);
    q = put_text(q, ",\"value\":");
    f.len = static_cast<std::size_t>(put_whole(q, field_value_of(key)) - f.text);
  }
  return put_short<PART_ROOM>(p, f.text, f.len);
}

// Room for a record's object in the output, with its prefix written.
char* begin_object(report& r) {
  if (prefix.file != r.file_index) make_prefix(r, r.file_index);
  if (prefix.len == 0) {
    put_object_start(r, r.file_index);
    put(*r.out, ",\"offset\":");
  }
  char* p = reserve(*r.out, prefix.len + RECORD_ROOM);
  return put_short(p, prefix.text, prefix.len);
}

// What every record's object has after the prefix: the offset, the code and
// the pen and page after it.
char* put_common(char* p, std::uint64_t offset, const code_part& code, pen_position pen,
                 std::int32_t page) {
  move_offset(offset_text, offset);
  p = put_short(p, offset_text.digits + offset_text.start,
                offset_counter::ROOM - offset_text.start);
  p = put_short(p, code.text, code.code_len);
  p = put_text(p, ",\"x\":");
  p = put_cached(p, x_slot(pen.x), pen.x);
  p = put_text(p, ",\"y\":");
  p = put_cached(p, y_text, pen.y);
  p = put_text(p, ",\"page\":");
  return put_cached(p, page_text, page);
}

}  // namespace

void json_record(report& r, const record_view& v) {
  char* p = begin_object(r);
  const code_part& code = part_of_code(v.code);
  p = put_common(p, v.offset, code, v.pen, v.page);
  if (v.kind == command::ss || v.kind == command::is)
    p = put_field_part(p, load_bytes(v.field, FIELD_SIZE));
  if (v.kind == command::is) {
    p = put_text(p, ",\"asked\":");
    p = put_whole(p, v.asked);
    p = put_text(p, ",\"count\":");
    p = put_whole(p, v.count);
    p = put_text(p, ",\"band_x\":");
    p = put_number(p, v.band_at.x);
    p = put_text(p, ",\"band_y\":");
    p = put_number(p, v.band_at.y);
  }
  if ((v.notes & ~CODE_NOTES) != 0)
    p = put_notes(p, v.notes);
  else if (v.notes != 0)
    p = put_short<PART_ROOM>(p, code.notes, code.notes_len);
  p = put_text(p, "}\n");
  advance(*r.out, p);
}

void json_begin_run() {
  prefix.file = -1;  // file indexes name other files in another run
}

void json_plain_records(report& r, scanner& s, input_stream& in) {
  if (prefix.file != r.file_index) make_prefix(r, r.file_index);
  if (prefix.len == 0) return;  // a name too long for the prefix: the plain way
  plain_records(s, in, r.file, file_codes, [&r](const plain_record& v) {
    char* p = begin_object(r);
    const code_part& code = part_of_code(v.at);
    p = put_common(p, v.offset, code, v.pen, v.page);
    if (v.kind == command::ss) p = put_field_part(p, v.field);
    if (v.notes != 0)
      p = put_notes(p, v.notes);
    else if (code.notes_len != 0)
      p = put_short<PART_ROOM>(p, code.notes, code.notes_len);
    p = put_text(p, "}\n");
    advance(*r.out, p);
  });
}

void json_end_file(report& r, const scanner& s) {
  put_object_start(r, s.file);
  char* p = reserve(*r.out, RECORD_ROOM);
  p = put_text(p, ",\"end\":");
  p = put_whole(p, r.file.bytes);
  p = put_text(p, ",\"records\":");
  p = put_whole(p, record_count(r.file));
  p = put_text(p, ",\"pages\":");
  p = put_whole(p, r.file.pages);
  p = put_text(p, ",\"bands\":");
  p = put_whole(p, r.file.bands);
  p = put_text(p, ",\"band_bytes\":");
  p = put_whole(p, r.file.band_bytes);
  p = put_text(p, "}\n");
  advance(*r.out, p);
}

void json_skipped(report& r, std::int32_t file, const char* reason) {
  put_object_start(r, file);
  put(*r.out, ",\"skipped\":");
  put_json_string(*r.out, std::string_view(reason));
  put(*r.out, "}\n");
}
