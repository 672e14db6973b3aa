// A tally in words, as the listing and the summary both end a file with it:
//
//   A.DAT: 52 bytes, 9 records, 2 pages, 2 bands of 5 bytes; notes: unknown 1
#pragma once

#include <string_view>

#include "tally.h"
#include "text.h"
#include "text_stream.h"

// The counts line for `name`; the notes part only `with_notes`.
void counts_line(text_stream& out, std::string_view name, const tally& t, bool with_notes);

// " unknown 2, carried 1", or " none".
void add_note_counts(line_text& l, const tally& t);
