// The numeric field of SS and IS records: read into the record buffer, and
// converted from its five bytes held in one number, byte 0 (the field's first
// character) lowest; and the memo of skip distances. rec2job's command loop
// and recdump both read and convert through here, so the two cannot disagree
// on a field.
//
// The conversion: spaces and tabs skipped, one optional sign, decimal digits
// up to the first other byte (a zero byte included); no digits give 0.
#pragma once

#include <cstddef>
#include <cstdint>

#include "input_stream.h"
#include "pen_rules.h"
#include "record_buffer.h"
#include "slot_cache.h"

// Reads a numeric field into record bytes 0 to 4, clears byte 5, and converts
// the text from byte 0. `delivered`, when given, receives the count of bytes
// the read delivered (fewer than five only at the end of the data).
std::int32_t read_numeric_field(input_stream& in, record_buffer& record,
                                std::size_t* delivered = nullptr);

// The field conversion alone. `text` ends with a zero byte within its first
// six.
std::int32_t field_value(const unsigned char* text);

// Up to eight bytes as one number, p[0] lowest, and a field's five back.
inline std::uint64_t load_bytes(const unsigned char* p, std::size_t n) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < n; ++i)
    v |= static_cast<std::uint64_t>(p[i]) << (8 * i);
  return v;
}

inline void store_bytes(unsigned char* p, std::uint64_t v) {
  for (std::size_t i = 0; i < FIELD_SIZE; ++i)
    p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// True when all five bytes are '0' to '9': each byte's high half is 3, and
// still 3 after adding 6, which carries into it from ':' to '?' only.
constexpr bool is_five_digits(std::uint64_t v) {
  constexpr std::uint64_t high_halves = 0xF0F0F0F0F0;
  constexpr std::uint64_t zeros = 0x3030303030;
  return (v & high_halves) == zeros && ((v + 0x0606060606) & high_halves) == zeros;
}

// The value of five digits, the usual field. The digits go to bytes 3 to 7,
// below three zeros, so that the leading digit is in the lowest of eight bytes;
// then one multiply each joins neighbouring digits, pairs and quads.
constexpr std::int32_t five_digit_value(std::uint64_t v) {
  std::uint64_t d = ((v << 24) | 0x303030) & 0x0F0F0F0F0F0F0F0F;  // 000ddddd
  d = (d * 10 + (d >> 8)) & 0x00FF00FF00FF00FF;
  d = (d * 100 + (d >> 16)) & 0x0000FFFF0000FFFF;
  d = (d * 10000 + (d >> 32)) & 0xFFFFFFFF;
  return static_cast<std::int32_t>(d);
}

// How the conversion reads a field: its value, the byte it stops at (5 when
// it reaches the field's end), and how many digits it took.
struct field_scan {
  std::int32_t value = 0;
  int stop = 0;
  int digits = 0;
};

// Any field, by the rule above. `v` holds at most 40 bits, so byte 5 is a
// zero that ends every scan.
constexpr field_scan scan_field(std::uint64_t v) {
  auto at = [v](int i) { return static_cast<unsigned>(v >> (8 * i)) & 0xFF; };
  int i = 0;
  while (at(i) == ' ' || at(i) == '\t')
    ++i;
  bool negative = at(i) == '-';
  if (at(i) == '-' || at(i) == '+') ++i;
  int first = i;
  std::int32_t n = 0;
  for (; at(i) - '0' < 10u; ++i)
    n = n * 10 + static_cast<std::int32_t>(at(i) - '0');
  return {negative ? -n : n, i, i - first};
}

inline std::int32_t scanned_field_value(std::uint64_t v) {
  return scan_field(v).value;
}

// True when the field is well formed, a number that reads as it looks:
// blanks (spaces, tabs), an optional sign, at least one digit, and only
// blanks or zero bytes after the digits.
// Anything else still converts, by the rule above, but not to what it seems
// to say: "1e3  " gives 1, "0x10 " and "\r\n123" give 0.
constexpr bool is_well_formed_field(std::uint64_t v) {
  if (is_five_digits(v)) return true;
  field_scan f = scan_field(v);
  if (f.digits == 0) return false;
  for (int i = f.stop; i < 5; ++i) {
    unsigned c = static_cast<unsigned>(v >> (8 * i)) & 0xFF;
    if (c != ' ' && c != '\t' && c != 0) return false;
  }
  return true;
}

inline std::int32_t field_value_of(std::uint64_t v) {
  return is_five_digits(v) ? five_digit_value(v) : scanned_field_value(v);
}

// The distances of recent skips. A stream's skips are a handful of margins and
// column steps, so nearly every skip finds its field here and costs neither a
// conversion nor a multiply. The key is the field's raw five bytes, not its
// value: "00010" and "   10" take two slots. Hot: measure with bench/run
// --callgrind before changing.
struct skip_memo {
  struct slot {
    std::uint64_t key = NO_KEY;  // the field; none: fields are 40 bits
    double distance = 0;
  };
  slot_cache<slot, 4> slots;

  double distance_of(std::uint64_t field) {
    return slots.of(field, [field](slot& s) { s.distance = skip_distance(field_value_of(field)); })
        .distance;
  }
};
