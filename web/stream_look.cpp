// What the page's worker asks recdump's module without running it: the
// core's rule of what looks like a command record stream, called on a file's
// first bytes before rec2job converts it, so that a file that is not a stream
// is named before its blank pages are shown; and where a band's dots lie.
#include <cstddef>
#include <cstdint>

#include "dot_at.h"
#include "geometry.h"
#include "stream_check.h"

// 1 when the `n` bytes at `data` look like the start of a stream; otherwise
// 0, with why in `text` (at most `size` bytes, a zero included).
extern "C" int page_look_at_stream(const unsigned char* data, std::size_t n, char* text,
                                   std::size_t size) {
  stream_look look = look_at_stream(data, n);
  if (look.verdict == stream_verdict::stream) return 1;
  stream_look_text(look, text, size);
  return 0;
}

// The dots that a band of `count` bytes with its image at (`x`, `y`) covers,
// by recdump --at's own geometry, for the page's inspector: `out` takes
// its left column, top row, width and rows on the 240-dpi sheet.
extern "C" void page_band_dots(double x, double y, double count, double* out) {
  band_dots d = dots_of_band({x, y}, static_cast<std::uint32_t>(count));
  out[0] = static_cast<double>(d.left);
  out[1] = static_cast<double>(d.top);
  out[2] = static_cast<double>(d.width);
  out[3] = BAND_ROWS;
}
