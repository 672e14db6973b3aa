// Draws the bundled sample and writes it as a command record stream.
//
//   rec2job_make_sample OUT
//
// The sample is a two-page print room report: a heading, a few lines of text,
// a ruled box of figures and a small bar chart on page 1, a ruled table on
// page 2. Each page is first drawn on a dot grid the size of an A4 sheet at
// 240 dots per inch, in the 8-dot-high font below (scaled up by whole dots)
// and with rules and bars as filled rectangles. It is then sent as a device
// driver sends a page: one pass of 8 dot rows at a time, from the top; in each
// pass every run of marked columns becomes one band ('IS', its length, one byte
// a column with the top dot in the most significant bit, then 'IE' to take the
// pen back to the band's start), the blank columns before a run a skip ('SS'),
// and the pass ends with a line feed ('LF'). A form feed ('FF') separates the
// pages. The same bytes come out on every run.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The dot grid of one page: the sheet's width, and its height from the page
// origin (78 dot rows below the top edge) down to the bottom edge.
constexpr int PAGE_DOTS_ACROSS = 1984;
constexpr int PAGE_DOTS_DOWN = 2728;
constexpr int BAND_ROWS = 8;
// A gap of fewer blank columns than this stays inside its band as zero bytes:
// ending the band there and skipping to a new one costs 19 bytes of records
// ('IE ', 'SS ' and its field, 'IS ' and its field).
constexpr int MIN_SKIP = 19;

// One character of the font: its columns from left to right, one byte a
// column, the most significant bit the top dot. Capitals and digits are 7
// dots high and stand on row 6; descenders reach row 7. A column of space
// follows every character.
struct glyph {
  char ch;
  int width;
  std::array<std::uint8_t, 5> columns;
};

