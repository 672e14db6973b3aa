// The quick line: most records' lines written straight into the output from
// texts kept ready (the offset's head, the pen's and the page's numbers, a
// code's or a field's cells), and for each record the choice between it, a
// run alike and the general way (record_line, in listing.cpp).

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <string_view>

#include "decimal_digits.h"
#include "fast_records.h"
#include "listing.h"
#include "listing_lines.h"
#include "number_text.h"
#include "numeric_field.h"
#include "text.h"
#include "toolchain.h"

using namespace listing_detail;

namespace {

// Spaces to copy from, in fixed sizes.
constexpr std::size_t BLANK_SIZE = 64;
constexpr char BLANK[BLANK_SIZE + 1] =
    "                                                                ";

// The room a quick line takes at most: its columns end before 100, and a
// colour's sequences are short.
constexpr std::size_t QUICK_ROOM = 256;
// An unknown code's kept note of up to this many bytes goes out in one fixed
// copy after the line, not a call.
constexpr std::size_t NOTE_COPY = 192;
static_assert(NOTE_COPY <= code_slot::NOTE_ROOM);
// The furthest column a quick line's page may start at, its copy within the
// room.
constexpr std::size_t QUICK_PAGE_MAX = QUICK_ROOM - 2 * padded_number::ROOM;

// The offset in the line's head, made anew: spaces, then its digits ending
// at the offset column's end.
void write_head(line_head& h, std::uint64_t to, std::size_t end) {
  std::memset(h.text, ' ', line_head::SIZE);
  char digits[24];
  auto n = static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, to).ptr - digits);
  std::memcpy(h.text + end - n, digits, n);
  h.digits = n;
  h.value = to;
}

// Moves the offset in the line's head on by `add` of 10 or more, or back.
void move_head_far(line_head& h, std::uint64_t to, std::size_t end) {
  std::uint64_t add = to - h.value;
  if (to < h.value || add > 999999) {
    write_head(h, to, end);
    return;
  }
  h.digits = end - add_to_digits(h.text, end - h.digits, end, add);
  h.value = to;
}

// Moves the offset in the line's head on to `to` by adding the distance to
// its last digit and carrying, as a written-out sum: a record of 3 or 8
// bytes changes one digit, or two at a carry, where the head made anew
// would take spaces, a conversion and a copy. The digits changed go to
// `line` too, when given: a copy of the head made just before, so that the
// copy is not loaded from bytes just stored (the load would wait for the
// stores). `to` is below the head's limit. Hot: measure with bench/run
// --callgrind before changing.
inline void move_head(line_head& h, std::uint64_t to, std::size_t end, char* line = nullptr) {
  std::uint64_t add = to - h.value;
  if (add >= 10) {  // or to < h.value
    move_head_far(h, to, end);
    if (line != nullptr) std::memcpy(line, h.text, line_head::SIZE);
    return;
  }
  auto put = [&](std::size_t i, char c) {
    h.text[i] = c;
    if (line != nullptr) line[i] = c;
  };
  std::size_t first = end - h.digits;
  if (!add_to_last_digit(h.text, first, end, static_cast<unsigned>(add), put)) {
    put(first - 1, '1');  // over a space: the offset column is wide enough
    ++h.digits;
  }
  h.value = to;
}

// A pen coordinate that is not whole, or of nine digits or more, as
// put_number writes it, into `c`; its length, or LONG.
std::size_t put_odd_pen_number(padded_number& c, double v) {
  char text[NUMBER_TEXT_MAX];
  auto n = static_cast<std::size_t>(put_number(text, v) - text);
  if (n >= padded_number::LONG) return padded_number::LONG;
  std::memcpy(c.text, text, n);
  return n;
}

// A pen coordinate's text as put_number writes it, into `c`; its length, or
// LONG. The pen is nearly always whole and of fewer than nine digits.
inline std::size_t put_pen_number(padded_number& c, double v) {
  if (char* p = put_short_pen(c.text, v)) {
    std::memset(p, ' ', 8);  // the copy's padding
    return static_cast<std::size_t>(p - c.text);
  }
  return put_odd_pen_number(c, v);
}

