#include "report.h"

#include <bitset>
#include <cstring>
#include <utility>

#include "fast_records.h"
#include "numeric_field.h"
#include "summary.h"

namespace {

void begin_file(report& r, std::int32_t file, long long size) {
  r.file = tally();
  r.file.files = 1;
  r.previous = -1;
  r.last_field = -1;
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
void fast_run(report& r, scanner& s, input_stream& in) {
  switch (r.mode) {
    case report_mode::summary:
      return fast_records(s, in, r.file, *r.file_codes, [](const fast_record&) {});
    case report_mode::json:
      return json_fast_records(r.json, s, in, r.file, *r.file_codes);
    case report_mode::listing:
      return listing_fast_records(r.list, s, in, r.file, *r.file_codes);
  }
}

// Under --notes: the slot the record read now is kept in, the last field's
// left as it is.
kept_record& keep_next(report& r) {
  if (r.previous < 0)
    r.previous = 0;
  else if (r.previous == r.last_field)
    r.previous = 1 - r.previous;
  return r.kept[r.previous];
}

void keep(report& r, const record_view& v, bool shown) {
  kept_record& k = keep_next(r);
  k.shown = shown;
  k.from_fast = false;
  k.view = v;
  if (v.kind == command::ss || v.kind == command::is) r.last_field = r.previous;
}

// A record of the fast path, which is never shown there: its view as the
// scanner would give it, but for the field's value, worked out if needed.
void keep_fast(report& r, const fast_record& p) {
  kept_record& k = keep_next(r);
  k.shown = false;
  k.from_fast = true;
  view_fast(k.view, p, p.notes | (p.kind == command::other ? code_notes(p.at) : 0));
  if (p.kind == command::ss) r.last_field = r.previous;
}

// True when a note of `v` names a byte of the earlier record `u`, both of
// file `file`: a byte of v's code or field left by u's reads.
bool note_names_a_byte_of(const record_view& v, const record_view& u, std::int32_t file) {
  std::uint64_t end = u.offset + record_extent(u);
  auto in_u = [&](const byte_origin& o) {
    return o.file == file && o.offset >= u.offset && o.offset < end;
  };
  if ((v.notes & NOTE_SHORT_RECORD) != 0)
    for (std::size_t i = v.got; i < 2; ++i)
      if (in_u(v.code_from[i])) return true;
  if ((v.notes & NOTE_SHORT_FIELD) != 0)
    for (std::size_t i = v.field_got; i < FIELD_SIZE; ++i)
      if (in_u(v.field_from[i])) return true;
  return false;
}

void show(report& r, const record_view& v) {
  switch (r.mode) {
    case report_mode::listing:
      return listing_record(r.list, v);
    case report_mode::json:
      return json_record(r.json, v);
    case report_mode::summary:
      return;
  }
}

// Under --notes, before the record `v` that is shown: the kept records its
// notes name that were not shown, in the order of the file.
void show_named(report& r, const record_view& v, std::int32_t file) {
  if ((v.notes & (NOTE_SHORT_RECORD | NOTE_SHORT_FIELD)) == 0) return;
  int named[2];
  int n = 0;
  for (int i : {r.previous, r.last_field}) {
    if (i < 0 || (n > 0 && named[0] == i)) continue;
    const kept_record& k = r.kept[i];
    if (!k.shown && note_names_a_byte_of(v, k.view, file) &&
        chosen_but_for_notes(*r.choice, k.view))
      named[n++] = i;
  }
  if (n == 2 && r.kept[named[1]].view.offset < r.kept[named[0]].view.offset)
    std::swap(named[0], named[1]);
  for (int j = 0; j < n; ++j) {
    kept_record& k = r.kept[named[j]];
    if (k.from_fast && k.view.kind == command::ss)
      k.view.value = field_value_of(load_bytes(k.view.field, FIELD_SIZE));
    k.from_fast = false;
    k.shown = true;
    show(r, k.view);
  }
}

// A run that stops at form feeds only.
struct stop_at_page_break {
  bool operator()(std::uint64_t ahead, std::uint64_t /*offset*/) const {
    return static_cast<std::uint16_t>(ahead) == code_of("FF");
  }
};

// The records at hand that the choice passes over, counted as --summary
// counts them; the run stops before a record that may be shown. `none` sees
// each record passed over.
template <typename Each>
void pass_over_with(report& r, scanner& s, input_stream& in, Each&& none) {
  const record_choice& c = *r.choice;
  bool page_breaks = !c.pages.empty();
  // The first offset at which records of this page may be shown; a form
  // feed changes the page, so the run stops at one when pages are chosen.
  std::uint64_t first = page_selected(c.pages, s.page) ? c.start : UINT64_MAX;
  if (s.offset >= first && s.offset < c.stop && !filters(c)) return;  // all shown
  // Where the run ends, and whether the filters choose among its records.
  std::uint64_t before = UINT64_MAX;
  bool filtered = false;
  if (s.offset < first) {
    before = first;
  } else if (s.offset < c.stop) {
    before = c.stop;
    filtered = true;
  }
  if (!filtered) {
    // No record before `before` is shown, but for a form feed.
    if (page_breaks)
      return fast_records(s, in, r.file, *r.file_codes, none, stop_at_page_break{}, before);
    return fast_records(s, in, r.file, *r.file_codes, none, take_all{}, before);
  }
  // Inside the window, the filters: all is copied in, so that the test of
  // each record needs no load but the code's bit. Only the codes and notes
  // that the fast path can meet: the rest (band starts, short records) are
  // left to the scanner anyway.
  bool by_code = c.by_code, unknown = c.unknown, notes = c.notes, band_started = s.band_started;
  bool at = c.at;
  const std::bitset<0x10000>* codes = &c.codes;
  if (by_code && !unknown && !notes && !at) {  // the usual filter: one bit a record
    auto listed_code = [=](std::uint64_t ahead, std::uint64_t /*offset*/) {
      auto code = static_cast<std::uint16_t>(ahead);
      return (*codes)[code] || (page_breaks && code == code_of("FF"));
    };
    return fast_records(s, in, r.file, *r.file_codes, none, listed_code, before);
  }
  auto may_show = [=](std::uint64_t ahead, std::uint64_t /*offset*/) {
    auto code = static_cast<std::uint16_t>(ahead);
    if (page_breaks && code == code_of("FF")) return true;
    command kind = kind_of_code(code);
    bool known = kind != command::other;
    if (by_code && !(*codes)[code] && !(unknown && !known)) return false;
    if (at && kind != command::is) return false;  // only a band covers a dot
    if (notes) {
      if (!known) return true;
      if (kind == command::ie) return !band_started;
      if (kind == command::ss) return !is_well_formed_field(ahead >> 24);
      return false;
    }
    return true;
  };
  fast_records(s, in, r.file, *r.file_codes, none, may_show, before);
}

// Under --notes each record passed over is kept; else none needs a look.
void pass_over(report& r, scanner& s, input_stream& in) {
  if (r.choice->notes)
    return pass_over_with(r, s, in, [&r](const fast_record& p) { keep_fast(r, p); });
  pass_over_with(r, s, in, [](const fast_record& /*p*/) {});
}

// The records at hand, up to one that may be shown or not: the fast path
// where it can go, pass_over where the choice shows none of them.
void fast_or_pass_over(report& r, scanner& s, input_stream& in) {
  if (r.mode == report_mode::summary || r.choice == nullptr) return fast_run(r, s, in);
  const record_choice& c = *r.choice;
  bool inside = s.offset >= c.start && s.offset < c.stop && page_selected(c.pages, s.page);
  if (inside && !filters(c)) {
    if (r.mode == report_mode::json)
      return json_fast_records(r.json, s, in, r.file, *r.file_codes, c.stop, !c.pages.empty());
    return listing_fast_records(r.list, s, in, r.file, *r.file_codes, c.stop, !c.pages.empty());
  }
  pass_over(r, s, in);
}

void record(report& r, const scanner& s, const record_view& v) {
  count_record(r.file, *r.file_codes, v);
  if (r.choice == nullptr || r.mode == report_mode::summary) return show(r, v);
  bool shown = chosen(*r.choice, v) &&
               (!r.choice->at || covers_dot(v, s.earlier_pages + v.page, r.choice->dot));
  if (!r.choice->notes) {
    if (shown) show(r, v);
    return;
  }
  if (shown) {
    show_named(r, v, s.file);
    show(r, v);
  }
  keep(r, v, shown);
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
  r.list.all = r.all;
  r.list.color = r.color;
  r.list.bytes = r.bytes;
  r.list.cell_by_cell = r.cell_by_cell;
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
    fast_or_pass_over(r, s, in);
    if (!next_record(s, in, v)) break;
    record(r, s, v);
  }
  if (in.error != 0 && r.out->error == 0) read_error(r, s, in.error);
  close_input(in);
  end_file(r, s);
}

void report_end_run(report& r) {
  if (r.mode == report_mode::summary)
    summary_end_run(*r.out, r.run, *r.run_codes, r.skipped, r.width);
}
