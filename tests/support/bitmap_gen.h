// Bitmaps for the JBIG2 coder's tests, fuzz target and benchmark: packed
// rows, leftmost dot in the top bit, as the page raster holds them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

struct test_bitmap {
  int width = 0;
  int height = 0;
  std::size_t stride = 0;
  std::vector<unsigned char> bits;
};

inline test_bitmap blank_bitmap(int width, int height, std::size_t extra_stride = 0) {
  test_bitmap b;
  b.width = width;
  b.height = height;
  b.stride = (static_cast<std::size_t>(width) + 7) / 8 + extra_stride;
  b.bits.assign(b.stride * static_cast<std::size_t>(height), 0);
  return b;
}

inline void set_dot(test_bitmap& b, int x, int y) {
  const auto col = static_cast<std::size_t>(x);
  b.bits[static_cast<std::size_t>(y) * b.stride + col / 8] |=
      static_cast<unsigned char>(0x80u >> (col % 8));
}

inline bool dot_of(const test_bitmap& b, int x, int y) {
  const auto col = static_cast<std::size_t>(x);
  return ((b.bits[static_cast<std::size_t>(y) * b.stride + col / 8] >> (7 - col % 8)) & 1) != 0;
}

// Each dot black with probability `per_mille` / 1000, from `seed`.
inline void fill_random(test_bitmap& b, unsigned per_mille, std::uint32_t seed, int first_row = 0,
                        int rows = -1) {
  std::mt19937 gen(seed);
  const int last = rows < 0 ? b.height : first_row + rows;
  for (int y = first_row; y < last && y < b.height; ++y) {
    for (int x = 0; x < b.width; ++x) {
      if (gen() % 1000 < per_mille) set_dot(b, x, y);
    }
  }
}

// Text-like: lines of glyph-sized blobs (strokes and bars of a few dots) at
// 240 dpi proportions, a 10-point line every 40 rows, margins all round.
inline test_bitmap text_like_page(int width, int height, std::uint32_t seed) {
  test_bitmap b = blank_bitmap(width, height);
  std::mt19937 gen(seed);
  for (int base = 120; base + 40 < height - 120; base += 40) {
    if (gen() % 12 == 0) continue;  // a paragraph break
    int x = 120;
    const int line_end = width - 120 - static_cast<int>(gen() % 300);
    while (x + 20 < line_end) {
      if (gen() % 6 == 0) {  // a word space
        x += 12;
        continue;
      }
      const int w = 10 + static_cast<int>(gen() % 8);
      const int h = 18 + static_cast<int>(gen() % 10);
      const int top = base - h + (gen() % 4 == 0 ? 6 : 0);
      const int strokes = 1 + static_cast<int>(gen() % 3);
      for (int s = 0; s < strokes; ++s) {  // upright strokes, 3 dots wide
        const int sx = x + static_cast<int>(gen() % static_cast<unsigned>(w - 3));
        for (int y = top; y < base; ++y) {
          for (int dx = 0; dx < 3; ++dx)
            set_dot(b, sx + dx, y);
        }
      }
      const int bars = static_cast<int>(gen() % 3);
      for (int s = 0; s < bars; ++s) {  // cross bars, 3 rows high
        const int sy = top + static_cast<int>(gen() % static_cast<unsigned>(h - 3));
        for (int dy = 0; dy < 3; ++dy) {
          for (int xx = x; xx < x + w; ++xx)
            set_dot(b, xx, sy + dy);
        }
      }
      x += w + 3;
    }
  }
  return b;
}

// Bands of random dots, half black, 100 rows each, 100 rows apart.
inline test_bitmap random_bands_page(int width, int height, std::uint32_t seed) {
  test_bitmap b = blank_bitmap(width, height);
  for (int y = 0; y < height; y += 200)
    fill_random(b, 500, seed + static_cast<unsigned>(y), y, 100);
  return b;
}
