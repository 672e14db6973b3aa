// The listing's columns are laid out for each file from the width of its
// offsets: at 80 columns a form feed's line fits up to page 99999 for
// offsets of up to 13 digits. A wider entry (a coordinate of many digits)
// pushes the rest of its line along by a space, and what then does not fit
// goes onto a continuation line. Notes wrap at the width.

#include "listing.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <string_view>

#include "decimal_digits.h"
#include "number_text.h"
#include "numeric_field.h"
#include "fast_records.h"
#include "tally_text.h"
#include "text.h"
#include "toolchain.h"

namespace {

// The longest usual text of the page column, which the layout makes room for.
constexpr std::string_view WIDEST_PAGE = "page 99999";
// A field's five bytes between quotes, when all are shown as they are.
constexpr std::size_t FIELD_TEXT = 7;

// The colours of the listing, when it has them: notes stand out, reading
// errors more, form feeds start a page, runs alike recede.
constexpr const char* NOTE_SGR = "\x1b[33m";
constexpr const char* ERROR_SGR = "\x1b[1;31m";
constexpr const char* PAGE_SGR = "\x1b[1;36m";
constexpr const char* REPEAT_SGR = "\x1b[2m";

// Continuation lines of a note start after "note: ".
std::size_t note_indent(const listing& ls) {
  return ls.at.code + 6;
}

// A file name in a note, wrapped with it.
void add_file_name(text_stream& out, line_text& l, const listing& ls, std::int32_t file) {
  add_name(out, l, ls.names[file], note_indent(ls), ls.width);
}

// " of NAME" when `file` is not the current one.
void add_elsewhere(text_stream& out, line_text& l, const listing& ls, std::int32_t file) {
  if (file == ls.file) return;
  add(l, " of ");
  add_file_name(out, l, ls, file);
}

// Where bytes [from, to) of the code or field came from, in groups of bytes
// read together: "byte 1 ("F") from offset 40 of A.DAT; bytes 3-4 ...".
void add_origins(text_stream& out, line_text& l, const listing& ls, const byte_origin* o,
                 const unsigned char* bytes, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to;) {
    std::size_t j = i + 1;
    auto together = [&](std::size_t k) {
      return o[k].file == o[i].file && !o[k].cleared && !o[i].cleared &&
             (o[i].file < 0 || o[k].offset == o[i].offset + (k - i));
    };
    while (j < to && together(j))
      ++j;
    if (i > from) add(l, "; ");
    add(l, j - i == 1 ? "byte " : "bytes ");
    add_count(l, i);
    if (j - i > 1) {
      add_char(l, '-');
      add_count(l, j - 1);
    }
    add_char(l, ' ');
    add_quoted(l, bytes + i, j - i);
    if (o[i].file < 0) {
      add(l, " not read yet in this run, zero since the start");
    } else if (o[i].cleared) {
      add(l, " cleared after the record at offset ");
      add_count(l, o[i].offset);
      add_elsewhere(out, l, ls, o[i].file);
    } else {
      add(l, " left from offset ");
      add_count(l, o[i].offset);
      add_elsewhere(out, l, ls, o[i].file);
    }
    i = j;
  }
}

// Notes wrap within the listing's width, their text aligned after "note: ".
void start_note(line_text& l, const listing& ls) {
  if (ls.color) l.sgr = NOTE_SGR;
  pad_to(l, ls.at.code);
  add(l, "note: ");
}

void put_note(text_stream& out, const listing& ls, line_text& l) {
  put_wrapped(out, l, note_indent(ls), ls.width);
}

void code_note(text_stream& out, const listing& ls, const unsigned char* code,
               std::uint32_t notes) {
  line_text l;
  start_note(l, ls);
  add_quoted(l, code, 2);
  if ((notes & NOTE_LOOK_ALIKE) != 0) {
    unsigned char upper[2] = {static_cast<unsigned char>(code[0] & ~0x20u),
                              static_cast<unsigned char>(code[1] & ~0x20u)};
    add(l, " is passed over: codes are compared exactly, and this is not ");
    add(l, std::string_view(reinterpret_cast<const char*>(upper), 2));
  } else if ((notes & NOTE_ZERO_BYTE) != 0) {
    add(l, " is passed over: a code with a zero byte matches none");
  } else {
    add(l, " is passed over: not a known code, and no operand is read after it");
  }
  put_note(out, ls, l);
}