// A number whose text is kept, then spaces, remade only when it changes: y
// changes at a line feed, the page at a form feed, and x takes a few values
// over and over (the margins and the steps of a stream's skips), so it has a
// few slots.
void make_number(padded_number& c, double v);

inline padded_number& kept_number(padded_number& c, double v) {
  return kept_slot(c, key_of(v), [v](padded_number& k) { make_number(k, v); });
}

void make_number(padded_number& c, double v) {
  std::memset(c.text, ' ', padded_number::ROOM);
  c.len = put_pen_number(c, v);
}

padded_number& x_slot(quick_texts& q, double x) {
  return q.x.of(key_of(x), [x](padded_number& k) { make_number(k, x); });
}

// The page column's text: the page, or "page N" at a form feed. Looked up
// inline and made out of line, as it changes only at a form feed.
void make_page_text(padded_number& c, std::int32_t page, bool page_break) {
  char* p = c.text;
  if (page_break) p = put_chars(p, "page ");
  p = std::to_chars(p, p + 12, page).ptr;
  c.len = static_cast<std::size_t>(p - c.text);
  std::memset(p, ' ', padded_number::ROOM - c.len);
}

inline padded_number& page_text(quick_texts& q, std::int32_t page, bool page_break) {
  padded_number& c = page_break ? q.page_break : q.page;
  return kept_slot(c, static_cast<std::uint32_t>(page),
                   [=](padded_number& k) { make_page_text(k, page, page_break); });
}

// A code's cell and notes, made once and kept in a few slots: a stream uses
// a handful of codes over and over. An unknown code's note is kept as it is
// written, wrapped and coloured: with one record in six unknown, the
// general way would wrap the note anew for each.
void fill_code_slot(listing& ls, code_slot& c, std::uint16_t code);

inline const code_slot& slot_of_code(listing& ls, std::uint16_t code) {
  return ls.quick.codes.of(code, [&ls, code](code_slot& c) { fill_code_slot(ls, c, code); });
}

void fill_code_slot(listing& ls, code_slot& c, std::uint16_t code) {
  const unsigned char bytes[2] = {static_cast<unsigned char>(code),
                                  static_cast<unsigned char>(code >> 8)};
  command kind = command_of(bytes);
  line_text l;
  if (kind == command::other)
    add_quoted(l, bytes, 2);
  else
    add(l, COMMAND_NAMES[static_cast<int>(kind)]);
  std::memset(c.cell, ' ', code_slot::CELL);
  std::memcpy(c.cell, l.text, std::min(l.len, code_slot::CELL));  // at most 10
  c.notes = code_notes(bytes);
  c.note_len = 0;
  if (c.notes == 0) return;
  // The note as written, caught in a buffer that holds the longest one
  // (its text fits a line_text; each wrap adds an indent and a colour's
  // sequences); `spill` stays empty unless that were wrong.
  static char caught[4 * line_text::CAP];
  static std::string spill;
  spill.clear();
  text_stream t = memory_stream(&spill, caught, sizeof caught);
  code_note(t, ls, bytes, c.notes);
  c.note_len = code_slot::NOTE_ROOM + 1;
  if (spill.empty() && t.len <= code_slot::NOTE_ROOM) {
    std::memcpy(c.note, caught, t.len);
    c.note_len = t.len;
  }
}

// An SS record's cells from its code to its value, laid out once for the
// file's columns as settle would lay them out: the field's text at its
// column, the value ending at its own or pushed along by a space. One copy
// for the code and the field, and no code's slot to look up.
void fill_field_slot(listing& ls, field_slot& f, std::uint64_t key);

inline const field_slot& slot_of_field(listing& ls, std::uint64_t key) {
  return ls.quick.fields.of(key, [&ls, key](field_slot& f) { fill_field_slot(ls, f, key); });
}

