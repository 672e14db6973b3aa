// The input buffer that every record, field and band read lands in, and the
// two-letter codes that records carry.
//
// A command record is read into bytes 0 to 2 and byte 2 is then cleared, a
// numeric field into bytes 0 to 4 with byte 5 cleared, and a band from byte 0
// on. A read cut short by the end of the data leaves the positions it did not
// reach as they were, and the buffer carries over from one file to the next:
// a stray last byte of a file pairs with whatever byte 1 held before.
//
// Only bytes 0 to 4 are ever read back (a record's code, a field's text), so
// those are all that is kept here. Band bytes are converted straight from the
// input stream; their first five are copied here so that later short reads see
// what they would have seen.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

inline constexpr std::size_t RECORD_SIZE = 3;
inline constexpr std::size_t FIELD_SIZE = 5;
// The longest band a length field can ask for: its low 16 bits, unsigned.
inline constexpr std::size_t MAX_BAND = 65535;

struct record_buffer {
  unsigned char bytes[FIELD_SIZE + 1] = {};
};

// A two-letter code as the number its two bytes make, byte 0 lowest.
constexpr unsigned code_of(const char (&text)[3]) {
  return static_cast<unsigned char>(text[0]) | static_cast<unsigned char>(text[1]) << 8;
}

// The count of band bytes a length field asks for: its low 16 bits, unsigned,
// so -1 asks for 65535.
constexpr std::uint32_t band_count_asked(std::int32_t length) {
  return static_cast<std::uint16_t>(length);
}

// A band of `n` bytes at `data` lands at the start of the record buffer: keeps
// the bytes that can be read back. Returns how many it kept.
inline std::size_t keep_band_start(record_buffer& record, const unsigned char* data,
                                   std::size_t n) {
  std::size_t kept = std::min(n, FIELD_SIZE);
  if (kept > 0) std::memcpy(record.bytes, data, kept);
  return kept;
}
