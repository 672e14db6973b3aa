// Counts over one file or a whole run: records by kind, pages, bands and band
// bytes, the pen's extent and each kind of note, and the unknown codes by
// code.
//
// The notes of an unknown code depend on the code alone, so they are not
// counted record by record: a file's code table gives them when the file ends
// (finish_tally).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

#include "scanner.h"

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
// codes, not of all 65536. 640 KiB: made once for a run, by new_code_table,
// as zero pages that the system maps only where a count is written, so that
// a stream with few unknown codes costs a few pages, not the whole table.
struct code_table {
  std::uint64_t count[65536];
  std::uint16_t seen[65536];
  std::uint32_t seen_count;
};

struct code_table_free {
  void operator()(code_table* t) const { std::free(t); }
};
using code_table_ptr = std::unique_ptr<code_table, code_table_free>;

// An empty table; throws std::bad_alloc when there is no memory for it.
inline code_table_ptr new_code_table() {
  void* p = std::calloc(1, sizeof(code_table));
  if (p == nullptr) throw std::bad_alloc();
  return code_table_ptr(static_cast<code_table*>(p));
}

inline void clear_codes(code_table& t) {
  for (std::uint32_t i = 0; i < t.seen_count; ++i)
    t.count[t.seen[i]] = 0;
  t.seen_count = 0;
}

inline void add_code(code_table& t, unsigned code, std::uint64_t n) {
  if (t.count[code] == 0) t.seen[t.seen_count++] = static_cast<std::uint16_t>(code);
  t.count[code] += n;
}

// Adds every count of `from` to `into`.
void merge_codes(code_table& into, const code_table& from);

// Counts `v` into `t`, and its code, when unknown, into `codes`: all but the
// notes in CODE_NOTES.
void count_record(tally& t, code_table& codes, const record_view& v);

// Completes a file's tally at its end: the notes of its unknown codes, its
// size in bytes and its pages.
void finish_tally(tally& t, const code_table& codes, std::uint64_t bytes);

// Adds a file's tally to the run's.
void merge(tally& into, const tally& t);

std::uint64_t record_count(const tally& t);
