// The input buffer that every record, field and band read lands in.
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

#include <cstddef>

inline constexpr std::size_t RECORD_SIZE = 3;
inline constexpr std::size_t FIELD_SIZE = 5;
// The longest band a length field can ask for: its low 16 bits, unsigned.
inline constexpr std::size_t MAX_BAND = 65535;

struct record_buffer {
  unsigned char bytes[FIELD_SIZE + 1] = {};
};
