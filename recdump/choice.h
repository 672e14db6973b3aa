// Which records the listing and --json show: a window of offsets and pages,
// and filters by code and by note. The files are still read from their start,
// as rec2job reads them, so that every record shown has the pen, page and
// record buffer it has in rec2job; the records passed over are only counted.
//
// A record is shown when it starts inside [start, stop), lies on a chosen
// page (the page after the record: a form feed belongs to the page it
// starts), and passes the filters: its code is one of `codes` when that is
// set, and it has a note when `notes` is set, or is named by the note of a
// record shown (the earlier record its bytes were left by). Under --at only
// the bands that cover its dot are shown, besides (see dot_at.h).
#pragma once

#include <bitset>
#include <cstdint>
#include <string_view>
#include <vector>

#include "dot_at.h"
#include "page_list.h"
#include "scanner.h"

struct record_choice {
  std::uint64_t start = 0;
  std::uint64_t stop = UINT64_MAX;
  std::vector<page_range> pages;  // empty: every page
  bool notes = false;             // only the records with a note
  bool by_code = false;           // only the records with a code in `codes`
  bool unknown = false;           // ... or with any code rec2job passes over
  std::bitset<0x10000> codes;     // by the number the code's two bytes make, byte 0 lowest
  bool at = false;                // only the bands that cover `dot` (--at)
  dot_query dot;
};

// True when the choice shows every record.
bool chooses_all(const record_choice& c);
// True when the choice has filters (codes or notes) beyond the window.
bool filters(const record_choice& c);
// Whether `v` is shown.
bool chosen(const record_choice& c, const record_view& v);
// Whether `v` lies in the window and passes the filter by code, whatever its
// notes: under --notes, such a record is shown too when the note of a record
// shown names it.
bool chosen_but_for_notes(const record_choice& c, const record_view& v);

// An offset in decimal or in hexadecimal after "0x"; false for anything else.
bool parse_offset(std::string_view text, std::uint64_t& out);
// A comma-separated list of codes, each as the listing shows it (its two
// bytes, those that are not printable as \xNN, between double quotes or not)
// or "unknown", added to `c`; false for an item that is none of these.
bool parse_codes(std::string_view text, record_choice& c);
