#include "tally.h"

#include <algorithm>
#include <bit>

void merge_codes(code_table& into, const code_table& from) {
  for (std::uint32_t i = 0; i < from.seen_count; ++i)
    add_code(into, from.seen[i], from.count[from.seen[i]]);
}

void count_record(tally& t, code_table& codes, const record_view& v) {
  if (v.kind == command::other) add_code(codes, v.code[0] | v.code[1] << 8, 1);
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

void finish_tally(tally& t, const code_table& codes, std::uint64_t bytes) {
  for (std::uint32_t i = 0; i < codes.seen_count; ++i) {
    const unsigned char code[2] = {static_cast<unsigned char>(codes.seen[i] & 0xFF),
                                   static_cast<unsigned char>(codes.seen[i] >> 8)};
    for (std::uint32_t n = code_notes(code); n != 0; n &= n - 1)
      t.notes[std::countr_zero(n)] += codes.count[codes.seen[i]];
  }
  t.bytes = bytes;
  t.pages = t.by_kind[static_cast<int>(command::ff)] + 1;
}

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

std::uint64_t record_count(const tally& t) {
  std::uint64_t n = 0;
  for (std::uint64_t k : t.by_kind)
    n += k;
  return n;
}
