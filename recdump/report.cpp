#include "report.h"

#include <cstring>

#include "plain_records.h"
#include "summary.h"

namespace {

void begin_file(report& r, std::int32_t file, long long size) {
  r.file = tally();
  r.file.files = 1;
  switch (r.mode) {
    case report_mode::listing:
      return listing_begin_file(r.list, file, size);
    case report_mode::json:
      return json_begin_file(r.json, file);
    case report_mode::summary:
      return;
  }
}

// The records at hand that the fast path can take, for the modes that show
// no record or show each the same way whatever its history.
void plain_run(report& r, scanner& s, input_stream& in) {
  switch (r.mode) {
    case report_mode::summary:
      return plain_records(s, in, r.file, *r.file_codes, [](const plain_record&) {});
    case report_mode::json:
      return json_plain_records(r.json, s, in, r.file, *r.file_codes);
    case report_mode::listing:
      return;
  }
}

void record(report& r, const record_view& v) {
  count_record(r.file, *r.file_codes, v);
  switch (r.mode) {
    case report_mode::listing:
      return listing_record(r.list, v);
    case report_mode::json:
      return json_record(r.json, v);
    case report_mode::summary:
      return;
  }
}

// Reading failed where the scanner stopped: rec2job ends the file there.
void read_error(report& r, const scanner& s, int error) {
  ++r.read_errors;
  ++r.file.notes[note_index(NOTE_READ_ERROR)];
  const char* reason = std::strerror(error);
  switch (r.mode) {
    case report_mode::listing:
      return listing_read_error(r.list, s.offset, reason);
    case report_mode::json:
      return json_read_error(r.json, s.offset, reason);
    case report_mode::summary:
      return;
  }
}

void end_file(report& r, const scanner& s) {
  finish_tally(r.file, *r.file_codes, s.offset);
  switch (r.mode) {
    case report_mode::listing:
      listing_end_file(r.list, r.file);
      break;
    case report_mode::json:
      json_end_file(r.json, r.file);
      break;
    case report_mode::summary:
      summary_end_file(*r.out, r.names[s.file], r.file, *r.file_codes, r.width);
      break;
  }
  merge(r.run, r.file);
  merge_codes(*r.run_codes, *r.file_codes);
  clear_codes(*r.file_codes);
}

}  // namespace

void report_begin_run(report& r) {
  r.file = tally();
  r.run = tally();
  r.skipped = 0;
  r.read_errors = 0;
  for (auto* t : {&r.file_codes, &r.run_codes}) {
    if (*t == nullptr)
      *t = new_code_table();
    else
      clear_codes(**t);
  }
  r.list = listing{};
  r.list.out = r.out;
  r.list.names = r.names;
  r.list.width = r.width;
  r.json.out = r.out;
  r.json.names = r.names;
  json_begin_run(r.json);
}

void report_skipped(report& r, std::int32_t file, const char* reason) {
  ++r.skipped;
  switch (r.mode) {
    case report_mode::listing:
      return listing_skipped(r.list, file, reason);
    case report_mode::json:
      return json_skipped(r.json, file, reason);
    case report_mode::summary:
      return summary_skipped(*r.out, r.names[file], reason, r.width);
  }
}

void dump_file(report& r, scanner& s, input_stream& in, std::int32_t file, long long size) {
  begin_file(s, file);
  begin_file(r, file, size);
  record_view v;
  while (r.out->error == 0) {
    plain_run(r, s, in);
    if (!next_record(s, in, v)) break;
    record(r, v);
  }
  if (in.error != 0 && r.out->error == 0) read_error(r, s, in.error);
  close_input(in);
  end_file(r, s);
}

void report_end_run(report& r) {
  if (r.mode == report_mode::summary)
    summary_end_run(*r.out, r.run, *r.run_codes, r.skipped, r.width);
}
