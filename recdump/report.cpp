#include "report.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>

#include "plain_records.h"
#include "text.h"

namespace {

void merge(tally& into, const tally& t) {
  into.least_x = into.files == 0 ? t.least_x : std::min(into.least_x, t.least_x);
  into.greatest_x = into.files == 0 ? t.greatest_x : std::max(into.greatest_x, t.greatest_x);
  into.least_y = into.files == 0 ? t.least_y : std::min(into.least_y, t.least_y);
  into.greatest_y = into.files == 0 ? t.greatest_y : std::max(into.greatest_y, t.greatest_y);
  into.files += t.files;
  into.bytes += t.bytes;
  for (int i = 0; i < COMMAND_KINDS; ++i)
    into.by_kind[i] += t.by_kind[i];
  into.pages += t.pages;
  into.bands += t.bands;
  into.band_bytes += t.band_bytes;
  for (int i = 0; i < NOTE_KINDS; ++i)
    into.notes[i] += t.notes[i];
}

int digit_count(std::uint64_t v) {
  int n = 1;
  for (; v >= 10; v /= 10)
    ++n;
  return n;
}

}  // namespace

void add_note_counts(line_text& l, const tally& t) {
  bool any = false;
  for (int i = 0; i < NOTE_KINDS; ++i) {
    if (t.notes[i] == 0) continue;
    add(l, any ? ", " : " ");
    add(l, NOTE_TAGS[i]);
    add_char(l, ' ');
    add_count(l, t.notes[i]);
    any = true;
  }
  if (!any) add(l, " none");
}

void counts_line(report& r, std::string_view name, const tally& t) {
  line_text l;
  put(*r.out, name);
  add(l, ": ");
  add_count(l, t.bytes);
  add(l, t.bytes == 1 ? " byte, " : " bytes, ");
  add_count(l, record_count(t));
  add(l, record_count(t) == 1 ? " record, " : " records, ");
  add_count(l, t.pages);
  add(l, t.pages == 1 ? " page, " : " pages, ");
  if (t.bands == 0) {
    add(l, "no bands");
  } else {
    add_count(l, t.bands);
    add(l, t.bands == 1 ? " band of " : " bands of ");
    add_count(l, t.band_bytes);
    add(l, t.band_bytes == 1 ? " byte" : " bytes");
  }
  if (r.mode == report_mode::listing) {
    add(l, "; notes:");
    add_note_counts(l, t);
  }
  put_line(*r.out, l);
}

namespace {

void listing_heading(report& r, std::int32_t file, long long size) {
  line_text l;
  put(*r.out, r.names[file]);
  if (size >= 0) {
    add(l, ": ");
    add_count(l, static_cast<std::uint64_t>(size));
    add(l, size == 1 ? " byte" : " bytes");
  } else {
    add(l, ": not a regular file, its size unknown until the end");
  }
  put_line(*r.out, l);
  r.offset_width = std::max(6, size >= 0 ? digit_count(static_cast<std::uint64_t>(size)) : 10);
}

}  // namespace

std::uint64_t record_count(const tally& t) {
  std::uint64_t n = 0;
  for (std::uint64_t k : t.by_kind)
    n += k;
  return n;
}

code_table file_codes;
code_table run_codes;

void count_record(tally& t, const record_view& v) {
  if (v.kind == command::other) add_code(file_codes, v.code[0] | v.code[1] << 8, 1);
  ++t.by_kind[static_cast<int>(v.kind)];
  if (v.kind == command::is) {
    ++t.bands;
    t.band_bytes += v.count;
  }
  for (std::uint32_t n = v.notes & ~CODE_NOTES; n != 0; n &= n - 1)
    ++t.notes[std::countr_zero(n)];
  t.least_x = std::min(t.least_x, v.pen.x);
  t.greatest_x = std::max(t.greatest_x, v.pen.x);
  t.least_y = std::min(t.least_y, v.pen.y);
  t.greatest_y = std::max(t.greatest_y, v.pen.y);
}

void report_begin_run(report& r) {
  r.file = tally();
  r.run = tally();
  r.skipped = 0;
  r.file_index = -1;
  if (r.mode == report_mode::json) json_begin_run();
  clear_codes(file_codes);
  clear_codes(run_codes);
}

void report_skipped(report& r, std::int32_t file, const char* reason) {
  ++r.skipped;
  if (r.mode == report_mode::json) return json_skipped(r, file, reason);
  put(*r.out, r.names[file]);
  put(*r.out, ": passed over by rec2job: ");
  put(*r.out, reason);
  put(*r.out, r.mode == report_mode::listing ? "\n\n" : "\n");
}

void report_begin_file(report& r, std::int32_t file, long long size) {
  r.file_index = file;
  r.file = tally();
  r.file.files = 1;
  if (r.mode == report_mode::listing) listing_heading(r, file, size);
}

void report_record(report& r, const scanner& s, const record_view& v) {
  count_record(r.file, v);
  switch (r.mode) {
    case report_mode::listing:
      return listing_record(r, s, v);
    case report_mode::json:
      return json_record(r, v);
    case report_mode::summary:
      return;
  }
}

void report_end_file(report& r, const scanner& s) {
  for (std::uint32_t i = 0; i < file_codes.seen_count; ++i) {
    const unsigned char code[2] = {static_cast<unsigned char>(file_codes.seen[i] & 0xFF),
                                   static_cast<unsigned char>(file_codes.seen[i] >> 8)};
    for (std::uint32_t n = code_notes(code); n != 0; n &= n - 1)
      r.file.notes[std::countr_zero(n)] += file_codes.count[file_codes.seen[i]];
  }
  r.file.bytes = s.offset;
  r.file.pages = r.file.by_kind[static_cast<int>(command::ff)] + 1;
  switch (r.mode) {
    case report_mode::listing:
      counts_line(r, r.names[s.file], r.file);
      put(*r.out, "\n");
      break;
    case report_mode::json:
      json_end_file(r, s);
      break;
    case report_mode::summary:
      counts_line(r, r.names[s.file], r.file);
      summary_end_file(r);
      break;
  }
  merge(r.run, r.file);
  for (std::uint32_t i = 0; i < file_codes.seen_count; ++i)
    add_code(run_codes, file_codes.seen[i], file_codes.count[file_codes.seen[i]]);
  clear_codes(file_codes);
}

void report_end_run(report& r) {
  if (r.mode == report_mode::summary) summary_end_run(r);
}

void dump_file(report& r, scanner& s, input_stream& in, std::int32_t file, long long size) {
  begin_file(s, file);
  report_begin_file(r, file, size);
  record_view v;
  while (r.out->error == 0) {
    if (r.mode == report_mode::summary)
      plain_records(s, in, r.file, file_codes, [](const plain_record&) {});
    else if (r.mode == report_mode::json)
      json_plain_records(r, s, in);
    if (!next_record(s, in, v)) break;
    report_record(r, s, v);
  }
  close_input(in);
  report_end_file(r, s);
}