constexpr glyph FONT[] = {
    {'A', 5, {0x7E, 0x90, 0x90, 0x90, 0x7E}},
    {'B', 5, {0xFE, 0x92, 0x92, 0x92, 0x6C}},
    {'C', 5, {0x7C, 0x82, 0x82, 0x82, 0x44}},
    {'D', 5, {0xFE, 0x82, 0x82, 0x82, 0x7C}},
    {'E', 5, {0xFE, 0x92, 0x92, 0x92, 0x82}},
    {'F', 5, {0xFE, 0x90, 0x90, 0x90, 0x80}},
    {'G', 5, {0x7C, 0x82, 0x92, 0x92, 0x5E}},
    {'H', 5, {0xFE, 0x10, 0x10, 0x10, 0xFE}},
    {'I', 3, {0x82, 0xFE, 0x82}},
    {'J', 5, {0x04, 0x02, 0x82, 0xFC, 0x80}},
    {'K', 5, {0xFE, 0x10, 0x28, 0x44, 0x82}},
    {'L', 5, {0xFE, 0x02, 0x02, 0x02, 0x02}},
    {'M', 5, {0xFE, 0x40, 0x30, 0x40, 0xFE}},
    {'N', 5, {0xFE, 0x20, 0x10, 0x08, 0xFE}},
    {'O', 5, {0x7C, 0x82, 0x82, 0x82, 0x7C}},
    {'P', 5, {0xFE, 0x90, 0x90, 0x90, 0x60}},
    {'Q', 5, {0x7C, 0x82, 0x8A, 0x84, 0x7A}},
    {'R', 5, {0xFE, 0x90, 0x98, 0x94, 0x62}},
    {'S', 5, {0x62, 0x92, 0x92, 0x92, 0x8C}},
    {'T', 5, {0x80, 0x80, 0xFE, 0x80, 0x80}},
    {'U', 5, {0xFC, 0x02, 0x02, 0x02, 0xFC}},
    {'V', 5, {0xF8, 0x04, 0x02, 0x04, 0xF8}},
    {'W', 5, {0xFC, 0x02, 0x1C, 0x02, 0xFC}},
    {'X', 5, {0xC6, 0x28, 0x10, 0x28, 0xC6}},
    {'Y', 5, {0xC0, 0x20, 0x1E, 0x20, 0xC0}},
    {'Z', 5, {0x86, 0x8A, 0x92, 0xA2, 0xC2}},
    {'a', 5, {0x04, 0x2A, 0x2A, 0x2A, 0x1E}},
    {'b', 5, {0xFE, 0x22, 0x22, 0x22, 0x1C}},
    {'c', 4, {0x1C, 0x22, 0x22, 0x22}},
    {'d', 5, {0x1C, 0x22, 0x22, 0x22, 0xFE}},
    {'e', 5, {0x1C, 0x2A, 0x2A, 0x2A, 0x18}},
    {'f', 4, {0x20, 0x7E, 0xA0, 0xA0}},
    {'g', 5, {0x18, 0x25, 0x25, 0x25, 0x3E}},
    {'h', 5, {0xFE, 0x20, 0x20, 0x20, 0x1E}},
    {'i', 3, {0x22, 0xBE, 0x02}},
    {'j', 4, {0x02, 0x01, 0x21, 0xBE}},
    {'k', 4, {0xFE, 0x08, 0x14, 0x22}},
    {'l', 3, {0x82, 0xFE, 0x02}},
    {'m', 5, {0x3E, 0x20, 0x1E, 0x20, 0x1E}},
    {'n', 5, {0x3E, 0x20, 0x20, 0x20, 0x1E}},
    {'o', 5, {0x1C, 0x22, 0x22, 0x22, 0x1C}},
    {'p', 5, {0x3F, 0x24, 0x24, 0x24, 0x18}},
    {'q', 5, {0x18, 0x24, 0x24, 0x24, 0x3F}},
    {'r', 4, {0x3E, 0x10, 0x20, 0x20}},
    {'s', 5, {0x12, 0x2A, 0x2A, 0x2A, 0x24}},
    {'t', 4, {0x20, 0xFC, 0x22, 0x22}},
    {'u', 5, {0x3C, 0x02, 0x02, 0x02, 0x3E}},
    {'v', 5, {0x38, 0x04, 0x02, 0x04, 0x38}},
    {'w', 5, {0x3C, 0x02, 0x0C, 0x02, 0x3C}},
    {'x', 5, {0x22, 0x14, 0x08, 0x14, 0x22}},
    {'y', 5, {0x38, 0x05, 0x05, 0x05, 0x3E}},
    {'z', 5, {0x22, 0x26, 0x2A, 0x32, 0x22}},
    {'0', 5, {0x7C, 0x8A, 0x92, 0xA2, 0x7C}},
    {'1', 5, {0x00, 0x42, 0xFE, 0x02, 0x00}},
    {'2', 5, {0x42, 0x86, 0x8A, 0x92, 0x62}},
    {'3', 5, {0x84, 0x82, 0xA2, 0xD2, 0x8C}},
    {'4', 5, {0x18, 0x28, 0x48, 0xFE, 0x08}},
    {'5', 5, {0xE4, 0xA2, 0xA2, 0xA2, 0x9C}},
    {'6', 5, {0x3C, 0x52, 0x92, 0x92, 0x0C}},
    {'7', 5, {0x80, 0x8E, 0x90, 0xA0, 0xC0}},
    {'8', 5, {0x6C, 0x92, 0x92, 0x92, 0x6C}},
    {'9', 5, {0x60, 0x92, 0x92, 0x94, 0x78}},
    {' ', 4, {0x00, 0x00, 0x00, 0x00}},
    {'.', 2, {0x06, 0x06}},
    {',', 2, {0x07, 0x06}},
    {':', 2, {0x36, 0x36}},
    {';', 2, {0x37, 0x36}},
    {'-', 4, {0x10, 0x10, 0x10, 0x10}},
    {'(', 3, {0x38, 0x44, 0x82}},
    {')', 3, {0x82, 0x44, 0x38}},
    {'/', 5, {0x06, 0x08, 0x10, 0x20, 0xC0}},
    {'\'', 1, {0xC0}},
    {'%', 5, {0xC6, 0xC8, 0x10, 0x26, 0xC6}},
    {'+', 5, {0x10, 0x10, 0x7C, 0x10, 0x10}},
    {'=', 4, {0x28, 0x28, 0x28, 0x28}},
    {'?', 5, {0x40, 0x80, 0x8A, 0x90, 0x60}},
    {'!', 1, {0xFA}},
};

const glyph& find_glyph(char ch) {
  for (const glyph& g : FONT) {
    if (g.ch == ch) return g;
  }
  std::fprintf(stderr, "rec2job_make_sample: no glyph for '%c'\n", ch);
  std::exit(1);
}

struct page {
  std::vector<std::uint8_t> dots = std::vector<std::uint8_t>(PAGE_DOTS_ACROSS * PAGE_DOTS_DOWN);
};

// Marks the rectangle of w by h dots whose top-left dot is (x, y), y counted
// downward from the page origin.
void fill(page& p, int x, int y, int w, int h) {
  if (x < 0 || y < 0 || x + w > PAGE_DOTS_ACROSS || y + h > PAGE_DOTS_DOWN) {
    std::fprintf(stderr, "rec2job_make_sample: %d by %d dots at (%d, %d) leave the page\n", w, h, x,
                 y);
    std::exit(1);
  }
  for (int row = y; row < y + h; ++row) {
    for (int col = x; col < x + w; ++col) {
      p.dots[static_cast<std::size_t>(row) * PAGE_DOTS_ACROSS + col] = 1;
    }
  }
}