void short_record_note(text_stream& out, const listing& ls, const record_view& v) {
  line_text l;
  start_note(l, ls);
  add(l, "the data ends inside the record: ");
  add_count(l, v.got);
  add(l, " of its 3 bytes read");
  if (v.got < 2) {
    add(l, "; ");
    add_origins(out, l, ls, v.code_from, v.code, v.got, 2);
  }
  put_note(out, ls, l);
}

void short_field_note(text_stream& out, const listing& ls, const record_view& v) {
  line_text l;
  start_note(l, ls);
  add(l, "the data ends inside the field: ");
  add_count(l, v.field_got);
  add(l, " of its 5 bytes read; ");
  add_origins(out, l, ls, v.field_from, v.field, v.field_got, FIELD_SIZE);
  put_note(out, ls, l);
}

// A field that is not well formed: what rec2job reads, and where it stops.
void odd_field_note(text_stream& out, const listing& ls, const record_view& v) {
  field_scan f = scan_field(load_bytes(v.field, FIELD_SIZE));
  line_text l;
  start_note(l, ls);
  add(l, "the field is not a plain number: rec2job reads ");
  add_signed(l, f.value);
  if (f.stop >= static_cast<int>(FIELD_SIZE)) {
    add(l, ", as the field holds no digit");
  } else {
    auto stop = static_cast<std::size_t>(f.stop);
    add(l, f.digits == 0 ? ", as it stops at byte " : " and stops at byte ");
    add_count(l, stop);
    add_char(l, ' ');
    add_quoted(l, v.field + stop, 1);
    if (f.digits == 0) add(l, " before any digit");
    unsigned char c = v.field[stop];
    if (f.digits == 0 && (c == '\r' || c == '\n' || c == '\v' || c == '\f'))
      add(l, ": only spaces and tabs are passed over before the number");
  }
  put_note(out, ls, l);
}

void band_notes(text_stream& out, const listing& ls, const record_view& v) {
  line_text l;
  if ((v.notes & NOTE_NEGATIVE_LENGTH) != 0) {
    start_note(l, ls);
    add(l, "the length ");
    add_signed(l, v.value);
    add(l, " is negative: its low 16 bits ask for ");
    add_count(l, v.asked);
    add(l, " bytes");
    put_note(out, ls, l);
  }
  if ((v.notes & NOTE_LONG_BAND) != 0) {
    start_note(l, ls);
    add(l, "the band asks for ");
    add_count(l, v.asked);
    add(l, " bytes, more than the record buffer's 4096; rec2job reads and writes it whole");
    put_note(out, ls, l);
  }
  if ((v.notes & NOTE_SHORT_BAND) != 0) {
    start_note(l, ls);
    add(l, "the data ends inside the band: ");
    add_count(l, v.count);
    add(l, " of the ");
    add_count(l, v.asked);
    add(l, " bytes asked for read, and the image line has ");
    add_count(l, v.count);
    put_note(out, ls, l);
  }
}

void band_end_note(text_stream& out, const listing& ls, const record_view& v) {
  line_text l;
  start_note(l, ls);
  add(l, "band end before this file's first band start: the pen goes back to ");
  add_coordinate(l, v.pen.x);
  add_char(l, ' ');
  add_coordinate(l, v.pen.y);
  if (v.restored_from.file < 0) {
    add(l, ", as no band has started in this run");
  } else {
    add(l, ", saved by the band start at offset ");
    add_count(l, v.restored_from.offset);
    add(l, " of ");
    add_file_name(out, l, ls, v.restored_from.file);
  }
  put_note(out, ls, l);
}

// A record's line, put together cell by cell: each cell's text is added at
// the line's end (after open_cell) and then moved to its column (settle). A
// cell that pushes into the next one's column moves that one along by a
// space; a cell that would pass the width goes onto a continuation line, at
// its column if it fits there, else at `indent`.
struct row {
  text_stream& out;
  std::size_t indent;
  std::size_t width;
  line_text& l;          // declared apart, as its text needs no clearing
  std::size_t from = 0;  // where the open cell's text starts
};

