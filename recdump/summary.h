// --summary: counts for each file and for the whole run, no records.
//
//   A.DAT: 52 bytes, 9 records, 2 pages, 2 bands of 5 bytes
//     records: DW 1, LF 1, FF 1, SS 2, IS 2, IE 1, unknown 1 (1 code: "XY" 1)
//     pen: x -90 to 300, y -480 to 0
//     notes: unknown 1
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tally.h"
#include "text_stream.h"

// Each line wraps at `width`, between its counts.
void summary_end_file(text_stream& out, std::string_view name, const tally& t,
                      const code_table& codes, std::size_t width);
// The run's block: "run, 2 files and 1 passed over: ..." and its counts.
void summary_end_run(text_stream& out, const tally& run, const code_table& codes,
                     std::uint64_t skipped, std::size_t width);
void summary_skipped(text_stream& out, std::string_view name, const char* reason,
                     std::size_t width);