// A ruled frame t dots thick just inside the rectangle.
void frame(page& p, int x, int y, int w, int h, int t) {
  fill(p, x, y, w, t);
  fill(p, x, y + h - t, w, t);
  fill(p, x, y, t, h);
  fill(p, x + w - t, y, t, h);
}

int text_width(std::string_view s, int scale) {
  int dots = 0;
  for (char ch : s)
    dots += find_glyph(ch).width + 1;
  return s.empty() ? 0 : (dots - 1) * scale;
}

// Sets s with its top-left corner at (x, y), every font dot a square of
// scale by scale dots.
void text(page& p, int x, int y, std::string_view s, int scale) {
  for (char ch : s) {
    const glyph& g = find_glyph(ch);
    for (int col = 0; col < g.width; ++col) {
      for (int row = 0; row < BAND_ROWS; ++row) {
        if ((g.columns[col] >> (7 - row) & 1) != 0) {
          fill(p, x + col * scale, y + row * scale, scale, scale);
        }
      }
    }
    x += (g.width + 1) * scale;
  }
}

void text_right(page& p, int right, int y, std::string_view s, int scale) {
  text(p, right - text_width(s, scale), y, s, scale);
}

void text_centred(page& p, int centre, int y, std::string_view s, int scale) {
  text(p, centre - text_width(s, scale) / 2, y, s, scale);
}

// Appends a record and, for n >= 0, its 5-byte decimal field.
void put_record(std::string& out, const char* code, int n = -1) {
  out += code;
  out += ' ';
  if (n >= 0) {
    for (int unit = 10000; unit > 0; unit /= 10)
      out += static_cast<char>('0' + n / unit % 10);
  }
}

// One pass of 8 dot rows as its column bytes.
std::vector<std::uint8_t> pass_bytes(const page& p, int pass) {
  std::vector<std::uint8_t> bytes(PAGE_DOTS_ACROSS);
  for (int row = 0; row < BAND_ROWS; ++row) {
    const std::uint8_t* dots =
        &p.dots[static_cast<std::size_t>(pass * BAND_ROWS + row) * PAGE_DOTS_ACROSS];
    for (int col = 0; col < PAGE_DOTS_ACROSS; ++col) {
      bytes[col] |= static_cast<std::uint8_t>(dots[col] << (7 - row));
    }
  }
  return bytes;
}

// Appends the page's records, pass by pass, up to its last marked pass.
void put_page(std::string& out, const page& p) {
  std::vector<std::vector<std::uint8_t>> passes;
  int last = -1;
  for (int pass = 0; pass < PAGE_DOTS_DOWN / BAND_ROWS; ++pass) {
    passes.push_back(pass_bytes(p, pass));
    for (std::uint8_t b : passes.back()) {
      if (b != 0) last = pass;
    }
  }
  for (int pass = 0; pass <= last; ++pass) {
    const std::vector<std::uint8_t>& bytes = passes[pass];
    int pen = 0;
    int col = 0;
    while (col < PAGE_DOTS_ACROSS) {
      if (bytes[col] == 0) {
        ++col;
        continue;
      }
      // The run ends at the first gap of MIN_SKIP blank columns or at the edge.
      int start = col;
      int end = col;
      int blank = 0;
      for (; col < PAGE_DOTS_ACROSS && blank < MIN_SKIP; ++col) {
        if (bytes[col] == 0) {
          ++blank;
        } else {
          blank = 0;
          end = col + 1;
        }
      }
      if (start != pen) put_record(out, "SS", start - pen);
      put_record(out, "IS", end - start);
      out.append(bytes.begin() + start, bytes.begin() + end);
      put_record(out, "IE");
      pen = start;
    }
    put_record(out, "LF");
  }
}

constexpr int LEFT = 200;
constexpr int RIGHT = PAGE_DOTS_ACROSS - 200;
constexpr int BODY = 3;  // scale of the running text
constexpr int SMALL = 2;
constexpr int LINE = 40;  // line pitch of the running text

void footer(page& p, std::string_view s) {
  text_centred(p, PAGE_DOTS_ACROSS / 2, 2584, s, SMALL);
}

