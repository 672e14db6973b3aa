// The listing, recdump's default output: for each file a heading, a line for
// each record and a line for each note, and the file's counts.
//
//   offset  code  field    value  asked    got  image at     pen after    page
//        0  SS    "00010"     10                             300 0
//        8  IS    "00003"      3      3      3  300 0        300 -240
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

struct listing {
  text_stream* out = nullptr;
  const char* const* names = nullptr;  // file index to name
  std::size_t width = 80;
  std::int32_t file = -1;  // the current file
  long long size = -1;     // its size as the heading gave it; -1: none
  listing_columns at;      // its columns
  bool headed = false;     // its column heading is out
};

// `size` is the file's size in bytes, or -1 when it is not a regular file.
void listing_begin_file(listing& l, std::int32_t file, long long size);
void listing_record(listing& l, const record_view& v);
// Reading failed at `offset` for `reason`.
void listing_read_error(listing& l, std::uint64_t offset, const char* reason);
void listing_end_file(listing& l, const tally& t);
void listing_skipped(listing& l, std::int32_t file, const char* reason);
