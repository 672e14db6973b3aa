#include "render/text_layer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string_view>

#include "render/pdf_writer.h"

#ifdef REC2JOB_HAVE_TESSERACT
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>
#include <unistd.h>
#endif

bool text_languages_ok(const char* languages) {
  std::string_view s = languages;
  if (s.empty() || s.front() == '+' || s.back() == '+') return false;
  char before = '+';
  for (char c : s) {
    bool name =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!name && !(c == '+' && before != '+')) return false;
    before = c;
  }
  return true;
}

void append_plain_text(const page_text& text, std::string& out) {
  for (const text_word& w : text.words) {
    out.append(text.chars, w.begin, w.size);
    out += w.line_end ? "\n" : " ";
    if (w.paragraph_end) out += '\n';
  }
}

namespace {

// The ink of a word's box column by column: for each dot column, the first
// and last row of the box with a dot (last < first: none).
struct column_ink {
  int first = 0;
  int last = -1;
};

// A glyph: the columns [start, end) of the box, counted from its left edge.
struct glyph_run {
  int start = 0;
  int end = 0;
};

void columns_of(const page_raster& page, int left, int top, int right, int bottom,
                std::vector<column_ink>& columns) {
  columns.assign(static_cast<std::size_t>(std::max(right - left, 0)), {bottom, -1});
  for (int col = left; col < right; ++col) {
    column_ink& c = columns[static_cast<std::size_t>(col - left)];
    for (int row = top; row < bottom; ++row) {
      if (!dot_at(page, row, col)) continue;
      c.first = std::min(c.first, row);
      c.last = row;
    }
  }
}

// The glyphs of a box, left to right: its runs of inked columns between
// gaps of more than `joined` empty columns (a dot-matrix printer leaves a
// gap between the dots of a glyph).
void glyph_runs(const std::vector<column_ink>& columns, int joined, std::vector<glyph_run>& runs) {
  runs.clear();
  int n = static_cast<int>(columns.size());
  auto inked = [&](int c) { return columns[static_cast<std::size_t>(c)].last >= 0; };
  for (int col = 0; col < n;) {
    if (!inked(col)) {
      ++col;
      continue;
    }
    glyph_run r{col, col + 1};
    for (++col; col < n && col <= r.end + joined; ++col)
      if (inked(col)) r.end = col + 1;
    col = r.end;
    runs.push_back(r);
  }
}

// A glyph's key: its ink's size and dots, cut to its own rows and columns.
std::string glyph_key(const page_raster& page, int left, const std::vector<column_ink>& columns,
                      glyph_run r) {
  int first = SHEET_DOTS_HIGH;
  int last = -1;
  for (int c = r.start; c < r.end; ++c) {
    first = std::min(first, columns[static_cast<std::size_t>(c)].first);
    last = std::max(last, columns[static_cast<std::size_t>(c)].last);
  }
  std::string key = std::to_string(r.end - r.start) + "x" + std::to_string(last + 1 - first) + ":";
  for (int row = first; row <= last; ++row) {
    unsigned char bits = 0;
    int n = 0;
    for (int c = left + r.start; c < left + r.end; ++c) {
      bits = static_cast<unsigned char>(bits << 1 | (dot_at(page, row, c) ? 1 : 0));
      if (++n == 8) {
        key.push_back(static_cast<char>(bits));
        bits = 0;
        n = 0;
      }
    }
    if (n > 0) key.push_back(static_cast<char>(bits << (8 - n)));
  }
  return key;
}

bool is_ascii_alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool is_ascii_graphic(std::string_view w) {
  return std::all_of(w.begin(), w.end(), [](char c) { return c > ' ' && c < 127; });
}

}  // namespace

