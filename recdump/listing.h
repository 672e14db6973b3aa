// The listing, recdump's default output: for each file a heading, a line for
// each record and a line for each note, and the file's counts.
//
//   offset  code  field    value  asked    got  image at      pen after     page
//        0  SS    "00010"     10                              300 0
//        8  IS    "00003"      3      3      3  300 0         300 -240
#pragma once

#include <cstdint>

#include "scanner.h"
#include "tally.h"
#include "text_stream.h"

struct listing {
  text_stream* out = nullptr;
  const char* const* names = nullptr;  // file index to name
  std::int32_t file = -1;              // the current file
  int offset_width = 6;                // its offset column
};

// `size` is the file's size in bytes, or -1 when it is not a regular file.
void listing_begin_file(listing& l, std::int32_t file, long long size);
void listing_record(listing& l, const record_view& v);
// Reading failed at `offset` for `reason`.
void listing_read_error(listing& l, std::uint64_t offset, const char* reason);
void listing_end_file(listing& l, const tally& t);
void listing_skipped(listing& l, std::int32_t file, const char* reason);