void open_cell(row& r) {
  r.from = r.l.len;
}

// The longest cell that goes onto a continuation line; a longer one (a
// coordinate of a hundred digits) stays where it is.
constexpr std::size_t MOVED_CELL = 128;
// The cells and gaps that settle moves with copies of a fixed size. The
// widest gap of a layout, from the code to the pen, is 58.
constexpr std::size_t SHORT_CELL = 32;
constexpr std::size_t SHORT_GAP = 64;

// Moves the open cell's text to start at `col`.
void settle(row& r, std::size_t col) {
  line_text& l = r.l;
  std::size_t from = r.from;
  std::size_t n = l.len - from;
  std::size_t start = from > 0 && col <= from ? from + 1 : col;
  bool fits = from == 0 || start + n <= r.width;
  if (fits && n <= SHORT_CELL && start - from <= SHORT_GAP && start + SHORT_GAP <= line_text::CAP) {
    // The usual cell, moved by fixed-size copies (vector moves, no call):
    // the bytes past the cell and the padding are written over later or
    // lie past the line's end.
    char cell[SHORT_CELL];
    std::memcpy(cell, l.text + from, SHORT_CELL);
    std::memset(l.text + from, ' ', SHORT_GAP);
    std::memcpy(l.text + start, cell, SHORT_CELL);
    l.len = start + n;
    return;
  }
  if (!fits && n <= MOVED_CELL) {
    char cell[MOVED_CELL];
    std::memcpy(cell, l.text + from, n);
    l.len = from;
    put_line(r.out, l);
    start = col + n <= r.width ? col : r.indent;
    std::memset(l.text, ' ', start);
    std::memcpy(l.text + start, cell, n);
    l.len = start + n;
    return;
  }
  if (start + n > line_text::CAP) return;
  std::memmove(l.text + start, l.text + from, n);
  std::memset(l.text + from, ' ', start - from);
  l.len = start + n;
}

// Moves the open cell's text to end at column `end`.
void settle_right(row& r, std::size_t end) {
  std::size_t n = r.l.len - r.from;
  settle(r, end > n ? end - n : 0);
}

void cell(row& r, std::size_t col, std::string_view text) {
  open_cell(r);
  add(r.l, text);
  settle(r, col);
}

void cell_right(row& r, std::size_t end, std::string_view text) {
  open_cell(r);
  add(r.l, text);
  settle_right(r, end);
}

// A pen position, "x y".
void pen_cell(row& r, std::size_t col, pen_position p) {
  open_cell(r);
  add_coordinate(r.l, p.x);
  add_char(r.l, ' ');
  add_coordinate(r.l, p.y);
  settle(r, col);
}

void column_heading(listing& ls) {
  const listing_columns& at = ls.at;
  line_text l;
  row r{*ls.out, at.code, ls.width, l};
  cell_right(r, at.offset_end, "offset");
  cell(r, at.code, "code");
  cell(r, at.field, "field");
  cell_right(r, at.value_end, "value");
  cell_right(r, at.asked_end, "asked");
  cell_right(r, at.got_end, "got");
  cell(r, at.image, "image at");
  cell(r, at.pen, "pen after");
  cell(r, at.page, "page");
  put_line(*ls.out, r.l);
}

std::size_t digit_count(std::uint64_t v) {
  std::size_t n = 1;
  for (; v >= 10; v /= 10)
    ++n;
  return n;
}

// What a record's line and its run alike are made from, whichever way the
// record was read.
struct record_facts {
  std::uint64_t offset = 0;
  std::uint64_t field = 0;  // SS: its five bytes, byte 0 lowest
  pen_position pen;
  std::int32_t page = 0;
  std::uint32_t notes = 0;
  std::uint16_t code = 0;  // byte 0 lowest
  unsigned char third = 0;
  command kind = command::other;
};

