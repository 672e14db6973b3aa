// The core's rule of what looks like a command record stream, for the page's
// worker: called on a file's first bytes before rec2job converts it, so that
// a file that is not a stream is named before its blank pages are shown.
#include <cstddef>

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
