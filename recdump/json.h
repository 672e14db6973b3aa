// --json: JSON Lines, an object for each record, for each file that opened
// and for each argument passed over.
//
// Codes and fields hold each input byte as the code point of the same value,
// so every byte survives. File names (and the system's reasons) are text: a
// name that is UTF-8 stands as it is, and one that is not has each byte that
// is not UTF-8 as U+FFFD, with its bytes in "file_bytes" as hexadecimal.
// Numbers are whole, written as rec2job writes them.
//
// A record's object is mostly text that recurs: the file's name, a handful of
// codes and fields, pen coordinates that change by a few values. The writer
// remembers those texts; a run owns one `json_writer` and json_begin_run
// forgets them all. Hot: measure with bench/run --callgrind before changing;
// bench/README.md has what each remembered text buys.
#pragma once

#include <cstddef>
#include <cstdint>

#include "input_stream.h"
#include "number_text.h"
#include "scanner.h"
#include "slot_cache.h"
#include "tally.h"
#include "text_stream.h"

namespace json_detail {

// The text of a number remembered with its key (key_of the number).
struct remembered_number {
  std::uint64_t key = NO_KEY;
  std::size_t len = 0;
  char text[NUMBER_TEXT_MAX];
};

// The offset in decimal, moved on by adding the distance to its last digits.
struct offset_text {
  static constexpr std::size_t ROOM = 24;   // 2^64 has 20 digits
  static constexpr std::size_t SLACK = 32;  // for the fixed-size copy out
  std::uint64_t value = 0;
  std::size_t start = ROOM - 1;  // of the first digit in `digits`
  char digits[ROOM + SLACK];
};

// `,"code":"LF"` and the notes an unknown code always has, for one code;
// `,"field":"00010","value":10` for one field.
inline constexpr std::size_t PART_ROOM = 64;
struct code_part {
  std::uint64_t key = 0x10000;  // the code; none: codes are 16 bits
  std::size_t code_len = 0, notes_len = 0;
  char text[PART_ROOM];
  char notes[PART_ROOM];
};
struct field_part {
  std::uint64_t key = NO_KEY;  // the field's five bytes; none: fields are 40 bits
  std::size_t len = 0;
  char text[PART_ROOM];
};

}  // namespace json_detail

struct json_writer {
  static constexpr std::size_t PREFIX_CAP = std::size_t{16} * 1024;

  text_stream* out = nullptr;
  const char* const* names = nullptr;  // file index to name
  std::int32_t file = -1;              // the current file

  // `{"file":NAME,"offset":` for the current file; len 0 when the name is too
  // long for it (it is then written with each record).
  char prefix[PREFIX_CAP];
  std::size_t prefix_len = 0;
  json_detail::offset_text offset;
  slot_cache<json_detail::remembered_number, 3> x;
  json_detail::remembered_number y, page;
  slot_cache<json_detail::code_part, 4> codes;
  slot_cache<json_detail::field_part, 4> fields;
};

void json_begin_run(json_writer& j);
void json_begin_file(json_writer& j, std::int32_t file);
void json_record(json_writer& j, const record_view& v);
// The records at hand through the fast path (fast_records.h), counted into
// `t` and `codes` as count_record would, up to the record at offset `before`,
// or the next form feed when `page_breaks`.
void json_fast_records(json_writer& j, scanner& s, input_stream& in, tally& t, code_table& codes,
                       std::uint64_t before = UINT64_MAX, bool page_breaks = false);
// {"file":NAME,"offset":N,"read_error":REASON}
void json_read_error(json_writer& j, std::uint64_t offset, const char* reason);
void json_end_file(json_writer& j, const tally& t);
void json_skipped(json_writer& j, std::int32_t file, const char* reason);