record_facts facts_of(const record_view& v) {
  record_facts f;
  f.offset = v.offset;
  f.field = v.kind == command::ss ? load_bytes(v.field, FIELD_SIZE) : 0;
  f.pen = v.pen;
  f.page = v.page;
  f.notes = v.notes;
  f.code = static_cast<std::uint16_t>(v.code[0] | v.code[1] << 8);
  f.third = v.third;
  f.kind = v.kind;
  return f;
}

using namespace listing_detail;

// Spaces to copy from, in fixed sizes.
constexpr std::size_t BLANK_SIZE = 64;
constexpr char BLANK[BLANK_SIZE + 1] =
    "                                                                ";

// The room a quick line takes at most: its columns end before 100, and a
// colour's sequences are short.
constexpr std::size_t QUICK_ROOM = 256;
// An unknown code's kept note of up to this many bytes goes out in one fixed
// copy after the line, not a call: 3 instructions a record less for a note
// of 149 bytes with one record in six unknown.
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
// (spaces, a conversion, a copy) costs 112 instructions a record more. The
// digits changed go to `line` too, when given: a copy of the head made just
// before, so that the copy is not loaded from bytes just stored (the load
// would wait for the stores). `to` is below the head's limit.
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
// few slots. Remade each time, they cost 131 instructions a record more.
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
// inline and made out of line: 25 instructions a record less than the whole
// of it called.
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
// general way for those costs 236 instructions a record more.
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
// last offset from the head when it is there, against some 580 instructions
// for a run's line by the general way. False, with nothing written, when
// the line would wrap.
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

// The line that ends a run of records alike by the general way: "* 41 more
// alike, the last at offset 1234, pen after 0 -9840".
REC2JOB_NOINLINE void general_repeat_line(listing& ls, std::uint64_t more) {
  const repeat_run& rr = ls.repeat;
  line_text l;
  if (ls.color) l.sgr = REPEAT_SGR;
  pad_to(l, ls.at.code);
  add(l, "* ");
  add_count(l, more);
  add(l, " more alike, the last at offset ");
  add_count(l, rr.last);
  add(l, ", pen after ");
  add_coordinate(l, rr.pen.x);
  add_char(l, ' ');
  add_coordinate(l, rr.pen.y);
  if (rr.page != rr.first_page) {
    add(l, ", page ");
    add_signed(l, rr.page);
  }
  put_wrapped(*ls.out, l, ls.at.code + 2, ls.width);
}

// The line that ends a run of records alike, the quick way inline and the
// general way (with its line of 1 KiB on the stack) out of line: 2
// instructions a record less than both out of line.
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

// A run of unknown codes, one after the other: the reading is out of step
// with the records (after a field misread, or in data that is not a stream).
// The first code has its note; the second says so once; the rest none.
bool out_of_step_note(text_stream& out, listing& ls, const record_view& v) {
  bool after_unknown = ls.unknown_end == v.offset;
  ls.unknown_end = v.offset + RECORD_SIZE;
  if (!after_unknown) {
    ls.unknown_from = v.offset;
    return false;
  }
  if (ls.unknown_from != UINT64_MAX) {
    line_text l;
    start_note(l, ls);
    add(l, "records out of step from offset ");
    add_count(l, ls.unknown_from);
    add(l, ": the unknown codes that follow are passed over as this one, without a note each");
    put_note(out, ls, l);
    ls.unknown_from = UINT64_MAX;
  }
  return true;
}

// --bytes: the record's bytes as read, the field's and the band's first, in
// hexadecimal: "bytes: 49 53 20 | 30 30 30 30 33 | 00 FF 81".
void bytes_line(text_stream& out, const listing& ls, const record_view& v) {
  line_text l;
  pad_to(l, ls.at.code);
  add(l, "bytes:");
  auto add_hex = [&l](const unsigned char* b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      constexpr char HEX[] = "0123456789ABCDEF";  // as in the listing's \\xNN
      const char text[3] = {' ', HEX[b[i] >> 4], HEX[b[i] & 15]};
      add(l, std::string_view(text, 3));
    }
  };
  const unsigned char record[RECORD_SIZE] = {v.code[0], v.code[1], v.third};
  add_hex(record, std::min<std::size_t>(v.got, RECORD_SIZE));
  if (v.kind == command::ss || v.kind == command::is) {
    add(l, " |");
    add_hex(v.field, std::min<std::size_t>(v.field_got, FIELD_SIZE));
  }
  if (v.kind == command::is && v.count > 0) {
    add(l, " |");
    add_hex(v.band_head, std::min<std::size_t>(v.band_head_len, record_view::BAND_HEAD));
    if (v.count > v.band_head_len) {
      add(l, " +");
      add_count(l, v.count - v.band_head_len);
      add(l, " more");
    }
  }
  put_wrapped(out, l, ls.at.code + 7, ls.width);
}

