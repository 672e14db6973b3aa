// What the listing's two ways of writing a record's line share: the general
// way (listing.cpp), cell by cell, which takes every record, and the quick
// line (listing_quick.cpp), from texts kept ready, which takes most.
#pragma once

#include <cstddef>
#include <cstdint>

#include "listing.h"
#include "numeric_field.h"
#include "scanner.h"
#include "text_stream.h"

namespace listing_detail {

// A field's five bytes between quotes, when all are shown as they are.
inline constexpr std::size_t FIELD_TEXT = 7;
// The colours of form feeds and of runs alike, when the listing has them.
inline constexpr const char* PAGE_SGR = "\x1b[1;36m";
inline constexpr const char* REPEAT_SGR = "\x1b[2m";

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

inline record_facts facts_of(const record_view& v) {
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

// The general way (listing.cpp): the column heading, a record's line and
// its notes, an unknown code's note, the line that ends a run alike.
void column_heading(listing& ls);
void record_line(listing& ls, const record_view& v);
void code_note(text_stream& out, const listing& ls, const unsigned char* code, std::uint32_t notes);
void general_repeat_line(listing& ls, std::uint64_t more);

// The quick line (listing_quick.cpp): its texts made ready for a new file,
// and the open run alike ended, with its line if it has more than one
// record.
void begin_quick(listing& ls);
void end_repeat_run(listing& ls);

}  // namespace listing_detail
