// The raster band commands.
//
// Band start saves the pen, reads the length field and the band, and writes the
// band as one image line at the pen, its bytes in hexadecimal; the pen then
// moves down one line. Band end puts the pen back where the last band start
// found it. A band of any length a field can ask for (0 to 65535 bytes) is
// written whole; a band cut short by the end of the data is written with the
// bytes that were there, and that count is the one shown.
#pragma once

#include "input_stream.h"
#include "output/job_writer.h"
#include "record_buffer.h"

void band_start(job_writer& w, input_stream& in, record_buffer& record);

inline void band_end(pen_position& pen, const job_writer& w) {
  pen = w.saved_pen;
}
