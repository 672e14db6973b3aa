// Decodes a JBIG2 embedded stream with libjbig2dec, for the coder's tests
// and fuzz target: the decoder is the oracle the coder is held to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "support/bitmap_gen.h"

// After the standard headers: jbig2.h uses the fixed-width types without
// including their header, and defines `inline` away where it is not a
// macro, as it never is in C++. The keyword comes back after it.
#include <jbig2.h>
#undef inline

struct jbig2_decoded {
  bool ok = false;
  std::string messages;  // the decoder's warnings and errors
  test_bitmap image;     // rows of (width + 7) / 8 bytes
};

inline void jbig2_decode_message(void* data, const char* msg, Jbig2Severity severity,
                                 std::uint32_t /*segment*/) {
  if (severity == JBIG2_SEVERITY_DEBUG || severity == JBIG2_SEVERITY_INFO) return;
  auto* messages = static_cast<std::string*>(data);
  messages->append(msg).append("\n");
}

inline jbig2_decoded jbig2_decode_embedded(const std::vector<unsigned char>& stream) {
  jbig2_decoded out;
  Jbig2Ctx* ctx =
      jbig2_ctx_new(nullptr, JBIG2_OPTIONS_EMBEDDED, nullptr, jbig2_decode_message, &out.messages);
  if (ctx == nullptr) return out;
  bool fed = jbig2_data_in(ctx, stream.data(), stream.size()) == 0;
  fed = fed && jbig2_complete_page(ctx) == 0;
  Jbig2Image* page = fed ? jbig2_page_out(ctx) : nullptr;
  if (page != nullptr) {
    out.image = blank_bitmap(static_cast<int>(page->width), static_cast<int>(page->height));
    for (std::uint32_t y = 0; y < page->height; ++y) {
      std::memcpy(out.image.bits.data() + y * out.image.stride,
                  page->data + static_cast<std::size_t>(y) * page->stride, out.image.stride);
    }
    jbig2_release_page(ctx, page);
    out.ok = out.messages.empty();
  }
  jbig2_ctx_free(ctx);
  return out;
}

// Whether `a` and `b` hold the same dots (bits past the width aside).
inline bool same_dots(const test_bitmap& a, const test_bitmap& b) {
  if (a.width != b.width || a.height != b.height) return false;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      if (dot_of(a, x, y) != dot_of(b, x, y)) return false;
    }
  }
  return true;
}