page first_page() {
  page p;
  text(p, LEFT, 96, "Print Room Report", 6);
  text_right(p, RIGHT, 120, "Week 12", BODY);
  fill(p, LEFT, 160, RIGHT - LEFT, 4);

  const char* intro[] = {
      "The print room ran on all five days of the week. Most work came",
      "in on Thursday, when the quarterly statements went out; Friday",
      "was the quietest day. Every job was printed on the day it came in.",
  };
  int y = 200;
  for (const char* line : intro) {
    text(p, LEFT, y, line, BODY);
    y += LINE;
  }

  // The week's figures in a ruled box, labels left and values right.
  const char* figures[][2] = {
      {"Jobs printed", "412"},
      {"Pages printed", "4015"},
      {"Busiest day", "Thursday, 1240 pages"},
      {"Paper used", "9 reams of A4"},
  };
  constexpr int box_y = 360;
  constexpr int box_w = 1000;
  frame(p, LEFT, box_y, box_w, 32 + LINE * 4, 3);
  y = box_y + 24;
  for (const auto& f : figures) {
    text(p, LEFT + 40, y, f[0], BODY);
    text_right(p, LEFT + box_w - 40, y, f[1], BODY);
    y += LINE;
  }

  // Pages printed per day: bars on a baseline, the value over each bar, the
  // day under it, and a scale on the left.
  text(p, LEFT, 640, "Pages printed per day", BODY);
  const char* days[] = {"Mon", "Tue", "Wed", "Thu", "Fri"};
  const int pages[] = {640, 815, 702, 1240, 618};
  constexpr int axis_x = LEFT + 120;
  constexpr int base_y = 1000;  // the top row of the baseline
  constexpr int bar_w = 64;
  constexpr int bar_gap = 96;
  fill(p, axis_x, base_y - 300, 3, 303);
  fill(p, axis_x, base_y, 5 * (bar_w + bar_gap) + bar_gap / 2, 3);
  for (int tick = 0; tick <= 1000; tick += 500) {
    int tick_y = base_y - tick / 5;
    fill(p, axis_x - 12, tick_y, 12, 2);
    text_right(p, axis_x - 20, tick_y - 6, std::to_string(tick), SMALL);
  }
  for (int day = 0; day < 5; ++day) {
    int x = axis_x + bar_gap / 2 + day * (bar_w + bar_gap);
    int h = pages[day] / 5;
    fill(p, x, base_y - h, bar_w, h);
    text_centred(p, x + bar_w / 2, base_y - h - 24, std::to_string(pages[day]), SMALL);
    text_centred(p, x + bar_w / 2, base_y + 16, days[day], BODY);
  }

  text(p, LEFT, 1120, "Statements for April go out on Thursday 16 April.", BODY);
  footer(p, "Print room report, week 12 - page 1 of 2");
  return p;
}

page second_page() {
  page p;
  text(p, LEFT, 96, "Jobs by Department", 5);
  fill(p, LEFT, 160, RIGHT - LEFT, 4);

  // A ruled table: a frame, a rule under the heading row and over the total,
  // and a rule between each pair of columns.
  // clang-format off
  const char* rows[][4] = {
      {"Department", "Jobs", "Pages", "Share"},
      {"Accounts",   "96",   "1606",  "40%"},
      {"Sales",      "121",  "964",   "24%"},
      {"Stores",     "58",   "602",   "15%"},
      {"Personnel",  "44",   "401",   "10%"},
      {"Post room",  "93",   "442",   "11%"},
      {"Total",      "412",  "4015",  "100%"},
  };
  // clang-format on
  constexpr int top = 240;
  constexpr int row_h = 48;
  constexpr int columns[] = {LEFT, LEFT + 440, LEFT + 640, LEFT + 880, LEFT + 1100};
  constexpr int width = columns[4] - LEFT;
  constexpr int n_rows = 7;
  frame(p, LEFT, top, width, row_h * n_rows + 3, 3);
  fill(p, LEFT, top + row_h, width, 3);
  fill(p, LEFT, top + row_h * (n_rows - 1), width, 3);
  for (int c = 1; c < 4; ++c)
    fill(p, columns[c], top, 2, row_h * n_rows);
  for (int r = 0; r < n_rows; ++r) {
    int y = top + r * row_h + 15;
    text(p, columns[0] + 24, y, rows[r][0], BODY);
    for (int c = 1; c < 4; ++c)
      text_right(p, columns[c + 1] - 24, y, rows[r][c], BODY);
  }

  const char* notes[] = {
      "Accounts sent the most pages, nearly all of them statements.",
      "Paper in stock: 3 reams of A4. Next delivery on Monday.",
  };
  int y = top + row_h * n_rows + 64;
  for (const char* line : notes) {
    text(p, LEFT, y, line, BODY);
    y += LINE;
  }

  text(p, LEFT, y + 80, "Checked by:", BODY);
  fill(p, LEFT + text_width("Checked by:", BODY) + 24, y + 80 + 20, 480, 2);
  footer(p, "Print room report, week 12 - page 2 of 2");
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: rec2job_make_sample OUT\n");
    return 2;
  }
  std::string out;
  put_page(out, first_page());
  put_record(out, "FF");
  put_page(out, second_page());

  std::ofstream file(argv[1], std::ios::binary);
  file.write(out.data(), static_cast<std::streamsize>(out.size()));
  file.close();
  if (!file) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
