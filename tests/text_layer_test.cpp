#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "render/page_raster.h"
#include "render/text_layer.h"

namespace {

// A printer's bitmap font of five by seven dots: a slashed zero, which the
// engine takes for an eight now and then, and the eight itself.
const std::array<std::string_view, 7>& glyph_of(char c) {
  static const std::array<std::string_view, 7> zero = {".###.", "#...#", "#..##", "#.#.#",
                                                       "##..#", "#...#", ".###."};
  static const std::array<std::string_view, 7> one = {"..#..", ".##..", "..#..", "..#..",
                                                      "..#..", "..#..", ".###."};
  static const std::array<std::string_view, 7> two = {".###.", "#...#", "....#", "...#.",
                                                      "..#..", ".#...", "#####"};
  static const std::array<std::string_view, 7> eight = {".###.", "#...#", "#...#", ".###.",
                                                        "#...#", "#...#", ".###."};
  switch (c) {
    case '0':
      return zero;
    case '1':
      return one;
    case '2':
      return two;
    default:
      return eight;
  }
}

struct drawn_page {
  std::vector<unsigned char> bits = std::vector<unsigned char>(RASTER_BYTES);
  page_raster raster;
  page_text text;
  drawn_page() { raster.bits = bits.data(); }

  void dot(int row, int col) {
    bits[static_cast<std::size_t>(row) * RASTER_STRIDE + static_cast<std::size_t>(col / 8)] |=
        static_cast<unsigned char>(0x80 >> (col % 8));
  }
  // Draws `drawn` at (x, y), each font dot `scale` dots square, `gap` font
  // dots between glyphs, and adds it as a word read as `read`.
  void word(int x, int y, std::string_view drawn, std::string_view read, int scale = 2,
            int gap = 1) {
    int left = x;
    for (char c : drawn) {
      const auto& g = glyph_of(c);
      for (int r = 0; r < 7; ++r)
        for (int k = 0; k < 5; ++k)
          if (g[r][k] == '#')
            for (int dy = 0; dy < scale; ++dy)
              for (int dx = 0; dx < scale; ++dx)
                dot(y + r * scale + dy, x + k * scale + dx);
      x += (5 + gap) * scale;
    }
    text_word w;
    w.begin = static_cast<std::uint32_t>(text.chars.size());
    w.size = static_cast<std::uint32_t>(read.size());
    w.left = left;
    w.right = x - gap * scale;
    w.top = y;
    w.bottom = y + 7 * scale;
    text.chars += read;
    text.words.push_back(w);
  }
  std::string words() const {
    std::string s;
    for (const text_word& w : text.words)
      s.append(text.chars, w.begin, w.size).append(" ");
    return s;
  }
};

// The zero, read right four times and as an eight twice, is a zero
// everywhere; the eight, a glyph of its own, stays an eight; a word read with
// a digit too many is spelled by its glyphs; the same digits drawn touching,
// or by another font whose glyphs are not known, stay as they were read.
TEST(TextLayer, GlyphsReadAsMostOfTheirCopiesAre) {
  drawn_page p;
  p.word(100, 100, "10", "10");
  p.word(200, 100, "20", "28");
  p.word(300, 100, "100", "108");
  p.word(400, 100, "200", "200");
  p.word(500, 100, "1000", "1000");
  p.word(100, 200, "80", "80");
  p.word(200, 200, "2002", "20802");
  p.word(300, 200, "20", "28", 2, 0);
  p.word(400, 200, "21", "27", 3);
  agree_glyphs(p.raster, p.text);
  EXPECT_EQ(p.words(), "10 20 100 200 1000 80 2002 28 27 ");
}

// A dot-matrix printer leaves a column between the dots of a glyph: the
// glyphs are still found whole.
TEST(TextLayer, DotMatrixGlyphsAreFoundWhole) {
  drawn_page p;
  auto dotted = [&p](int x, int y, std::string_view drawn, std::string_view read) {
    drawn_page d;
    d.word(0, 0, drawn, read, 1, 2);
    // Each font dot of d as one dot on a pitch of two.
    for (int row = 0; row < 7; ++row)
      for (int col = 0; col < SHEET_DOTS_WIDE / 2; ++col)
        if (dot_at(d.raster, row, col)) p.dot(y + 2 * row, x + 2 * col);
    text_word w = d.text.words[0];
    w.begin = static_cast<std::uint32_t>(p.text.chars.size());
    w.left = x;
    w.right = x + 2 * w.right - 1;
    w.top = y;
    w.bottom = y + 13;
    p.text.chars += read;
    p.text.words.push_back(w);
  };
  dotted(100, 100, "10", "10");
  dotted(200, 100, "20", "20");
  dotted(300, 100, "100", "188");
  dotted(400, 100, "2000", "2000");
  agree_glyphs(p.raster, p.text);
  EXPECT_EQ(p.words(), "10 20 100 2000 ");
}

}  // namespace

// The engine that loaded the languages reads the first page; a thread gives
// its engine back when it ends, for the next to take; a thread without the
// run's engines makes its own and frees it.
TEST(TextLayer, EnginesAreKeptFromThreadToThread) {
  if (!text_layer_built()) GTEST_SKIP() << "this build has no text layer";
  text_engines engines;
  if (!text_languages_missing(TEXT_DEFAULT_LANGUAGES, engines).empty())
    GTEST_SKIP() << "no language data for " << TEXT_DEFAULT_LANGUAGES;
  ASSERT_EQ(engines.idle.size(), 1U);
  text_engine* checked = engines.idle.front();
  drawn_page page;
  page.word(200, 200, "1020", "1020", 3);
  page_text out;
  std::string error;
  text_scratch first;
  first.pool = &engines;
  ASSERT_TRUE(recognise_page(first, TEXT_DEFAULT_LANGUAGES, page.raster, out, error)) << error;
  EXPECT_EQ(first.engine, checked);
  EXPECT_TRUE(engines.idle.empty());
  text_scratch_free(first);
  EXPECT_EQ(first.engine, nullptr);
  ASSERT_EQ(engines.idle.size(), 1U);
  EXPECT_EQ(engines.idle.front(), checked);

  text_scratch own;
  ASSERT_TRUE(recognise_page(own, TEXT_DEFAULT_LANGUAGES, page.raster, out, error)) << error;
  EXPECT_NE(own.engine, nullptr);
  EXPECT_NE(own.engine, checked);
  text_scratch_free(own);
  EXPECT_EQ(engines.idle.size(), 1U);
}
