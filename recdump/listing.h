// The listing, recdump's default output: for each file a heading, a line for
// each record and a line for each note, and the file's counts.
//
//   offset  code  field    value  asked    got  image at     pen after    page
//        0  SS    "00010"     10                             300 0        1
//        8  IS    "00003"      3      3      3  300 0        300 -240     1
//
// The page column gives the page on every line, "page N" at a form feed.
//
// Every line fits the listing's width (80 columns, or the terminal's) but for
// one fact that is longer by itself (a long file name, a huge coordinate),
// which stands on a line of its own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "input_stream.h"
#include "scanner.h"
#include "slot_cache.h"
#include "tally.h"
#include "text_stream.h"

// Where each column of a record's line starts, or ends for the numbers that
// are right-aligned, counted from the line's start.
struct listing_columns {
  std::size_t offset_end = 6;
  std::size_t code = 0, field = 0, value_end = 0, asked_end = 0, got_end = 0;
  std::size_t image = 0, pen = 0, page = 0;
};

// The columns for an offset column `offset_width` wide in a listing `width`
// columns wide: as wide as they are meant to be, or narrower where they must
// be for the longest usual line ("page 99999") to fit.
listing_columns layout_columns(std::size_t offset_width, std::size_t width);

// A run of records alike (the same bytes and notes, none a band start) is listed as its first
// record and a line that counts the rest.
struct repeat_run {
  command kind = command::other;
  std::uint16_t code = 0;  // its two bytes, byte 0 lowest
  unsigned char third = 0;
  std::uint64_t field = 0;  // SS: its five bytes, byte 0 lowest
  std::uint32_t notes = 0;
  bool open = false;       // the last record listed can start a run
  std::uint64_t more = 0;  // records alike after it, not listed
  std::uint64_t next = 0;  // the offset a record must start at to join the run
  std::uint64_t last = 0;  // the offset of the run's last record
  pen_position pen;        // after it
  std::int32_t page = 0;   // after it
  std::int32_t first_page = 0;
};

// The quick line: most records (every kind but a band start, whole, with
// well-formed fields and no note but an unknown code's) are listed from
// texts kept ready, each copied into the output with fixed-size copies, where
// the general way puts their line together cell by cell. Both give the same
// text, which the tests hold them to (cell_by_cell). Hot: measure with
// bench/run --callgrind before changing; bench/README.md has what each of
// its parts buys.
namespace listing_detail {

// The start of a record's line: the offset's digits right-aligned at the
// offset column's end, spaces before them and after, to the pen's column at
// least. A record of 3 or 8 bytes changes a digit or two of it.
struct line_head {
  static constexpr std::size_t SIZE = 80;
  std::uint64_t value = 0;
  std::uint64_t limit = 0;  // the least offset too wide for the column
  std::size_t digits = 1;   // of `value`
  char text[SIZE];
};

// A number's text (a pen coordinate, a page), then spaces, kept with its
// key (key_of a coordinate, the page); `len` LONG: too long to be kept.
struct padded_number {
  static constexpr std::size_t ROOM = 32;
  static constexpr std::size_t LONG = ROOM;
  std::uint64_t key = NO_KEY;
  std::size_t len = 0;
  char text[ROOM];
};

// A code's cell (its text, then spaces), the notes its bytes alone give, and
// those notes' lines as they are written; `note_len` NOTE_ROOM + 1: too long
// to be kept.
struct code_slot {
  static constexpr std::size_t CELL = 48;  // copied as a field_slot's text
  static constexpr std::size_t NOTE_ROOM = 512;
  std::uint64_t key = 0x10000;  // the code; none: codes are 16 bits
  std::uint32_t notes = 0;
  char cell[CELL];
  std::size_t note_len = 0;
  char note[NOTE_ROOM];
};

// An SS record's cells: from the code's column to the end of its value, then
// spaces; `quick` false when the field is too wide for its column.
struct field_slot {
  static constexpr std::size_t ROOM = 48;
  std::uint64_t key = NO_KEY;  // the field's five bytes; none: fields are 40 bits
  bool quick = false;
  char text[ROOM];
};

struct quick_texts {
  bool fits = false;  // the columns hold their usual texts within the width
  line_head head;
  slot_cache<padded_number, 3> x;
  padded_number y, page, page_break;
  slot_cache<code_slot, 4> codes;
  slot_cache<field_slot, 4> fields;
};

}  // namespace listing_detail

struct listing {
  text_stream* out = nullptr;
  const char* const* names = nullptr;  // file index to name
  std::size_t width = 80;
  std::int32_t file = -1;  // the current file
  long long size = -1;     // its size as the heading gave it; -1: none
  listing_columns at;      // its columns
  bool headed = false;     // its column heading is out
  bool all = false;        // every record and every note, runs alike too
  bool color = false;      // notes and form feeds in colour (SGR sequences)
  bool bytes = false;      // each record's bytes in hexadecimal, on a line of their own
  // Every record's line by the general way, none by the quick line: set by
  // the tests alone, which hold the two to the same text.
  bool cell_by_cell = false;
  repeat_run repeat;
  // The end of the last unknown code listed, and where its run of unknown
  // codes started: a run is out of step, and said so once.
  std::uint64_t unknown_end = UINT64_MAX;
  std::uint64_t unknown_from = 0;
  listing_detail::quick_texts quick;
};

// `size` is the file's size in bytes, or -1 when it is not a regular file.
void listing_begin_file(listing& l, std::int32_t file, long long size);
void listing_record(listing& l, const record_view& v);
// The records at hand through the fast path (fast_records.h), counted into
// `t` and `codes` as count_record would, up to the record at offset `before`,
// or the next form feed when `page_breaks`.
void listing_fast_records(listing& l, scanner& s, input_stream& in, tally& t, code_table& codes,
                          std::uint64_t before = UINT64_MAX, bool page_breaks = false);
// Reading failed at `offset` for `reason`.
void listing_read_error(listing& l, std::uint64_t offset, const char* reason);
void listing_end_file(listing& l, const tally& t);
void listing_skipped(listing& l, std::int32_t file, const char* reason);
