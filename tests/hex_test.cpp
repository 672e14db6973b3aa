// The hexadecimal kernel against the plain loop.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output/hex.h"

namespace {

TEST(Hex, EveryByteValue) {
  std::vector<unsigned char> all(256);
  for (int b = 0; b < 256; ++b)
    all[b] = static_cast<unsigned char>(b);
  std::string text(512, '?');
  char* end = hex_encode(text.data(), all.data(), all.size());
  EXPECT_EQ(end, text.data() + 512);
  EXPECT_EQ(text.substr(0, 8), "00010203");
  EXPECT_EQ(text.substr(2 * 0x0A, 2), "0A");
  EXPECT_EQ(text.substr(2 * 0x81, 2), "81");
  EXPECT_EQ(text.substr(510), "FF");
  std::string plain(512, '?');
  hex_encode_plain(plain.data(), all.data(), all.size());
  EXPECT_EQ(text, plain);
}

TEST(Hex, AgreesWithPlainLoopForEveryLengthAndAlignment) {
  std::vector<unsigned char> src(400 + 16);
  unsigned x = 12345;
  for (auto& b : src)
    b = static_cast<unsigned char>((x = x * 1103515245u + 12345u) >> 16);
  for (std::size_t offset = 0; offset < 16; ++offset) {
    for (std::size_t n = 0; n <= 400; ++n) {
      // Guard bytes on both sides catch writes out of place.
      std::string fast(2 * n + 34, '#');
      std::string plain(2 * n + 34, '#');
      char* f = hex_encode(fast.data() + 1 + offset % 2, src.data() + offset, n);
      char* p = hex_encode_plain(plain.data() + 1 + offset % 2, src.data() + offset, n);
      ASSERT_EQ(f - fast.data(), p - plain.data());
      ASSERT_EQ(fast, plain) << "offset " << offset << " length " << n;
    }
  }
}

}  // namespace
