// The image line of a raster band.
//
// A band of any length a field can ask for (0 to 65535 bytes) is written whole
// as one image line at the pen, its bytes in hexadecimal, and the pen then
// moves down one line. The band start that reads the band, and the band end
// that puts the pen back, are the command loop's.
#pragma once

#include <cstddef>

#include "output/job_writer.h"

// Writes the image line for the `n` bytes at `data` and moves the pen down.
void write_image_band(job_writer& w, const unsigned char* data, std::size_t n);
