// One recdump run: the arguments in order, each file that opens read record
// by record, in one of three modes: a listing of every record (the default),
// a summary of counts, or JSON Lines. This is the one place that knows the
// modes apart; each mode's text is its own file's (listing, summary, json).
//
//   report_begin_run       once, first
//   report_skipped         for an argument that does not open
//   dump_file              for one that does
//   report_end_run         once, at the end
//
// A run keeps its counts (the current file's and the run's) and the tables of
// unknown codes, made once for the run.
#pragma once

#include <cstddef>
#include <cstdint>

#include "choice.h"
#include "input_stream.h"
#include "json.h"
#include "listing.h"
#include "scanner.h"
#include "tally.h"
#include "text_stream.h"

enum class report_mode : std::uint8_t { listing, summary, json };

// Under --notes, a record that a later note of its file may name, kept while
// it passes. A note names the earlier reads its bytes come from: for a code
// cut short the record before it, for a field cut short the last record
// with a field; the rest a note names is the noted record itself or lies in
// another file. Two are kept, `report::kept`, without a copy: each record
// read goes into the one that is not the last field's.
struct kept_record {
  bool shown = false;      // chosen when it was read
  bool from_fast = false;  // from the fast path: `view.value` not yet worked out
  record_view view;
};

struct report {
  text_stream* out = nullptr;
  report_mode mode = report_mode::listing;
  const char* const* names = nullptr;  // file index to name
  std::size_t width = 80;              // of the listing's and the summary's lines
  // The records the listing and --json show; none: all. --summary counts
  // every record whatever the choice.
  const record_choice* choice = nullptr;
  bool all = false;           // the listing: every record, runs of records alike too
  bool color = false;         // the listing: in colour
  bool bytes = false;         // the listing: each record's bytes
  bool cell_by_cell = false;  // the listing: no quick line (listing::cell_by_cell)

  // Made afresh by report_begin_run.
  tally file;  // the current file's counts
  tally run;
  std::uint64_t skipped = 0;
  std::uint64_t read_errors = 0;  // files whose reading failed
  code_table_ptr file_codes;
  code_table_ptr run_codes;
  listing list;
  json_writer json;
  kept_record kept[2];
  int previous = -1;    // index in `kept` of the last record read in this file; -1: none
  int last_field = -1;  // ... of the last SS or IS record
};

void report_begin_run(report& r);
void report_skipped(report& r, std::int32_t file, const char* reason);
// Every record of the file open on `in`, from its start to its end, stopping
// early once the output has failed. `size` is the file's size in bytes, or -1
// when it is not a regular file. Closes `in`.
void dump_file(report& r, scanner& s, input_stream& in, std::int32_t file, long long size);
void report_end_run(report& r);