void fill_field_slot(listing& ls, field_slot& f, std::uint64_t key) {
  unsigned char field[FIELD_SIZE];
  store_bytes(field, key);
  line_text l;
  add_quoted(l, field, FIELD_SIZE);
  f.quick = l.len <= FIELD_TEXT;
  if (!f.quick) return;
  char value[12];
  auto n = static_cast<std::size_t>(
      std::to_chars(value, value + sizeof value, field_value_of(key)).ptr - value);
  const listing_columns& at = ls.at;
  std::size_t from = at.field + l.len;
  std::size_t col = at.value_end > n ? at.value_end - n : 0;
  std::size_t start = col <= from ? from + 1 : col;
  std::memset(f.text, ' ', field_slot::ROOM);
  std::memcpy(f.text, COMMAND_NAMES[static_cast<int>(command::ss)], 2);
  std::memcpy(f.text + (at.field - at.code), l.text, l.len);  // at 6
  std::memcpy(f.text + (start - at.code), value, n);          // at most 6 + 8 + 11
}

// The cells of the codes rec2job acts on, then spaces.
struct kind_cell {
  char text[field_slot::ROOM];
};
struct kind_cells {
  kind_cell of[COMMAND_KINDS - 1];
};
constexpr kind_cells make_kind_cells() {
  kind_cells k{};
  for (int i = 0; i < COMMAND_KINDS - 1; ++i) {
    for (char& ch : k.of[i].text)
      ch = ' ';
    k.of[i].text[0] = COMMAND_NAMES[i][0];
    k.of[i].text[1] = COMMAND_NAMES[i][1];
  }
  return k;
}
constexpr kind_cells KIND_CELLS = make_kind_cells();
static_assert(code_slot::CELL >= field_slot::ROOM);

// The line of a record that needs no cell moved: every text in its column,
// written straight into the output from the head and the kept texts, with
// an unknown code's kept note after it. False, with nothing written, for any
// other record. The record is not a band start; `code` is its code's slot
// when the code is unknown, else none.
REC2JOB_ALWAYS_INLINE bool quick_line(listing& ls, const record_facts& f, const code_slot* code) {
  quick_texts& q = ls.quick;
  const listing_columns& at = ls.at;
  if ((f.notes & ~CODE_NOTES) != 0 || !q.fits) return false;
  const char* cells = nullptr;  // from the code's column to the value's end
  bool unknown = code != nullptr;
  if (unknown) {
    if (code->note_len > code_slot::NOTE_ROOM || (!ls.all && ls.unknown_end == f.offset))
      return false;  // a note too long to keep, or a run out of step
    cells = code->cell;
  } else if (f.kind == command::ss) {
    const field_slot& field = slot_of_field(ls, f.field);
    if (!field.quick) return false;
    cells = field.text;
  } else {
    cells = KIND_CELLS.of[static_cast<int>(f.kind)].text;
  }
  const padded_number& x = x_slot(q, f.pen.x);
  const padded_number& y = kept_number(q.y, f.pen.y);
  bool page_break = f.kind == command::ff;
  const padded_number& page = page_text(q, f.page, page_break);
  // The page goes at its column, or a space after a pen's cell that reaches
  // it, and fits the width.
  if (x.len == padded_number::LONG || y.len == padded_number::LONG) return false;
  std::size_t pen_end = at.pen + x.len + 1 + y.len;
  std::size_t page_at = pen_end < at.page ? at.page : pen_end + 1;
  if (page_at + page.len > ls.width || page_at > QUICK_PAGE_MAX) return false;
  if (f.offset >= q.head.limit) return false;  // too wide for its column

  char* p = reserve(*ls.out, QUICK_ROOM + NOTE_COPY);
  const char* sgr = ls.color && page_break ? PAGE_SGR : nullptr;
  if (sgr != nullptr) p = put_chars(p, sgr);
  put_fixed<line_head::SIZE>(p, q.head.text, 0);
  move_head(q.head, f.offset, at.offset_end, p);
  put_fixed<field_slot::ROOM>(p + at.code, cells, 0);
  char* e = put_fixed<padded_number::ROOM>(p + at.pen, x.text, x.len);
  put_fixed<padded_number::ROOM>(e + 1, y.text, 0);
  e = put_fixed<padded_number::ROOM>(p + page_at, page.text, page.len);
  if (sgr != nullptr) e = put_chars(e, SGR_RESET);
  *e++ = '\n';
  if (unknown) {
    if (!ls.all) {
      ls.unknown_end = f.offset + RECORD_SIZE;
      ls.unknown_from = f.offset;
    }
    if (code->note_len <= NOTE_COPY) {
      e = put_fixed<NOTE_COPY>(e, code->note, code->note_len);
    } else {
      advance(*ls.out, e);
      put(*ls.out, std::string_view(code->note, code->note_len));
      return true;
    }
  }
  advance(*ls.out, e);
  return true;
}