void agree_glyphs(const page_raster& page, page_text& text) {
  // The engine's boxes come from a blurred picture: a dot or two either side
  // is the word's still, and the gap between words is wider.
  constexpr int SLACK = 2;
  struct votes {
    std::array<int, 128> of{};
    int total = 0;
  };
  // Each word's box, its columns' ink read once.
  std::vector<std::vector<column_ink>> columns(text.words.size());
  std::vector<int> lefts(text.words.size());
  for (std::size_t i = 0; i < text.words.size(); ++i) {
    const text_word& w = text.words[i];
    if (!is_ascii_graphic(std::string_view(text.chars.data() + w.begin, w.size))) continue;
    lefts[i] = std::max(w.left - SLACK, 0);
    columns_of(page, lefts[i], std::max(w.top - 1, 0), std::min(w.right + SLACK, SHEET_DOTS_WIDE),
               std::min(w.bottom + 1, SHEET_DOTS_HIGH), columns[i]);
  }
  // The gap within a glyph: the one of 0, 1 or 2 columns that gives the
  // most words as many glyphs as characters (the first of equals).
  std::vector<glyph_run> runs;
  int joined = 0;
  std::size_t best = 0;
  for (int gap = 0; gap <= 2; ++gap) {
    std::size_t agree = 0;
    for (std::size_t i = 0; i < text.words.size(); ++i) {
      glyph_runs(columns[i], gap, runs);
      agree += !runs.empty() && runs.size() == text.words[i].size ? 1 : 0;
    }
    if (gap == 0 || agree > best) {
      best = agree;
      joined = gap;
    }
  }
  std::vector<std::vector<std::string>> keys(text.words.size());
  for (std::size_t i = 0; i < text.words.size(); ++i) {
    glyph_runs(columns[i], joined, runs);
    for (glyph_run r : runs)
      keys[i].push_back(glyph_key(page, lefts[i], columns[i], r));
  }
  std::map<std::string, votes> glyphs;
  for (std::size_t i = 0; i < text.words.size(); ++i) {
    const text_word& w = text.words[i];
    std::string_view chars(text.chars.data() + w.begin, w.size);
    if (keys[i].size() != chars.size()) continue;
    for (std::size_t k = 0; k < chars.size(); ++k) {
      votes& v = glyphs[keys[i][k]];
      ++v.of[static_cast<unsigned char>(chars[k])];
      ++v.total;
    }
  }
  // The reading most copies of a glyph have, or 0.
  auto agreed = [&](const std::string& key) -> char {
    auto it = glyphs.find(key);
    if (it == glyphs.end()) return 0;
    const votes& v = it->second;
    auto best = std::max_element(v.of.begin(), v.of.end());
    auto c = static_cast<unsigned char>(best - v.of.begin());
    return *best >= 2 && 2 * *best > v.total ? static_cast<char>(c) : char{0};
  };
  std::string chars;
  for (std::size_t i = 0; i < text.words.size(); ++i) {
    text_word& w = text.words[i];
    std::string word = text.chars.substr(w.begin, w.size);
    const std::vector<std::string>& k = keys[i];
    if (!k.empty() && k.size() == word.size()) {
      for (std::size_t c = 0; c < word.size(); ++c) {
        char a = agreed(k[c]);
        if (is_ascii_alnum(word[c]) && is_ascii_alnum(a)) word[c] = a;
      }
    } else if (!k.empty()) {
      std::string spelled;
      for (const std::string& key : k) {
        char a = agreed(key);
        if (a == 0) break;
        spelled.push_back(a);
      }
      if (spelled.size() == k.size()) word = spelled;
    }
    w.begin = static_cast<std::uint32_t>(chars.size());
    w.size = static_cast<std::uint32_t>(word.size());
    chars += word;
  }
  text.chars = std::move(chars);
}

namespace {

// TrueType numbers are big-endian.
void put16(std::vector<unsigned char>& b, unsigned v) {
  b.push_back(static_cast<unsigned char>(v >> 8));
  b.push_back(static_cast<unsigned char>(v));
}

void put32(std::vector<unsigned char>& b, std::uint32_t v) {
  put16(b, v >> 16);
  put16(b, v & 0xFFFF);
}

std::uint32_t table_sum(const std::vector<unsigned char>& t) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < t.size(); i += 4) {
    std::uint32_t word = 0;
    for (std::size_t k = 0; k < 4; ++k)
      word = word << 8 | (i + k < t.size() ? t[i + k] : 0);
    sum += word;
  }
  return sum;
}

