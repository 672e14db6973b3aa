// The listing's columns fit 80 characters for offsets up to six digits and pen
// coordinates up to six characters; a wider entry pushes the rest of its line
// along by a space rather than being cut. Notes wrap at 80 characters.

#include "listing.h"

#include <algorithm>

#include "tally_text.h"
#include "text.h"

namespace {

// Column starts after the offset column; the numbers are right-aligned in
// theirs, ending at the next column's start less the gap.
constexpr std::size_t GAP = 2;
constexpr std::size_t CODE_COLUMN = GAP;
constexpr std::size_t FIELD_COLUMN = CODE_COLUMN + 6;
constexpr std::size_t VALUE_END = FIELD_COLUMN + 7 + 7;  // after '"12345"'
constexpr std::size_t ASKED_END = VALUE_END + 7;
constexpr std::size_t GOT_END = ASKED_END + 7;
constexpr std::size_t IMAGE_COLUMN = GOT_END + GAP;
constexpr std::size_t PEN_COLUMN = IMAGE_COLUMN + 14;
constexpr std::size_t PAGE_COLUMN = PEN_COLUMN + 14;

constexpr const char* KIND_CODES[] = {"DW", "LF", "FF", "SS", "IS", "IE"};

// A file name in a note: added to the line, so that the note wraps as one,
// unless it would not fit the line's capacity.
void add_name(text_stream& out, line_text& l, const listing& ls, std::int32_t file) {
  std::string_view name = ls.names[file];
  if (name.size() + 256 < line_text::CAP - l.len) return add(l, name);
  put_part(out, l);
  put(out, name);
}

// " of NAME" when `file` is not the current one.
void add_elsewhere(text_stream& out, line_text& l, const listing& ls, std::int32_t file) {
  if (file == ls.file) return;
  add(l, " of ");
  add_name(out, l, ls, file);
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

// The text of the code column: a known code as it is, any other quoted.
void add_code(line_text& l, const record_view& v) {
  if (v.kind == command::other)
    add_quoted(l, v.code, 2);
  else
    add(l, KIND_CODES[static_cast<int>(v.kind)]);
}

// Notes wrap within the listing's width, their text aligned after "note: ".
constexpr std::size_t LISTING_WIDTH = 80;

void start_note(line_text& l, const listing& ls) {
  pad_to(l, static_cast<std::size_t>(ls.offset_width) + CODE_COLUMN);
  add(l, "note: ");
}

void put_note(text_stream& out, const listing& ls, line_text& l) {
  put_wrapped(out, l, static_cast<std::size_t>(ls.offset_width) + CODE_COLUMN + 6, LISTING_WIDTH);
}

void code_note(text_stream& out, const listing& ls, const record_view& v) {
  line_text l;
  start_note(l, ls);
  add_quoted(l, v.code, 2);
  if ((v.notes & NOTE_LOOK_ALIKE) != 0) {
    unsigned char upper[2] = {static_cast<unsigned char>(v.code[0] & ~0x20u),
                              static_cast<unsigned char>(v.code[1] & ~0x20u)};
    add(l, " is passed over: codes are compared exactly, and this is not ");
    add(l, std::string_view(reinterpret_cast<const char*>(upper), 2));
  } else if ((v.notes & NOTE_ZERO_BYTE) != 0) {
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
    add_name(out, l, ls, v.restored_from.file);
  }
  put_note(out, ls, l);
}

// Adds `text` right-aligned to end at column `end`, or a space after what is
// there when it does not fit.
void add_right(line_text& l, std::string_view text, std::size_t end) {
  pad_to(l, end > text.size() + 1 ? end - text.size() : 0);
  add(l, text);
}

void add_count_right(line_text& l, std::uint64_t v, std::size_t end) {
  line_text n;
  add_count(n, v);
  add_right(l, std::string_view(n.text, n.len), end);
}

void column_heading(listing& ls) {
  line_text l;
  auto w = static_cast<std::size_t>(ls.offset_width);
  add(l, "offset");
  align_right(l, 0, w);
  pad_to(l, w + CODE_COLUMN);
  add(l, "code");
  pad_to(l, w + FIELD_COLUMN);
  add(l, "field");
  add_right(l, "value", w + VALUE_END);
  add_right(l, "asked", w + ASKED_END);
  add_right(l, "got", w + GOT_END);
  pad_to(l, w + IMAGE_COLUMN);
  add(l, "image at");
  pad_to(l, w + PEN_COLUMN);
  add(l, "pen after");
  pad_to(l, w + PAGE_COLUMN);
  add(l, "page");
  put_line(*ls.out, l);
}

int digit_count(std::uint64_t v) {
  int n = 1;
  for (; v >= 10; v /= 10)
    ++n;
  return n;
}

}  // namespace

void listing_begin_file(listing& ls, std::int32_t file, long long size) {
  ls.file = file;
  line_text l;
  put(*ls.out, ls.names[file]);
  if (size >= 0) {
    add(l, ": ");
    add_count(l, static_cast<std::uint64_t>(size));
    add(l, size == 1 ? " byte" : " bytes");
  } else {
    add(l, ": not a regular file, its size unknown until the end");
  }
  put_line(*ls.out, l);
  ls.offset_width = std::max(6, size >= 0 ? digit_count(static_cast<std::uint64_t>(size)) : 10);
}

void listing_read_error(listing& ls, std::uint64_t offset, const char* reason) {
  line_text l;
  add_count(l, offset);
  align_right(l, 0, static_cast<std::size_t>(ls.offset_width));
  pad_to(l, static_cast<std::size_t>(ls.offset_width) + CODE_COLUMN);
  add(l, "note: reading fails here (");
  add(l, reason);
  add(l, "); rec2job ends the file as at the end of its data, and says so");
  put_note(*ls.out, ls, l);
}

void listing_end_file(listing& ls, const tally& t) {
  counts_line(*ls.out, ls.names[ls.file], t, true);
  put(*ls.out, "\n");
}

void listing_skipped(listing& ls, std::int32_t file, const char* reason) {
  put(*ls.out, ls.names[file]);
  put(*ls.out, ": passed over by rec2job: ");
  put(*ls.out, reason);
  put(*ls.out, "\n\n");
}

void listing_record(listing& ls, const record_view& v) {
  if (v.offset == 0) column_heading(ls);
  text_stream& out = *ls.out;
  auto w = static_cast<std::size_t>(ls.offset_width);
  line_text l;
  add_count(l, v.offset);
  align_right(l, 0, w);
  pad_to(l, w + CODE_COLUMN);
  add_code(l, v);
  if (v.kind == command::ss || v.kind == command::is) {
    pad_to(l, w + FIELD_COLUMN);
    add_quoted(l, v.field, FIELD_SIZE);
    line_text n;
    add_signed(n, v.value);
    add_right(l, std::string_view(n.text, n.len), w + VALUE_END);
  }
  if (v.kind == command::is) {
    add_count_right(l, v.asked, w + ASKED_END);
    add_count_right(l, v.count, w + GOT_END);
    pad_to(l, w + IMAGE_COLUMN);
    add_coordinate(l, v.band_at.x);
    add_char(l, ' ');
    add_coordinate(l, v.band_at.y);
  }
  pad_to(l, w + PEN_COLUMN);
  add_coordinate(l, v.pen.x);
  add_char(l, ' ');
  add_coordinate(l, v.pen.y);
  if (v.kind == command::ff) {
    pad_to(l, w + PAGE_COLUMN);
    add(l, "page ");
    add_signed(l, v.page);
  }
  put_line(out, l);
  if (v.notes == 0) return;
  if ((v.notes & NOTE_UNKNOWN) != 0) code_note(out, ls, v);
  if ((v.notes & NOTE_SHORT_RECORD) != 0) short_record_note(out, ls, v);
  if ((v.notes & NOTE_SHORT_FIELD) != 0) short_field_note(out, ls, v);
  if ((v.notes & (NOTE_NEGATIVE_LENGTH | NOTE_LONG_BAND | NOTE_SHORT_BAND)) != 0)
    band_notes(out, ls, v);
  if ((v.notes & NOTE_BAND_END_BEFORE_START) != 0) band_end_note(out, ls, v);
}