// The quick line's texts for a new file: its columns may differ from the
// last file's, and its offsets start again.
void begin_quick(listing& ls) {
  quick_texts& q = ls.quick;
  const listing_columns& at = ls.at;
  q.fits = !ls.bytes && at.page < ls.width && at.pen <= line_head::SIZE;
  q.head.limit = UINT64_MAX;
  std::uint64_t limit = 1;
  for (std::size_t i = 0; i < at.offset_end && limit <= UINT64_MAX / 10; ++i)
    limit *= 10;
  if (at.offset_end < 20) q.head.limit = limit;
  write_head(q.head, 0, at.offset_end);
  q.codes.clear();
  q.fields.clear();
}

// A record's line by the general way, cell by cell, and its notes.
void record_line(listing& ls, const record_view& v);

}  // namespace

listing_columns layout_columns(std::size_t offset_width, std::size_t width) {
  // The widths after the offset column: the gap before the code, the code
  // (a quoted unknown code may run on into the empty field column), the
  // field and its value, asked, got, the gap before the image, the image's
  // position and the pen's; each at its widest, and the least it may take.
  enum { CODE_GAP, CODE, VALUE, ASKED, GOT, IMAGE_GAP, IMAGE, PEN, PARTS };
  std::size_t wide[PARTS] = {2, 6, 14, 7, 7, 2, 14, 14};
  constexpr std::size_t least[PARTS] = {2, 6, 13, 6, 6, 2, 11, 11};
  // Narrowed in this order, one column at a time, until the line fits.
  constexpr int order[] = {IMAGE, PEN, IMAGE, PEN, VALUE, GOT, IMAGE, PEN, ASKED};
  auto total = [&] {
    std::size_t n = offset_width + WIDEST_PAGE.size();
    for (std::size_t w : wide)
      n += w;
    return n;
  };
  for (int k : order)
    if (total() > width && wide[k] > least[k]) --wide[k];
  listing_columns c;
  c.offset_end = offset_width;
  c.code = c.offset_end + wide[CODE_GAP];
  c.field = c.code + wide[CODE];
  c.value_end = c.field + wide[VALUE];
  c.asked_end = c.value_end + wide[ASKED];
  c.got_end = c.asked_end + wide[GOT];
  c.image = c.got_end + wide[IMAGE_GAP];
  c.pen = c.image + wide[IMAGE];
  c.page = c.pen + wide[PEN];
  return c;
}

void listing_begin_file(listing& ls, std::int32_t file, long long size) {
  ls.file = file;
  ls.headed = false;
  ls.repeat = repeat_run{};
  ls.unknown_end = UINT64_MAX;
  ls.size = size > 0 ? size : -1;
  line_text l;
  add_name(*ls.out, l, ls.names[file], 2, ls.width);
  add(l, ": ");
  if (size > 0) {
    line_text u;
    add_count(u, static_cast<std::uint64_t>(size));
    add(u, size == 1 ? " byte" : " bytes");
    add_unit(l, std::string_view(u.text, u.len));
  } else if (size == 0) {
    // Empty, or a file whose size the system does not know (in /proc).
    add(l, "its size given as 0, its bytes counted to the end");
  } else {
    add(l, "not a regular file, its size unknown until the end");
  }
  put_wrapped(*ls.out, l, 2, ls.width);
  std::size_t offset_width = size > 0 ? digit_count(static_cast<std::uint64_t>(size)) : 10;
  ls.at = layout_columns(std::max(std::size_t{6}, offset_width), ls.width);
  begin_quick(ls);
}