constexpr unsigned UNITS_PER_EM = 1000;
constexpr unsigned ADVANCE = 500;  // of both glyphs; the fonts' /DW
constexpr unsigned GLYPHS = 2;

// The code of each character: its UTF-16 unit; characters past the Basic
// Multilingual Plane, and bytes that are not UTF-8, become U+FFFD.
template <typename F>
void each_code(std::string_view utf8, F f) {
  for (std::size_t i = 0; i < utf8.size();) {
    auto b = static_cast<unsigned char>(utf8[i]);
    std::size_t n = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    unsigned cp = n == 1 ? b : b & (0x7Fu >> n);
    bool ok = (n == 1 && b < 0x80) || i + n <= utf8.size();
    for (std::size_t k = 1; ok && k < n; ++k) {
      auto c = static_cast<unsigned char>(utf8[i + k]);
      ok = (c & 0xC0) == 0x80;
      cp = cp << 6 | (c & 0x3F);
    }
    if (!ok || cp > 0xFFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      cp = 0xFFFD;
      n = ok ? n : 1;
    }
    f(cp);
    i += n;
  }
}

}  // namespace

std::vector<unsigned char> glyphless_font() {
  struct table {
    const char* tag;
    std::vector<unsigned char> data;
  };
  // The tables in the order of their tags.
  table tables[] = {{"cmap", {}}, {"glyf", {}}, {"head", {}}, {"hhea", {}},
                    {"hmtx", {}}, {"loca", {}}, {"maxp", {}}, {"post", {}}};
  auto& cmap = tables[0].data;  // one format 4 subtable (Windows, Unicode) that maps nothing
  put16(cmap, 0);
  put16(cmap, 1);
  put16(cmap, 3);
  put16(cmap, 1);
  put32(cmap, 12);
  for (unsigned v : {4u, 24u, 0u, 2u, 2u, 0u, 0u, 0xFFFFu, 0u, 0xFFFFu, 1u, 0u})
    put16(cmap, v);
  tables[1].data.assign(4, 0);  // glyf: both glyphs empty, a loca range of no bytes
  auto& head = tables[2].data;
  put32(head, 0x00010000);
  put32(head, 0x00010000);
  put32(head, 0);  // checkSumAdjustment, set below
  put32(head, 0x5F0F3CF5);
  put16(head, 0x000B);
  put16(head, UNITS_PER_EM);
  head.resize(head.size() + 16, 0);  // created, modified
  for (unsigned v : {0u, 0u, ADVANCE, UNITS_PER_EM, 0u, 3u, 2u, 0u, 0u})
    put16(head, v);  // bounding box, style, smallest size, direction, short loca, glyph format
  auto& hhea = tables[3].data;
  put32(hhea, 0x00010000);
  for (unsigned v :
       {UNITS_PER_EM, 0u, 0u, ADVANCE, 0u, 0u, ADVANCE, 1u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, GLYPHS})
    put16(hhea, v);
  for (unsigned g = 0; g < GLYPHS; ++g) {
    put16(tables[4].data, ADVANCE);
    put16(tables[4].data, 0);
  }
  tables[5].data.assign(std::size_t{2} * (GLYPHS + 1), 0);  // loca: every glyph at 0, none long
  auto& maxp = tables[6].data;
  put32(maxp, 0x00010000);
  for (unsigned v : {GLYPHS, 0u, 0u, 0u, 0u, 2u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u})
    put16(maxp, v);
  auto& post = tables[7].data;
  put32(post, 0x00030000);  // no glyph names
  post.resize(32, 0);

  constexpr unsigned COUNT = std::size(tables);
  std::vector<unsigned char> font;
  put32(font, 0x00010000);
  for (unsigned v : {COUNT, 128u, 3u, 0u})  // 8 tables: search range 8 * 16, selector 3
    put16(font, v);
  std::uint32_t offset = 12 + 16 * COUNT;
  for (const table& t : tables) {
    for (int k = 0; k < 4; ++k)
      font.push_back(static_cast<unsigned char>(t.tag[k]));
    put32(font, table_sum(t.data));
    put32(font, offset);
    put32(font, static_cast<std::uint32_t>(t.data.size()));
    offset += static_cast<std::uint32_t>((t.data.size() + 3) & ~std::size_t{3});
  }
  std::size_t head_at = 0;
  for (const table& t : tables) {
    if (&t == &tables[2]) head_at = font.size();
    font.insert(font.end(), t.data.begin(), t.data.end());
    font.resize((font.size() + 3) & ~std::size_t{3}, 0);
  }
  std::uint32_t adjust = 0xB1B0AFBA - table_sum(font);
  for (int k = 0; k < 4; ++k)
    font[head_at + 8 + static_cast<std::size_t>(k)] =
        static_cast<unsigned char>(adjust >> (24 - 8 * k));
  return font;
}

