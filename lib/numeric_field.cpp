/*
 * Turns up to FIELD_SIZE bytes, cut at the first zero, into a number.
 */
#include "numeric_field.h"

std::int32_t field_value(const unsigned char* text) {
  std::size_t n = 0;
  while (n < FIELD_SIZE && text[n] != 0)
    ++n;
  return field_value_of(load_bytes(text, n));
}

std::int32_t read_numeric_field(input_stream& in, record_buffer& record, std::size_t* delivered) {
  std::size_t got = take(in, record.bytes, FIELD_SIZE);
  if (delivered != nullptr) *delivered = got;
  // Needs room for FIELD_SIZE + 1 bytes in the record.
  record.bytes[FIELD_SIZE] = 0;
  return field_value(record.bytes);
}
