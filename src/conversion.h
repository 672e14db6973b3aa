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

#include <string_view>

#include "convert.h"
#include "input_stream.h"
#include "output/job_writer.h"
#include "record_buffer.h"

struct conversion {
  job_writer job;
  record_buffer record;
};

// Converts one stream that opened: job start, every record, close, job end.
// Stops early once the output has failed. A read that fails ends the stream as
// the end of the data does, so the job and the log are closed as usual; the
// return value is then its error number, otherwise 0.
int convert_file(conversion& c, input_stream& in, std::string_view name);