// The line that ends a run alike written straight into the output, the
// last offset from the head when it is there, not put together cell by
// cell. False, with nothing written, when the line would wrap.
inline bool quick_repeat_line(listing& ls, std::uint64_t more) {
  const repeat_run& rr = ls.repeat;
  quick_texts& q = ls.quick;
  if (!q.fits || q.head.value != rr.last || rr.last >= q.head.limit) return false;
  const padded_number& x = x_slot(q, rr.pen.x);
  const padded_number& y = kept_number(q.y, rr.pen.y);
  if (x.len == padded_number::LONG || y.len == padded_number::LONG) return false;
  char* start = reserve(*ls.out, QUICK_ROOM);
  char* p = start;
  if (ls.color) p = put_chars(p, REPEAT_SGR);
  char* text = p;
  p = put_fixed<BLANK_SIZE>(p, BLANK, ls.at.code);  // at most 22
  p = put_chars(p, "* ");
  p = std::to_chars(p, p + 20, more).ptr;
  p = put_chars(p, " more alike, the last at offset ");
  p = put_fixed<24>(p, q.head.text + ls.at.offset_end - q.head.digits, q.head.digits);
  p = put_chars(p, ", pen after ");
  p = put_fixed<padded_number::ROOM>(p, x.text, x.len);
  *p++ = ' ';
  p = put_fixed<padded_number::ROOM>(p, y.text, y.len);
  if (rr.page != rr.first_page) {
    p = put_chars(p, ", page ");
    p = std::to_chars(p, p + 12, rr.page).ptr;
  }
  if (static_cast<std::size_t>(p - text) > ls.width) return false;
  if (ls.color) p = put_chars(p, SGR_RESET);
  *p++ = '\n';
  advance(*ls.out, p);
  return true;
}

// The line that ends a run of records alike, the quick way inline and the
// general way (with its line of 1 KiB on the stack) out of line, so that
// the record's path keeps no such frame.
inline void repeat_line(listing& ls) {
  std::uint64_t more = ls.repeat.more;
  ls.repeat.more = 0;
  if (!quick_repeat_line(ls, more)) general_repeat_line(ls, more);
}

// Ends the open run, if any, with its line if it has more than one record.
inline void end_repeat(listing& ls) {
  ls.repeat.open = false;
  if (ls.repeat.more != 0) repeat_line(ls);
}

std::uint64_t record_size(command kind) {
  if (kind == command::ss) return RECORD_SIZE + FIELD_SIZE;
  return RECORD_SIZE;
}

