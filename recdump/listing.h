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

#include "scanner.h"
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
  unsigned char code[2] = {};
  unsigned char third = 0;
  unsigned char field[FIELD_SIZE] = {};
  std::uint32_t notes = 0;
  bool open = false;       // the last record listed can start a run
  std::uint64_t more = 0;  // records alike after it, not listed
  std::uint64_t next = 0;  // the offset a record must start at to join the run
  std::uint64_t last = 0;  // the offset of the run's last record
  pen_position pen;        // after it
  std::int32_t page = 0;   // after it
  std::int32_t first_page = 0;
};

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
  repeat_run repeat;
  // The end of the last unknown code listed, and where its run of unknown
  // codes started: a run is out of step, and said so once.
  std::uint64_t unknown_end = UINT64_MAX;
  std::uint64_t unknown_from = 0;
};

// `size` is the file's size in bytes, or -1 when it is not a regular file.
void listing_begin_file(listing& l, std::int32_t file, long long size);
void listing_record(listing& l, const record_view& v);
// Reading failed at `offset` for `reason`.
void listing_read_error(listing& l, std::uint64_t offset, const char* reason);
void listing_end_file(listing& l, const tally& t);
void listing_skipped(listing& l, std::int32_t file, const char* reason);