std::string text_unicode_cmap() {
  std::string cmap =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
  // A range may not cross its last byte: one a high byte, 100 a block.
  std::vector<unsigned> highs;
  for (unsigned h = 0; h < 0x100; ++h)
    if (h < 0xD8 || h > 0xDF) highs.push_back(h);
  char line[40];
  for (std::size_t i = 0; i < highs.size(); i += 100) {
    std::size_t n = std::min<std::size_t>(100, highs.size() - i);
    cmap += std::to_string(n) + " beginbfrange\n";
    for (std::size_t k = i; k < i + n; ++k) {
      std::snprintf(line, sizeof line, "<%02X00> <%02XFF> <%02X00>\n", highs[k], highs[k],
                    highs[k]);
      cmap += line;
    }
    cmap += "endbfrange\n";
  }
  return cmap + "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
}

std::vector<unsigned char> text_cid_to_gid() {
  std::vector<unsigned char> map(std::size_t{2} << 16);
  for (std::size_t i = 1; i < map.size(); i += 2)
    map[i] = 1;
  return map;
}

void append_text_content(const page_text& text, std::string_view font, std::string& out) {
  if (text.words.empty()) return;
  // A dot is 0.3 point; rows count down from the top edge.
  constexpr double POINT = 72.0 / 240;
  constexpr double TOP = SHEET_DOTS_HIGH * POINT;
  char line[160];
  out += "\nBT 3 Tr";
  int size_line = -1;  // the line whose size is set
  for (const text_word& w : text.words) {
    std::string codes;
    std::size_t n = 0;
    each_code(std::string_view(text.chars).substr(w.begin, w.size), [&](unsigned cp) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "%04X", cp);
      codes += hex;
      ++n;
    });
    if (n == 0) continue;
    double size = std::max(w.line_bottom - w.line_top, 1) * POINT;
    if (w.line_top != size_line) {
      std::snprintf(line, sizeof line, "\n/%.*s %.2f Tf", static_cast<int>(font.size()),
                    font.data(), size);
      out += line;
      size_line = w.line_top;
    }
    // Tz stretches the word's glyphs, ADVANCE thousandths of the size each,
    // to its box.
    double width = std::max(w.right - w.left, 1) * POINT;
    double stretch = 100 * width / (static_cast<double>(n) * size * ADVANCE / UNITS_PER_EM);
    std::snprintf(line, sizeof line, "\n%.2f Tz 1 0 0 1 %.2f %.2f Tm <", stretch, w.left * POINT,
                  TOP - w.line_bottom * POINT);
    out += line;
    out += codes;
    out += "> Tj";
  }
  out += "\nET";
}

#ifndef REC2JOB_HAVE_TESSERACT

bool text_layer_built() {
  return false;
}

text_engines::~text_engines() = default;

std::string text_languages_missing(const char*, text_engines&) {
  return "this build has no text layer";
}

bool recognise_page(text_scratch&, const char*, const page_raster&, page_text& out,
                    std::string& error) {
  out = page_text{};
  error = "this build has no text layer";
  return false;
}

void text_scratch_free(text_scratch&) {}

void limit_engine_threads(char**) {}

#else

struct text_engine {
  tesseract::TessBaseAPI api;
};

