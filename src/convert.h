// The conversion driver: one command record stream in, one job out.
//
// A stream is a plain sequence of 3-byte command records, two-letter codes
// compared exactly ("LF", "FF", "SS", "IS", "IE", "DW"; anything else is passed
// over), with a 5-byte decimal field after "SS" and "IS" and the band bytes
// after the field of "IS". The stream ends where the data ends, even inside a
// record: what a short read did not reach keeps what the record buffer held.
//
// `conversion` is everything a run carries from file to file: the job writer
// (with the saved pen) and the record buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "input_stream.h"
#include "output/job_writer.h"
#include "record_buffer.h"

// A two-letter code as the number its two bytes make, byte 0 lowest.
constexpr unsigned code_of(const char (&text)[3]) {
  return static_cast<unsigned char>(text[0]) | static_cast<unsigned char>(text[1]) << 8;
}

struct conversion {
  job_writer job;
  record_buffer record;
};

// Converts one stream that opened: job start, every record, close, job end.
// Stops early once the output has failed.
void convert_file(conversion& c, input_stream& in, std::string_view name);

// Reads a numeric field into record bytes 0 to 4, clears byte 5, and converts
// the text from byte 0. `delivered`, when given, receives the count of bytes
// the read delivered (fewer than five only at the end of the data).
std::int32_t read_numeric_field(input_stream& in, record_buffer& record,
                                std::size_t* delivered = nullptr);

// The field conversion alone: spaces and tabs skipped, one optional sign,
// decimal digits up to the first other byte. `text` ends with a zero byte
// within its first six.
std::int32_t field_value(const unsigned char* text);
