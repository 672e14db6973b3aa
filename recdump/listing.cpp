// The listing's columns are laid out for each file from the width of its
// offsets: at 80 columns a form feed's line fits up to page 99999 for
// offsets of up to 13 digits. A wider entry (a coordinate of many digits)
// pushes the rest of its line along by a space, and what then does not fit
// goes onto a continuation line. Notes wrap at the width.

#include "listing.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "listing_lines.h"
#include "number_text.h"
#include "numeric_field.h"
#include "tally_text.h"
#include "text.h"

using namespace listing_detail;

namespace {

// The longest usual text of the page column, which the layout makes room for.
constexpr std::string_view WIDEST_PAGE = "page 99999";

// The colours of the listing, when it has them: notes stand out, reading
// errors more, form feeds start a page, runs alike recede.
constexpr const char* NOTE_SGR = "\x1b[33m";
constexpr const char* ERROR_SGR = "\x1b[1;31m";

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

}  // namespace

namespace listing_detail {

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

}  // namespace listing_detail

namespace {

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
    // At its column, else at the indentation, else (a narrow line) ending at
    // the width; only a cell wider than the line passes it.
    start = col + n <= r.width        ? col
            : r.indent + n <= r.width ? r.indent
                                      : r.width - std::min(n, r.width);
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

}  // namespace

namespace listing_detail {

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

}  // namespace listing_detail

namespace {

std::size_t digit_count(std::uint64_t v) {
  std::size_t n = 1;
  for (; v >= 10; v /= 10)
    ++n;
  return n;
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
  end_repeat_run(ls);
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
  end_repeat_run(ls);
  counts_line(*ls.out, ls.names[ls.file], t, true, ls.width, ls.size);
  put(*ls.out, "\n");
}

void listing_skipped(listing& ls, std::int32_t file, const char* reason) {
  skipped_line(*ls.out, ls.names[file], reason, ls.width);
  put(*ls.out, "\n");
}

namespace listing_detail {

// The line that ends a run of records alike by the general way: "* 41 more
// alike, the last at offset 1234, pen after 0 -9840".
void general_repeat_line(listing& ls, std::uint64_t more) {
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

}  // namespace listing_detail