namespace {

// The dots handed to the engine: the rows that hold ink, with a margin.
constexpr int MARGIN = 16;
// The picture the engine reads: each dot SCALE by SCALE pixels of grey, each
// pixel then the mean of the square of (2 BLUR + 1) pixels around it, which
// rounds the square dots of a printer's bitmap font into strokes. At the
// dots' own size with a box of three the engine reads nearly as many words
// as at twice the size with a box of seven, in half the time or less; the
// measures behind the choice are in bench/README.md.
constexpr int SCALE = 1;
constexpr int BLUR = 1;

// Numbers are read a second time, each word alone with digits only allowed:
// the engine, free to read any character, takes the slashed zero of printer
// fonts for a 6 or an 8, and with digits only it reads it as a zero. The
// word is drawn on white paper NUMBER_PAD dots wide around its box, at the
// scale that makes its box NUMBER_HEIGHT pixels high, blurred in proportion:
// twice the page's picture for the running text's size, more for small
// figures.
constexpr int NUMBER_PAD = 8;
constexpr int NUMBER_HEIGHT = 42;
constexpr const char* NUMBER_CHARACTERS = "0123456789%.,:-/";

// Makes an engine for `languages`; null with `error` set when it cannot load
// them.
text_engine* new_engine(const char* languages, std::string& error) {
  auto e = std::make_unique<text_engine>();
  // The engine's complaints about missing files go nowhere: the message
  // below says what is missing.
  e->api.SetVariable("debug_file", "/dev/null");
  if (e->api.Init(nullptr, languages, tesseract::OEM_LSTM_ONLY) != 0) {
    error = "--text: cannot load the language data for '" + std::string(languages) + "'";
    return nullptr;
  }
  e->api.SetPageSegMode(tesseract::PSM_AUTO);
  return e.release();
}

// The grey picture of the dots [left, right) x [top, bottom) of `page`,
// `pad` dots of white around them: white paper, black ink, each dot `scale`
// pixels square, then blurred by a box of (2 `blur` + 1) pixels.
struct picture_box {
  int left, top, right, bottom, pad, scale, blur;
};

void grey_picture(const page_raster& page, const picture_box& box, std::vector<unsigned char>& grey,
                  int& width, int& height) {
  int s = box.scale;
  width = (box.right - box.left + 2 * box.pad) * s;
  height = (box.bottom - box.top + 2 * box.pad) * s;
  auto at_row = [&](int y) { return grey.data() + static_cast<std::size_t>(y) * width; };
  grey.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 255);
  for (int row = box.top; row < box.bottom; ++row) {
    int y = (row - box.top + box.pad) * s;
    unsigned char* p = at_row(y) + static_cast<std::size_t>(box.pad) * s;
    const unsigned char* bits = page.bits + static_cast<std::size_t>(row) * RASTER_STRIDE;
    bool inked = false;
    for (int col = box.left; col < box.right; ++col, p += s) {
      if (col % 8 == 0 && bits[col / 8] == 0 && col + 8 <= box.right) {
        col += 7;
        p += static_cast<std::ptrdiff_t>(7) * s;
        continue;
      }
      if (!dot_at(page, row, col)) continue;
      std::memset(p, 0, static_cast<std::size_t>(s));
      inked = true;
    }
    for (int dy = 1; inked && dy < s; ++dy)
      std::memcpy(at_row(y + dy), at_row(y), static_cast<std::size_t>(width));
  }
  int r = box.blur;
  int n = 2 * r + 1;
  // sum / n for every sum of n pixels, by table: a division a pixel is most
  // of the blur's time.
  std::vector<unsigned char> mean(static_cast<std::size_t>(255 * n + 1));
  for (std::size_t sum = 0; sum < mean.size(); ++sum)
    mean[sum] = static_cast<unsigned char>(sum / static_cast<std::size_t>(n));
  std::vector<int> line(static_cast<std::size_t>(width));
  for (int y = 0; y < height; ++y) {
    unsigned char* p = at_row(y);
    for (int x = 0; x < width; ++x)
      line[x] = p[x];
    int sum = 0;
    for (int k = -r; k <= r; ++k)
      sum += line[std::clamp(k, 0, width - 1)];
    for (int x = 0; x < width; ++x) {
      p[x] = mean[static_cast<std::size_t>(sum)];
      sum += line[std::min(x + r + 1, width - 1)] - line[std::max(x - r, 0)];
    }
  }
  // Down the columns, a row at a time: `sums` holds each column's window of
  // rows [y - r, y + r] (clamped to the picture), and `kept` the last r + 1
  // rows as they were before this pass wrote over them.
  std::vector<int> sums(static_cast<std::size_t>(width), 0);
  for (int k = -r; k <= r; ++k) {
    const unsigned char* p = at_row(std::clamp(k, 0, height - 1));
    for (int x = 0; x < width; ++x)
      sums[x] += p[x];
  }
  auto ring = static_cast<std::size_t>(r) + 1;
  std::vector<unsigned char> kept(ring * static_cast<std::size_t>(width));
  auto kept_row = [&](int y) { return kept.data() + (static_cast<std::size_t>(y) % ring) * width; };
  for (int y = 0; y < height; ++y) {
    unsigned char* p = at_row(y);
    std::memcpy(kept_row(y), p, static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x)
      p[x] = mean[static_cast<std::size_t>(sums[x])];
    if (y + 1 == height) break;
    const unsigned char* in = at_row(std::min(y + r + 1, height - 1));
    const unsigned char* out = kept_row(std::max(y - r, 0));
    for (int x = 0; x < width; ++x)
      sums[x] += in[x] - out[x];
  }
}

