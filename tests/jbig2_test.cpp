// The JBIG2 coder against libjbig2dec: every bitmap must decode to its own
// dots exactly, and the stream must be what a PDF image holds.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "byte_order.h"
#include "render/jbig2_encoder.h"
#include "support/bitmap_gen.h"
#ifdef REC2JOB_HAVE_JBIG2DEC
#include "support/jbig2_decode.h"
#endif

namespace {

std::vector<unsigned char> encode(const test_bitmap& b) {
  std::vector<unsigned char> out;
  jbig2_encode({b.bits.data(), b.width, b.height, b.stride}, out);
  return out;
}

std::uint32_t be32_at(const std::vector<unsigned char>& s, std::size_t at) {
  return static_cast<std::uint32_t>(s[at] << 24 | s[at + 1] << 16 | s[at + 2] << 8 | s[at + 3]);
}

// Decodes `b`'s stream and compares; names the case in a failure.
void expect_round_trip(const test_bitmap& b, const std::string& name) {
#ifdef REC2JOB_HAVE_JBIG2DEC
  const jbig2_decoded d = jbig2_decode_embedded(encode(b));
  EXPECT_TRUE(d.ok) << name << ": " << d.messages;
  EXPECT_TRUE(same_dots(d.image, b)) << name << " " << b.width << "x" << b.height;
#else
  (void)b;
  (void)name;
#endif
}

void skip_without_decoder() {
#ifndef REC2JOB_HAVE_JBIG2DEC
  GTEST_SKIP() << "built without libjbig2dec (apt-get install libjbig2dec0-dev): not decoded";
#endif
}

TEST(Jbig2, StreamIsPageInformationThenOneGenericRegion) {
  test_bitmap b = blank_bitmap(70, 5);
  set_dot(b, 3, 2);
  const std::vector<unsigned char> s = encode(b);
  ASSERT_GT(s.size(), 30u + 26u + 11u);
  // Segment 0, page information, page 1, 19 bytes: 70 x 5, lossless.
  EXPECT_EQ(be32_at(s, 0), 0u);
  EXPECT_EQ(s[4], 48);
  EXPECT_EQ(s[5], 0);
  EXPECT_EQ(s[6], 1);
  EXPECT_EQ(be32_at(s, 7), 19u);
  EXPECT_EQ(be32_at(s, 11), 70u);
  EXPECT_EQ(be32_at(s, 15), 5u);
  EXPECT_EQ(s[27] & 1, 1);
  // Segment 1, immediate lossless generic region on page 1, to the end.
  EXPECT_EQ(be32_at(s, 30), 1u);
  EXPECT_EQ(s[34], 38);
  EXPECT_EQ(s[36], 1);
  EXPECT_EQ(be32_at(s, 37), s.size() - 41);
  EXPECT_EQ(be32_at(s, 41), 70u);
  EXPECT_EQ(be32_at(s, 45), 5u);
  EXPECT_EQ(s[58], 0x08);  // MQ coded, template 0, typical prediction
  const std::vector<unsigned char> at = {3, 0xFF, 0xFD, 0xFF, 2, 0xFE, 0xFE, 0xFE};
  EXPECT_EQ(std::vector<unsigned char>(s.begin() + 59, s.begin() + 67), at);
  // The coded data ends with its marker.
  EXPECT_EQ(s[s.size() - 2], 0xFF);
  EXPECT_EQ(s.back(), 0xAC);
}

// Where the decoder is not at hand (the cross builds), the stream must still
// be the bytes it is here, where it decodes: byte order and word size must
// not reach it. The digest is of the streams made on x86-64.
TEST(Jbig2, StreamIsTheSameOnEveryMachine) {
  std::uint64_t h = 1469598103934665603ULL;
  for (const test_bitmap& b : {text_like_page(500, 300, 7), random_bands_page(203, 450, 3)}) {
    for (unsigned char c : encode(b))
      h = (h ^ c) * 1099511628211ULL;
  }
  EXPECT_EQ(h, 13404141646777950766ULL);
}

TEST(Jbig2, PlainBitmapsRoundTrip) {
  skip_without_decoder();
  for (int w : {1, 7, 8, 9, 31, 32, 33, 63, 64, 65, 200}) {
    for (int h : {1, 2, 3, 40}) {
      const std::string size = std::to_string(w) + "x" + std::to_string(h);
      expect_round_trip(blank_bitmap(w, h), "white " + size);
      test_bitmap black = blank_bitmap(w, h);
      for (unsigned char& c : black.bits)
        c = 0xFF;
      expect_round_trip(black, "black " + size);
      test_bitmap checker = blank_bitmap(w, h);
      for (int y = 0; y < h; ++y) {
        for (int x = (y & 1); x < w; x += 2)
          set_dot(checker, x, y);
      }
      expect_round_trip(checker, "checkerboard " + size);
      const int corners[4][2] = {{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}};
      for (const auto& c : corners) {
        test_bitmap one = blank_bitmap(w, h);
        set_dot(one, c[0], c[1]);
        expect_round_trip(
            one, "one dot at " + std::to_string(c[0]) + "," + std::to_string(c[1]) + " of " + size);
      }
    }
  }
}

TEST(Jbig2, EveryNarrowSizeAtSeveralDensitiesRoundTrips) {
  skip_without_decoder();
  for (int w = 1; w <= 70; ++w) {
    for (int h = 1; h <= 5; ++h) {
      for (unsigned density : {20u, 300u, 500u, 950u}) {
        test_bitmap b = blank_bitmap(w, h);
        fill_random(b, density, static_cast<std::uint32_t>(w * 131 + h * 7) + density);
        expect_round_trip(b, "random " + std::to_string(density) + "/1000");
      }
    }
  }
}

TEST(Jbig2, RandomDensitiesRoundTrip) {
  skip_without_decoder();
  for (unsigned density : {1u, 10u, 100u, 300u, 500u, 700u, 900u, 999u}) {
    test_bitmap b = blank_bitmap(333, 120);
    fill_random(b, density, density);
    expect_round_trip(b, "random " + std::to_string(density) + "/1000");
  }
}

// Repeated rows are skipped by typical prediction; runs of them must start
// and stop at the right rows, the first row too.
TEST(Jbig2, RepeatedRowsRoundTrip) {
  skip_without_decoder();
  test_bitmap b = blank_bitmap(150, 60);
  test_bitmap row = blank_bitmap(150, 1);
  fill_random(row, 400, 9);
  for (int y = 0; y < 60; ++y) {
    if (y == 0 || (y >= 10 && y < 30) || y == 31 || y >= 45) {
      std::copy(row.bits.begin(), row.bits.end(),
                b.bits.begin() + static_cast<std::ptrdiff_t>(y * b.stride));
    } else if (y % 5 == 0) {
      fill_random(b, 500, static_cast<std::uint32_t>(y), y, 1);
    }
  }
  expect_round_trip(b, "repeated rows");
  test_bitmap top_blank = blank_bitmap(40, 6);
  fill_random(top_blank, 500, 4, 3, 3);
  expect_round_trip(top_blank, "white rows first");
}

// Bits past the width in each row's last byte, and bytes past it in a wider
// stride, are not the bitmap's: they must not reach the stream.
TEST(Jbig2, BitsPastTheWidthAreIgnored) {
  test_bitmap b = blank_bitmap(13, 4, 3);
  fill_random(b, 500, 5);
  test_bitmap noisy = b;
  for (int y = 0; y < 4; ++y) {
    noisy.bits[y * b.stride + 1] |= 0x07;
    for (std::size_t i = 2; i < b.stride; ++i)
      noisy.bits[y * b.stride + i] = 0xA5;
  }
  EXPECT_EQ(encode(noisy), encode(b));
  expect_round_trip(noisy, "noisy padding");
}

TEST(Jbig2, PagesRoundTrip) {
  skip_without_decoder();
  expect_round_trip(blank_bitmap(1984, 2806), "blank page");
  expect_round_trip(text_like_page(1984, 2806, 1), "text-like page");
  expect_round_trip(random_bands_page(1984, 2806, 2), "random bands");
}

#if defined(REC2JOB_HAVE_JBIG2DEC) && !defined(_WIN32)
// The jbig2dec program reads the embedded stream and writes the same dots
// as a PBM file.
TEST(Jbig2, DecoderProgramReadsTheStream) {
  if (std::system("command -v jbig2dec >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "no jbig2dec program (apt-get install jbig2dec)";
  }
  const test_bitmap b = text_like_page(500, 300, 7);
  const std::vector<unsigned char> s = encode(b);
  const std::string dir = testing::TempDir();
  const std::string in = dir + "jbig2_test.jb2";
  const std::string out = dir + "jbig2_test.pbm";
  std::ofstream(in, std::ios::binary)
      .write(reinterpret_cast<const char*>(s.data()), static_cast<std::streamsize>(s.size()));
  ASSERT_EQ(std::system(("jbig2dec -q -e -t pbm -o '" + out + "' '" + in + "'").c_str()), 0);
  std::ifstream pbm(out, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(pbm)), std::istreambuf_iterator<char>());
  const std::string head = "P4\n500 300\n";
  ASSERT_EQ(text.substr(0, head.size()), head);
  EXPECT_EQ(text.substr(head.size()),
            std::string(reinterpret_cast<const char*>(b.bits.data()), b.bits.size()));
  std::remove(in.c_str());
  std::remove(out.c_str());
}
#endif

}  // namespace
