// libFuzzer target: job2pdf's JBIG2 coder against libjbig2dec.
//
// Bytes 0-1 give the width (1 to 2048), byte 2 the height (1 to 256), byte 3
// how many bytes of noise follow each row's dots in its stride (0 to 3, they
// and the bits past the width are set, and must not be coded). Then each row
// takes one byte: under 64, the row repeats the one above (typical
// prediction's case); otherwise the row's bytes follow, zero past the end of
// the input. The stream must decode without complaint to the same dots.
// Anything else aborts.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "render/jbig2_encoder.h"
#include "support/bitmap_gen.h"
#include "support/jbig2_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const int width = 1 + (data[0] | data[1] << 8) % 2048;
  const int height = 1 + data[2] % 256;
  const std::size_t noise = data[3] % 4;
  const std::size_t row_bytes = (static_cast<std::size_t>(width) + 7) / 8;
  test_bitmap b = blank_bitmap(width, height, noise);
  std::size_t at = 4;
  for (int y = 0; y < height; ++y) {
    unsigned char* row = b.bits.data() + static_cast<std::size_t>(y) * b.stride;
    const unsigned control = at < size ? data[at++] : 255;
    if (control < 64 && y > 0) {
      std::memcpy(row, row - b.stride, b.stride);
      continue;
    }
    const std::size_t n = at < size ? std::min(row_bytes, size - at) : 0;
    if (n > 0) std::memcpy(row, data + at, n);
    at += n;
    if (width % 8 != 0) row[row_bytes - 1] |= static_cast<unsigned char>(0xFF >> (width % 8));
    std::memset(row + row_bytes, 0xFF, noise);
  }
  std::vector<unsigned char> stream;
  jbig2_encode({b.bits.data(), width, height, b.stride}, stream);
  const jbig2_decoded d = jbig2_decode_embedded(stream);
  if (!d.ok || !same_dots(d.image, b)) {
    std::fprintf(stderr, "%d x %d: %s\n", width, height,
                 d.ok ? "decoded to other dots" : d.messages.c_str());
    std::abort();
  }
  return 0;
}