// True when the record joins the open run, which it then extends; else it
// may start one.
inline bool joins_repeat(listing& ls, const record_facts& f) {
  repeat_run& rr = ls.repeat;
  bool alike = rr.open && f.offset == rr.next && f.kind == rr.kind && f.notes == rr.notes &&
               f.third == rr.third && f.code == rr.code &&
               (f.kind != command::ss || f.field == rr.field);
  if (alike) {
    if ((f.notes & NOTE_UNKNOWN) != 0) ls.unknown_end = f.offset + RECORD_SIZE;
    if (f.offset < ls.quick.head.limit)  // for the run's last line
      move_head(ls.quick.head, f.offset, ls.at.offset_end);
    ++rr.more;
    rr.last = f.offset;
    rr.pen = f.pen;
    rr.page = f.page;
    rr.next = f.offset + record_size(f.kind);
    return true;
  }
  end_repeat(ls);
  // A band start, a record cut short, or one whose notes name other
  // records, is listed each time.
  constexpr std::uint32_t SINGLE = NOTE_SHORT_RECORD | NOTE_SHORT_FIELD | NOTE_CARRIED |
                                   NOTE_BAND_END_BEFORE_START | NOTE_READ_ERROR;
  if (f.kind == command::is || (f.notes & SINGLE) != 0) return false;
  rr.open = true;
  rr.kind = f.kind;
  rr.code = f.code;
  rr.third = f.third;
  rr.field = f.field;
  rr.notes = f.notes;
  rr.next = f.offset + record_size(f.kind);
  rr.first_page = f.page;
  return false;
}
}  // namespace

namespace listing_detail {

// The quick line's texts for a new file: its columns may differ from the
// last file's, and its offsets start again.
void begin_quick(listing& ls) {
  quick_texts& q = ls.quick;
  const listing_columns& at = ls.at;
  q.fits = !ls.bytes && !ls.cell_by_cell && at.page < ls.width && at.pen <= line_head::SIZE;
  q.head.limit = UINT64_MAX;
  std::uint64_t limit = 1;
  for (std::size_t i = 0; i < at.offset_end && limit <= UINT64_MAX / 10; ++i)
    limit *= 10;
  if (at.offset_end < 20) q.head.limit = limit;
  write_head(q.head, 0, at.offset_end);
  q.codes.clear();
  q.fields.clear();
}

void end_repeat_run(listing& ls) {
  end_repeat(ls);
}

}  // namespace listing_detail

void listing_record(listing& ls, const record_view& v) {
  if (!ls.headed) {
    column_heading(ls);
    ls.headed = true;
  }
  record_facts f = facts_of(v);
  if (!ls.all && joins_repeat(ls, f)) return;
  if (v.kind != command::is && v.got == RECORD_SIZE &&
      quick_line(ls, f, v.kind == command::other ? &slot_of_code(ls, f.code) : nullptr))
    return;
  record_line(ls, v);
}

void listing_fast_records(listing& ls, scanner& s, input_stream& in, tally& t, code_table& codes,
                          std::uint64_t before, bool page_breaks) {
  if (ls.bytes) return;  // each record's bytes: the scanner's way
  auto stop = [page_breaks](std::uint64_t ahead, std::uint64_t /*offset*/) {
    return page_breaks && static_cast<std::uint16_t>(ahead) == code_of("FF");
  };
  fast_records(
      s, in, t, codes,
      [&ls, &s](const fast_record& r) {
        if (!ls.headed) {
          column_heading(ls);
          ls.headed = true;
        }
        record_facts f;
        f.offset = r.offset;
        f.field = r.kind == command::ss ? r.field : 0;
        f.pen = r.pen;
        f.page = r.page;
        f.code = static_cast<std::uint16_t>(r.at[0] | r.at[1] << 8);
        f.third = r.at[2];
        f.kind = r.kind;
        const code_slot* code = nullptr;
        f.notes = r.notes;
        if (r.kind == command::other) {
          code = &slot_of_code(ls, f.code);
          f.notes |= code->notes;
        }
        if (!ls.all && joins_repeat(ls, f)) return;
        if (quick_line(ls, f, code)) return;
        // The rest as the scanner would have given it.
        record_view v;
        view_fast(v, r, f.notes);
        if (f.kind == command::ss) v.value = field_value_of(f.field);
        if ((f.notes & NOTE_BAND_END_BEFORE_START) != 0) v.restored_from = s.saved_by;
        record_line(ls, v);
      },
      stop, before);
}