// Reads the words of `text` that are mostly digits again, each alone with
// digits only allowed (NUMBER_HEIGHT), and takes the second reading's
// digits in place of the first's letters and digits when it has as many of
// them: the first reading's punctuation and length stay.
void read_numbers_again(tesseract::TessBaseAPI& api, const page_raster& page, page_text& text,
                        std::vector<unsigned char>& grey) {
  api.SetPageSegMode(tesseract::PSM_SINGLE_WORD);
  api.SetVariable("tessedit_char_whitelist", NUMBER_CHARACTERS);
  for (const text_word& w : text.words) {
    char* first = text.chars.data() + w.begin;
    std::size_t alnum = 0;
    std::size_t digits = 0;
    for (std::size_t i = 0; i < w.size; ++i) {
      alnum += is_ascii_alnum(first[i]) ? 1 : 0;
      digits += first[i] >= '0' && first[i] <= '9' ? 1 : 0;
    }
    if (alnum == 0 || 2 * digits < alnum) continue;
    int high = std::max(w.bottom - w.top, 1);
    int scale = std::max(1, (NUMBER_HEIGHT + high / 2) / high);
    picture_box box{w.left, w.top, w.right, w.bottom, NUMBER_PAD, scale, (3 * scale + 1) / 2};
    int width = 0;
    int height = 0;
    grey_picture(page, box, grey, width, height);
    api.SetImage(grey.data(), width, height, 1, width);
    api.SetSourceResolution(240 * scale);
    std::unique_ptr<char[]> again(api.GetUTF8Text());
    if (again == nullptr) continue;
    std::string got;
    for (const char* c = again.get(); *c != 0; ++c)
      if (is_ascii_alnum(*c)) got += *c;
    if (got.size() != alnum) continue;
    std::size_t k = 0;
    for (std::size_t i = 0; i < w.size; ++i)
      if (is_ascii_alnum(first[i])) first[i] = got[k++];
  }
  api.SetVariable("tessedit_char_whitelist", "");
  api.SetPageSegMode(tesseract::PSM_AUTO);
}

}  // namespace

bool text_layer_built() {
  return true;
}

void limit_engine_threads(char** argv) {
  if (std::getenv("OMP_THREAD_LIMIT") != nullptr) return;
  setenv("OMP_THREAD_LIMIT", "1", 1);
  execv("/proc/self/exe", argv);
}

text_engines::~text_engines() {
  for (text_engine* e : idle)
    delete e;
}