void listing_read_error(listing& ls, std::uint64_t offset, const char* reason) {
  end_repeat(ls);
  line_text l;
  add_count(l, offset);
  align_right(l, 0, ls.at.offset_end);
  start_note(l, ls);
  if (ls.color) l.sgr = ERROR_SGR;
  add(l, "reading fails here (");
  add(l, reason);
  add(l, "); rec2job ends the file as at the end of its data, and says so");
  put_note(*ls.out, ls, l);
}

void listing_end_file(listing& ls, const tally& t) {
  end_repeat(ls);
  counts_line(*ls.out, ls.names[ls.file], t, true, ls.width, ls.size);
  put(*ls.out, "\n");
}

void listing_skipped(listing& ls, std::int32_t file, const char* reason) {
  skipped_line(*ls.out, ls.names[file], reason, ls.width);
  put(*ls.out, "\n");
}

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

namespace {

// A record's line by the general way, cell by cell, and its notes.
void record_line(listing& ls, const record_view& v) {
  text_stream& out = *ls.out;
  const listing_columns& at = ls.at;
  line_text l;
  if (ls.color && v.kind == command::ff) l.sgr = PAGE_SGR;
  row r{out, at.code, ls.width, l};
  add_count(r.l, v.offset);
  align_right(r.l, 0, at.offset_end);
  open_cell(r);
  if (v.kind == command::other)
    add_quoted(r.l, v.code, 2);
  else
    add(r.l, COMMAND_NAMES[static_cast<int>(v.kind)]);
  settle(r, at.code);
  // A field with bytes shown escaped is too wide for its column: it goes on
  // a line of its own after the record's.
  char wide_field[FIELD_SIZE * 4 + 2];
  std::size_t wide_len = 0;
  if (v.kind == command::ss || v.kind == command::is) {
    open_cell(r);
    add_quoted(r.l, v.field, FIELD_SIZE);
    if (r.l.len - r.from > FIELD_TEXT) {
      wide_len = std::min(r.l.len - r.from, sizeof wide_field);
      std::memcpy(wide_field, r.l.text + r.from, wide_len);
      r.l.len = r.from;
    } else {
      settle(r, at.field);
    }
    open_cell(r);
    add_signed(r.l, v.value);
    settle_right(r, at.value_end);
  }
  if (v.kind == command::is) {
    open_cell(r);
    add_count(r.l, v.asked);
    settle_right(r, at.asked_end);
    open_cell(r);
    add_count(r.l, v.count);
    settle_right(r, at.got_end);
    pen_cell(r, at.image, v.band_at);
  }
  pen_cell(r, at.pen, v.pen);
  // The page on every line where it fits; a form feed's says it is a new
  // one, and goes onto a line of its own where it must.
  open_cell(r);
  if (v.kind == command::ff) add(r.l, "page ");
  add_signed(r.l, v.page);
  if (v.kind == command::ff || std::max(r.from + 1, at.page) + (r.l.len - r.from) <= ls.width)
    settle(r, at.page);
  else
    r.l.len = r.from;
  put_line(out, r.l);
  if (wide_len > 0) {
    row f{out, at.code, ls.width, l};
    cell(f, at.field, std::string_view(wide_field, wide_len));
    put_line(out, f.l);
  }
  if (ls.bytes) bytes_line(out, ls, v);
  if (v.notes == 0) return;
  if ((v.notes & NOTE_UNKNOWN) != 0 && (ls.all || !out_of_step_note(out, ls, v)))
    code_note(out, ls, v.code, v.notes);
  if ((v.notes & NOTE_SHORT_RECORD) != 0) short_record_note(out, ls, v);
  if ((v.notes & NOTE_SHORT_FIELD) != 0) short_field_note(out, ls, v);
  if ((v.notes & NOTE_ODD_FIELD) != 0) odd_field_note(out, ls, v);
  if ((v.notes & (NOTE_NEGATIVE_LENGTH | NOTE_LONG_BAND | NOTE_SHORT_BAND)) != 0)
    band_notes(out, ls, v);
  if ((v.notes & NOTE_BAND_END_BEFORE_START) != 0) band_end_note(out, ls, v);
}

}  // namespace
