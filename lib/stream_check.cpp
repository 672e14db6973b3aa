/*
 * Tells whether bytes look like a run of command records by walking at most STREAM_LOOK_RECORDS of
 * them from the start. Each begins with a two-byte code; SS and IS are followed by a field, and
 * for IS that field is the length of a band to step over. An unknown code or a bad field ends the
 * walk with its offset, while data that ends early still counts as a stream once a code was there.
 * The second function words the result for a message.
 */
#include "stream_check.h"

#include <cstdio>

#include "numeric_field.h"
#include "record_buffer.h"

namespace {

bool is_known_code(unsigned code) {
  switch (code) {
    case code_of("LF"):
    case code_of("FF"):
    case code_of("SS"):
    case code_of("IS"):
    case code_of("IE"):
    case code_of("DW"):
      return true;
    default:
      return false;
  }
}

}  // namespace

stream_look look_at_stream(const unsigned char* data, std::size_t n) {
  std::size_t at = 0;
  for (int records = 0; records < STREAM_LOOK_RECORDS; ++records) {
    // A code cut short ends the look; before the first record, the file has
    // none.
    if (n - at < 2) return {records == 0 ? stream_verdict::empty : stream_verdict::stream, at};
    // The first byte is the low one: 0x49 0x53 gives 0x5349.
    unsigned code = data[at] | static_cast<unsigned>(data[at + 1]) << 8;
    if (!is_known_code(code)) return {stream_verdict::unknown_code, at};
    std::size_t record = at;
    at += RECORD_SIZE;
    // Going on only while `at` is below `n` keeps the unsigned `n - at` from wrapping.
    if (at >= n) break;  // the file ends with this record, whole or cut short
    if (code != code_of("SS") && code != code_of("IS")) continue;
    if (at + FIELD_SIZE > n) break;  // a field cut short by the file's end
    std::uint64_t field = load_bytes(data + at, FIELD_SIZE);
    if (!is_well_formed_field(field)) return {stream_verdict::odd_field, record};
    at += FIELD_SIZE;
    if (code == code_of("IS")) {
      std::int32_t length = field_value_of(field);
      // Tested before the cast, which would turn a negative length into a huge one.
      if (length < 0) return {stream_verdict::odd_field, record};
      if (static_cast<std::size_t>(length) >= n - at) break;  // the band runs past the bytes
      at += static_cast<std::size_t>(length);
    }
  }
  return {stream_verdict::stream, at};
}

void stream_look_text(const stream_look& look, char* text, std::size_t size) {
  auto offset = static_cast<unsigned long long>(look.offset);
  switch (look.verdict) {
    case stream_verdict::stream:
      std::snprintf(text, size, "a command record stream");
      break;
    case stream_verdict::empty:
      std::snprintf(text, size, "no record");
      break;
    case stream_verdict::unknown_code:
      std::snprintf(text, size, "an unknown code at offset %llu", offset);
      break;
    case stream_verdict::odd_field:
      std::snprintf(text, size, "a field that is not a number at offset %llu", offset);
      break;
  }
}
