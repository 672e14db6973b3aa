// A tally in words, as the listing and the summary both end a file with it,
// and the line of an argument passed over:
//
//   A.DAT: 52 bytes, 9 records, 2 pages, 2 bands of 5 bytes; notes: unknown 1
//   B.DAT: passed over by rec2job: No such file or directory
//
// Each wraps at `width`, between its counts (never inside one), the lines
// after the first indented by two spaces. Names are escaped as codes are.
#pragma once

#include <cstddef>
#include <string_view>

#include "tally.h"
#include "text.h"
#include "text_stream.h"

// The counts line for `name`; the notes part only `with_notes`. A
// `stated_size` of 0 or more that is not the count of bytes read is named
// beside it: "52 bytes (its size said 4096)".
void counts_line(text_stream& out, std::string_view name, const tally& t, bool with_notes,
                 std::size_t width, long long stated_size = -1);

// "NAME: passed over by rec2job: REASON"; for the name "-", what names
// standard input.
void skipped_line(text_stream& out, std::string_view name, const char* reason, std::size_t width);

// `label` and the count of each kind of note, each count a unit: "notes:
// unknown 2, carried 1", or "notes: none".
void add_note_counts(line_text& l, const tally& t, std::string_view label);
