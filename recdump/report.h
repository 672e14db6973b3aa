// What recdump writes: a listing of every record (the default), a summary of
// counts, or JSON Lines. One `report` is one run; the calls come in the order
// of the arguments:
//
//   report_begin_run                 once, first
//   report_skipped                   for an argument that does not open
//   report_begin_file, report_record for each record, report_end_file
//                                    (or dump_file, all three) for one that does
//   report_end_run                   once, at the end
#pragma once

#include <cstdint>
#include <string_view>

#include "scanner.h"
#include "text.h"
#include "text_stream.h"

enum class report_mode : std::uint8_t { listing, summary, json };

// Counts over one file or the whole run.
struct tally {
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
  std::uint64_t by_kind[COMMAND_KINDS] = {};
  std::uint64_t pages = 0;
  std::uint64_t bands = 0;
  std::uint64_t band_bytes = 0;
  std::uint64_t notes[NOTE_KINDS] = {};
  // The pen's extent: every position it takes, (0, 0) at each page's start.
  double least_x = 0, greatest_x = 0, least_y = 0, greatest_y = 0;
};

// Counts of the unknown codes, by code (byte 0 low), with the codes seen so
// far listed so that a table is cleared and merged in the time of its own
// codes, not of all 65536. The notes of an unknown code depend on the code
// alone, so a file's are counted from its table when it ends.
struct code_table {
  std::uint64_t count[65536];
  std::uint16_t seen[65536];
  std::uint32_t seen_count;
};
// The current file's and the whole run's.
extern code_table file_codes;
extern code_table run_codes;

inline void clear_codes(code_table& t) {
  for (std::uint32_t i = 0; i < t.seen_count; ++i)
    t.count[t.seen[i]] = 0;
  t.seen_count = 0;
}

inline void add_code(code_table& t, unsigned code, std::uint64_t n) {
  if (t.count[code] == 0) t.seen[t.seen_count++] = static_cast<std::uint16_t>(code);
  t.count[code] += n;
}

struct report {
  text_stream* out = nullptr;
  report_mode mode = report_mode::listing;
  const char* const* names = nullptr;  // file index to name
  std::int32_t file_index = -1;        // the current file
  tally file;                          // its counts
  tally run;
  std::uint64_t skipped = 0;
  int offset_width = 6;  // the listing's offset column for the current file
};

void report_begin_run(report& r);
void report_skipped(report& r, std::int32_t file, const char* reason);
// `size` is the file's size in bytes, or -1 when it is not a regular file.
void report_begin_file(report& r, std::int32_t file, long long size);
void report_record(report& r, const scanner& s, const record_view& v);
void report_end_file(report& r, const scanner& s);
void report_end_run(report& r);

// Every record of the file open on `in`, from its start to its end, stopping
// early once the output has failed. Closes `in`.
void dump_file(report& r, scanner& s, input_stream& in, std::int32_t file, long long size);

// Parts of the above, for the modes' own files.
// "NAME: 54 bytes, 11 records, 2 pages, 2 bands of 5 bytes", and in the
// listing the notes.
void counts_line(report& r, std::string_view name, const tally& t);
// Counts `v` into `t` and its code, when unknown, into file_codes: all but
// the notes in CODE_NOTES.
void count_record(tally& t, const record_view& v);
std::uint64_t record_count(const tally& t);
// " unknown 2, carried 1", or " none".
void add_note_counts(line_text& l, const tally& t);
void listing_record(report& r, const scanner& s, const record_view& v);
void json_begin_run();
void json_record(report& r, const record_view& v);
// The fast path of --json (plain_records.h) over the records at hand.
void json_plain_records(report& r, scanner& s, input_stream& in);
void json_end_file(report& r, const scanner& s);
void json_skipped(report& r, std::int32_t file, const char* reason);
void summary_end_file(report& r);
void summary_end_run(report& r);