std::string text_languages_missing(const char* languages, text_engines& keep) {
  std::string error;
  std::unique_ptr<text_engine> e(new_engine(languages, error));
  if (e != nullptr) {
    std::lock_guard<std::mutex> hold(keep.lock);
    keep.idle.push_back(e.get());
    static_cast<void>(e.release());  // kept: freed with `keep`
  }
  if (!error.empty()) {
    error +=
        ": install its data (apt-get install tesseract-ocr-LANG for each language), or set "
        "TESSDATA_PREFIX to the folder that holds LANG.traineddata";
  }
  return error;
}

bool recognise_page(text_scratch& s, const char* languages, const page_raster& page, page_text& out,
                    std::string& error) {
  out.chars.clear();
  out.words.clear();
  if (raster_blank(page)) return true;
  if (s.engine == nullptr && s.pool != nullptr) {
    std::lock_guard<std::mutex> hold(s.pool->lock);
    if (!s.pool->idle.empty()) {
      s.engine = s.pool->idle.back();
      s.pool->idle.pop_back();
    }
  }
  if (s.engine == nullptr) {
    s.engine = new_engine(languages, error);
    if (s.engine == nullptr) return false;
  }
  int top = std::max(page.ink_top - MARGIN, 0);
  int bottom = std::min(page.ink_bottom + MARGIN, SHEET_DOTS_HIGH);
  int width = 0;
  int height = 0;
  grey_picture(page, {0, top, SHEET_DOTS_WIDE, bottom, 0, SCALE, BLUR}, s.grey, width, height);
  tesseract::TessBaseAPI& api = s.engine->api;
  api.SetImage(s.grey.data(), width, height, 1, width);
  api.SetSourceResolution(240 * SCALE);
  if (api.Recognize(nullptr) != 0) {
    api.Clear();
    return true;
  }
  std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
  auto level = tesseract::RIL_WORD;
  int line_top = 0;
  int line_bottom = 0;
  if (it != nullptr && !it->Empty(level)) {
    do {
      if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
        int l = 0;
        int r = 0;
        it->BoundingBox(tesseract::RIL_TEXTLINE, &l, &line_top, &r, &line_bottom);
      }
      std::unique_ptr<char[]> word(it->GetUTF8Text(level));
      int l = 0;
      int tp = 0;
      int r = 0;
      int b = 0;
      if (word == nullptr || !it->BoundingBox(level, &l, &tp, &r, &b)) continue;
      std::size_t n = std::strlen(word.get());
      // The engine reports a space alone as a word, on a line of its own.
      if (std::string_view(word.get(), n).find_first_not_of(" \t\n") == std::string_view::npos)
        continue;
      text_word w;
      w.begin = static_cast<std::uint32_t>(out.chars.size());
      w.size = static_cast<std::uint32_t>(n);
      out.chars.append(word.get(), n);
      auto dots = [&](int v, int base) { return base + (v + SCALE - 1) / SCALE; };
      w.left = l / SCALE;
      w.right = dots(r, 0);
      w.top = top + tp / SCALE;
      w.bottom = dots(b, top);
      w.line_top = top + line_top / SCALE;
      w.line_bottom = dots(line_bottom, top);
      w.line_end = it->IsAtFinalElement(tesseract::RIL_TEXTLINE, level);
      w.paragraph_end = it->IsAtFinalElement(tesseract::RIL_PARA, level);
      out.words.push_back(w);
    } while (it->Next(level));
  }
  it.reset();
  read_numbers_again(api, page, out, s.grey);
  agree_glyphs(page, out);
  api.Clear();
  return true;
}

void text_scratch_free(text_scratch& s) {
  if (s.engine != nullptr && s.pool != nullptr) {
    std::lock_guard<std::mutex> hold(s.pool->lock);
    try {
      s.pool->idle.push_back(s.engine);
      s.engine = nullptr;
    } catch (const std::bad_alloc&) {
      // Kept by no one: freed below.
    }
  }
  delete s.engine;
  s.engine = nullptr;
  s.grey = {};
}

#endif
