// The job reader and its raster, the scaled PNG, the PDF writer and its
// digest, and the page lists, on small fixtures.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "page_list.h"
#include "render/job_reader.h"
#include "render/md5.h"
#include "render/pdf_writer.h"
#include "render/png_name.h"
#include "render/png_writer.h"
#include "support/file_bytes.h"
#include "support/harness.h"

using namespace std::string_literals;

// Blocks of at least this many bytes make operator new throw std::bad_alloc
// (failing_new.cpp): how the tests run the compressor out of memory.
extern std::size_t failing_new_size;

namespace {

const std::string PAGE_HEAD = "sttpage p a4 unitdef i trnsl 0 81840 setcp 0 0\r\n";
const std::string JOB_HEAD = "sttjob c " + PAGE_HEAD;
const std::string JOB_END = "endpage 1 endjob\r\n";

// The dot row of the page origin (trnsl 0 81840).
constexpr int ORIGIN_ROW = 78;

struct rendered {
  std::vector<std::vector<unsigned char>> pages;
  std::vector<std::int64_t> clipped;
  std::string error;
};

rendered render(const std::string& job, std::size_t chunk = 0) {
  rendered out;
  std::vector<char> buf(JOB_BUFFER_SIZE);
  std::vector<unsigned char> bits(RASTER_BYTES);
  page_raster page;
  page.bits = bits.data();
  job_reader r = memory_job_reader("T.JOB", job.data(), job.size(), buf.data(), chunk);
  read_status s;
  while ((s = read_page(r, page)) == read_status::page) {
    out.pages.push_back(bits);
    out.clipped.push_back(page.clipped_bands);
  }
  if (s == read_status::error) out.error = r.error;
  return out;
}

bool dot(const std::vector<unsigned char>& bits, int row, int col) {
  page_raster p;
  p.bits = const_cast<unsigned char*>(bits.data());
  return dot_at(p, row, col);
}

// The black dots of a page, as (row, column) pairs in raster order.
std::vector<std::pair<int, int>> black(const std::vector<unsigned char>& bits) {
  std::vector<std::pair<int, int>> dots;
  for (int row = 0; row < SHEET_DOTS_HIGH; ++row)
    for (int col = 0; col < SHEET_DOTS_WIDE; ++col)
      if (dot(bits, row, col)) dots.emplace_back(row, col);
  return dots;
}

std::string one_page(const std::string& body) {
  return JOB_HEAD + body + JOB_END;
}

TEST(JobReader, DiagonalPinsBitOrderAndOrientation) {
  rendered r = render(one_page("image 0 0 30 30 8 -8 <8040201008040201>\r\n"));
  ASSERT_EQ(r.error, "");
  ASSERT_EQ(r.pages.size(), 1u);
  // From the band's top-left dot down to the right.
  std::vector<std::pair<int, int>> want = {{78, 0}, {79, 1}, {80, 2}, {81, 3},
                                           {82, 4}, {83, 5}, {84, 6}, {85, 7}};
  EXPECT_EQ(black(r.pages[0]), want);
}

TEST(JobReader, WorkedExample) {
  std::string job = "sttjob c " + PAGE_HEAD + "image 300 0 30 30 3 -8 <00FF81>\r\nendpage 1\r\n" +
                    PAGE_HEAD + "image 0 0 30 30 2 -8 <12ab>\r\n" + JOB_END;
  rendered r = render(job);
  ASSERT_EQ(r.error, "");
  ASSERT_EQ(r.pages.size(), 2u);
  std::vector<std::pair<int, int>> first;
  for (int k = 0; k < 8; ++k) {
    first.emplace_back(ORIGIN_ROW + k, 11);
    if (k == 0 || k == 7) first.emplace_back(ORIGIN_ROW + k, 12);
  }
  std::sort(first.begin(), first.end());
  EXPECT_EQ(black(r.pages[0]), first);
  // 12 = rows 3 and 6 of column 0; AB = rows 0, 2, 4, 6 and 7 of column 1.
  std::vector<std::pair<int, int>> second = {{78, 1}, {80, 1}, {81, 0}, {82, 1},
                                             {84, 0}, {84, 1}, {85, 1}};
  EXPECT_EQ(black(r.pages[1]), second);
}

// Column 0 from the origin down: every band a full column of eight dots.
std::vector<std::pair<int, int>> column_zero(int rows) {
  std::vector<std::pair<int, int>> dots;
  dots.reserve(static_cast<std::size_t>(rows));
  for (int k = 0; k < rows; ++k)
    dots.emplace_back(ORIGIN_ROW + k, 0);
  return dots;
}

TEST(JobReader, BandsTileWithoutGap) {
  // Two bands in a row, as the job text has them.
  rendered r = render(one_page("image 0 0 30 30 1 -8 <FF>\r\nimage 0 -240 30 30 1 -8 <FF>\r\n"));
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(black(r.pages[0]), column_zero(16));
  // Two bands in a row, and two lines of band, band end and line feed, as a
  // stream has them, through rec2job's own conversion.
  for (const std::string& stream :
       {"IS 00001\xFFIS 00001\xFF"s, "IS 00001\xFFIE LF IS 00001\xFFIE LF "s}) {
    program_run job = program_convert({stream}, {"T.DAT"});
    rendered t = render(job.out);
    ASSERT_EQ(t.error, "") << job.out;
    EXPECT_EQ(black(t.pages[0]), column_zero(16)) << job.out;
  }
}

// Random bands at random places, some off the sheet, against a dot-by-dot
// drawing: every shift of a band within a byte, both ends clipped.
TEST(JobReader, BandsMatchDotByDotDrawing) {
  std::mt19937 rng(7);
  std::string body;
  std::vector<unsigned char> want(RASTER_BYTES);
  std::int64_t want_clipped = 0;
  for (int band = 0; band < 300; ++band) {
    int col0 = static_cast<int>(rng() % 2100) - 60;
    int row0 = static_cast<int>(rng() % 2840) - 20;
    int rows = band % 3 == 0 ? static_cast<int>(rng() % 8) + 1 : 8;
    int width = static_cast<int>(rng() % 40);
    std::string hex;
    bool clipped = false;
    for (int c = 0; c < width; ++c) {
      unsigned v = rng() & 0xFF;
      char digits[3];
      std::snprintf(digits, sizeof digits, "%02x", v);
      hex += digits;
      for (int k = 0; k < rows; ++k) {
        if ((v & (0x80u >> k)) == 0) continue;
        int row = row0 + k;
        int col = col0 + c;
        if (row < 0 || row >= SHEET_DOTS_HIGH || col < 0 || col >= SHEET_DOTS_WIDE) {
          clipped = true;
          continue;
        }
        want[static_cast<std::size_t>(row) * RASTER_STRIDE + static_cast<std::size_t>(col) / 8] |=
            static_cast<unsigned char>(0x80u >> (col % 8));
      }
    }
    want_clipped += clipped ? 1 : 0;
    body += "image " + std::to_string(col0 * 30) + " " + std::to_string((ORIGIN_ROW - row0) * 30) +
            " 30 30 " + std::to_string(width) + " -" + std::to_string(rows) + " <" + hex + ">\n";
  }
  rendered r = render(one_page(body));
  ASSERT_EQ(r.error, "");
  EXPECT_TRUE(r.pages[0] == want);
  EXPECT_EQ(r.clipped[0], want_clipped);
}

TEST(JobReader, TallColumnsAndTheOrigin) {
  // Two bytes a column for 12 rows; the padding bits below row 12 are not
  // drawn. The origin moved one dot right and down.
  rendered r = render(JOB_HEAD + "trnsl 30 81810\nimage 0 0 30 30 1 -12 <80FF>\n" + JOB_END);
  ASSERT_EQ(r.error, "");
  std::vector<std::pair<int, int>> want = {{79, 1}};
  for (int k = 8; k < 12; ++k)
    want.emplace_back(79 + k, 1);
  EXPECT_EQ(black(r.pages[0]), want);
}

TEST(JobReader, ClippingCountsBandsThatLoseBlackDots) {
  rendered r = render(one_page(
      "image 59460 0 30 30 4 -8 <FF00FF00>\n"  // dots 1982..1985: the third is off the sheet
      "image 59460 0 30 30 4 -8 <FFFF0000>\n"  // only white dots off the sheet
      "image 0 2370 30 30 1 -8 <FF>\n"         // one row above the top edge
      "image -30 0 30 30 2 -8 <01FF>\n"));     // one column left of the sheet
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.clipped[0], 3);
  EXPECT_TRUE(dot(r.pages[0], 78, 1983));
  EXPECT_TRUE(dot(r.pages[0], 0, 0));
  EXPECT_FALSE(dot(r.pages[0], 0, 1));
}

TEST(JobReader, LayoutOfWordsAndChunks) {
  // Words across line ends, several spaces, LF or CR LF; several jobs; a hex
  // word longer than a chunk. Any chunking reads the same.
  std::string hex(std::size_t{2} * 1984, 'F');
  std::string job =
      "sttjob  c\nsttpage p a4 unitdef i\r\ntrnsl 0 81840 setcp 0 0 image 0 0 30 30 "
      "1984 -8\n<" +
      hex + ">\nendpage\n1 endjob\n" + JOB_HEAD + JOB_END;
  rendered whole = render(job);
  ASSERT_EQ(whole.error, "");
  ASSERT_EQ(whole.pages.size(), 2u);
  EXPECT_EQ(black(whole.pages[0]).size(), 8u * 1984);
  for (std::size_t chunk : {1, 3, 1000}) {
    rendered r = render(job, chunk);
    EXPECT_EQ(r.error, "");
    EXPECT_TRUE(r.pages == whole.pages) << chunk;
  }
}

TEST(JobReader, Errors) {
  const std::string hex16(16, '0');
  struct {
    std::string job;
    std::string message;
  } cases[] = {
      {"", ""},  // no job at all is no error here
      {"sttjob c\nsttpage p a4\nunitdef i\nfoo", "T.JOB:4: unknown word \"foo\""},
      {"hello", "T.JOB:1: \"hello\" where a job (sttjob c) should start"},
      {"sttjob d", "T.JOB:1: sttjob: \"d\" where c belongs"},
      {"sttjob c\nsttpage l a4",
       "T.JOB:2: sttpage: \"l\" where p (portrait) belongs; only "
       "portrait pages are read"},
      {"sttjob c\nsttpage p a3",
       "T.JOB:2: sttpage: \"a3\" where a4 belongs; only A4 pages are read"},
      {"sttjob c sttpage p a4 unitdef m", "T.JOB:1: unitdef: \"m\" where i (1/7200 inch) belongs"},
      {JOB_HEAD + "endpage 2", "T.JOB:2: endpage: \"2\" where 1 belongs"},
      {JOB_HEAD + "trnsl 0", "T.JOB:2: trnsl: missing operand at the end of the input"},
      {JOB_HEAD + "setcp 0 1.5", "T.JOB:2: setcp: \"1.5\" is not a whole number"},
      {JOB_HEAD + "setcp 0 -", "T.JOB:2: setcp: \"-\" is not a whole number"},
      {JOB_HEAD + "setcp 0 1234567890123456",
       "T.JOB:2: setcp: \"1234567890123456\" is not a whole number of at most 15 digits"},
      {JOB_HEAD + "image 0 0 30 30 2 -8\n<00F>",
       "T.JOB:2: image: 3 hexadecimal digits where 2 x 8 "
       "dots take 4"},
      {JOB_HEAD + "image 0 0 30 30 2 -8 <00FG>",
       "T.JOB:2: image: \"G\" is not a hexadecimal digit"},
      {JOB_HEAD + "image 0 0 30 30 1 -8 00",
       "T.JOB:2: image: \"00\" where hexadecimal text in "
       "angle brackets belongs"},
      {JOB_HEAD + "image 0 0 30 30 1 -16 <00>",
       "T.JOB:2: image: 2 hexadecimal digits where 1 x 16 "
       "dots take 4"},
      {JOB_HEAD + "image 0 0 15 30 1 -8 <00>",
       "T.JOB:2: image: dots of 15 x 30 units; only 30 x "
       "30 is read"},
      {JOB_HEAD + "image 0 0 30 30 1 8 <00>",
       "T.JOB:2: image: height 8; only rows running down "
       "(negative) are read"},
      {JOB_HEAD + "image 0 0 30 30 -1 -8 <>", "T.JOB:2: image: negative width -1"},
      {JOB_HEAD + "image 10 0 30 30 1 -8 <00>",
       "T.JOB:2: image at 10 0 lies off the 30-unit dot "
       "grid"},
      {JOB_HEAD + "image 0 0 30 30 140000 -8 <>",
       "T.JOB:2: image: 140000 x 8 dots, more than one "
       "image may hold"},
      {"sttjob c sttpage p a4 image 0 0 30 30 0 -8 <>", "T.JOB:1: image before unitdef i"},
      {"sttjob c image 0 0 30 30 0 -8 <>", "T.JOB:1: image outside a page"},
      {"sttjob c endpage 1", "T.JOB:1: endpage outside a page"},
      {JOB_HEAD + "sttpage p a4", "T.JOB:2: sttpage inside a page (no endpage 1 before it)"},
      {JOB_HEAD + "endjob", "T.JOB:2: endjob inside a page (no endpage 1 before it)"},
      {JOB_HEAD + "image 0 0 30 30 8 -8 <" + hex16 + ">\n",
       "T.JOB:2: the page does not end (no endpage 1)"},
      {JOB_HEAD + "endpage 1\n", "T.JOB:2: the job does not end (no endjob)"},
      {"sttjob c\rsttpage", "T.JOB:1: a carriage return not followed by a line feed"},
      {"sttjob c\tsttpage", "T.JOB:1: sttjob: \"c?sttpage\" where c belongs"},
      {JOB_HEAD + "image 0 0 30 30 0 -8 <" + std::string(JOB_BUFFER_SIZE, '0'),
       "T.JOB:2: a word longer than 262144 bytes"},
  };
  for (const auto& c : cases) {
    for (std::size_t chunk : {0, 5}) {
      rendered r = render(c.job, chunk);
      EXPECT_EQ(r.error, c.message) << c.job.substr(0, 80);
    }
  }
}

// The largest image, 131071 x 8 dots, has hexadecimal text of MAX_WORD bytes:
// a word that fills the whole buffer. It reads, and what follows it still
// counts its lines; one byte more is too long.
TEST(JobReader, AWordOfMaxWordBytes) {
  std::string digits(MAX_WORD - 2, '0');
  digits[0] = '8';                  // the top-left dot
  digits[digits.size() - 2] = '1';  // the last column's bottom dot, off the sheet
  const std::string image = JOB_HEAD + "image 0 0 30 30 131071 -8 <" + digits + ">";
  struct {
    std::string job;
    std::string message;
  } cases[] = {
      {image + "\r\n" + JOB_END, ""},
      {image + "\r\nfoo", "T.JOB:3: unknown word \"foo\""},
      {image + " foo", "T.JOB:2: unknown word \"foo\""},
      {image + "\r", "T.JOB:2: a carriage return not followed by a line feed"},
      {image, "T.JOB:2: the page does not end (no endpage 1)"},
      {image + "0", "T.JOB:2: a word longer than 262144 bytes"},
  };
  for (const auto& c : cases) {
    for (std::size_t chunk : {0, 5, 100000}) {
      rendered r = render(c.job, chunk);
      EXPECT_EQ(r.error, c.message) << c.job.substr(c.job.size() - 8) << " chunk " << chunk;
      if (!c.message.empty()) continue;
      ASSERT_EQ(r.pages.size(), 1u);
      EXPECT_EQ(black(r.pages[0]), (std::vector<std::pair<int, int>>{{ORIGIN_ROW, 0}}));
      EXPECT_EQ(r.clipped[0], 1);
    }
  }
}

// A failed read stops the reading with its reason: reading a directory fails.
TEST(JobReader, AReadErrorNamesTheFile) {
  int fd = ::open(".", O_RDONLY);
  ASSERT_GE(fd, 0);
  std::vector<char> buf(JOB_BUFFER_SIZE);
  std::vector<unsigned char> bits(RASTER_BYTES);
  page_raster page;
  page.bits = bits.data();
  job_reader r = fd_job_reader("D.JOB", fd, buf.data());
  EXPECT_EQ(read_page(r, page), read_status::error);
  EXPECT_EQ(r.error, "D.JOB: cannot read: Is a directory");
  close(fd);
}

TEST(PngName, Patterns) {
  char name[64];
  struct {
    const char* pattern;
    const char* page_12;  // nullptr: not a valid pattern
  } cases[] = {
      {"p%d.png", "p12.png"}, {"p-%03d.png", "p-012.png"},
      {"%4d", "  12"},        {"100%%-%d", "100%-12"},
      {"p.png", nullptr},     {"%d-%d", nullptr},
      {"%s.png", nullptr},    {"p%", nullptr},
      {"%-3d", nullptr},      {"%ld", nullptr},
      {"%100d", nullptr},     {"%%d", nullptr},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(valid_png_pattern(c.pattern), c.page_12 != nullptr) << c.pattern;
    if (c.page_12 == nullptr) continue;
    ASSERT_TRUE(format_png_name(name, sizeof name, c.pattern, 12));
    EXPECT_STREQ(name, c.page_12);
  }
  EXPECT_FALSE(format_png_name(name, 7, "p%d.png", 12));  // no room for the terminator
}

// A PNG written to a temporary file and read back as 8-bit grey.
std::vector<unsigned char> png_round_trip(const page_raster& page, int dpi, png_uint_32& width,
                                          png_uint_32& height) {
  char name[] = "/tmp/job2pdf_test_XXXXXX";
  int fd = mkstemp(name);
  EXPECT_GE(fd, 0);
  png_scratch scratch;
  EXPECT_EQ(write_png(fd, page, dpi, scratch), "");
  close(fd);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  EXPECT_NE(png_image_begin_read_from_file(&image, name), 0);
  image.format = PNG_FORMAT_GRAY;
  std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
  EXPECT_NE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr), 0);
  unlink(name);
  width = image.width;
  height = image.height;
  return pixels;
}

TEST(PngWriter, FullAndScaled) {
  std::vector<unsigned char> bits(RASTER_BYTES);
  page_raster page;
  page.bits = bits.data();
  // A 2 x 2 block at dots (0, 0), a single dot at (0, 3), and the last dot.
  bits[0] = 0xD0;
  bits[RASTER_STRIDE] = 0xC0;
  bits[RASTER_BYTES - 1] = 0x01;

  png_uint_32 w = 0, h = 0;
  std::vector<unsigned char> full = png_round_trip(page, 240, w, h);
  ASSERT_EQ(w, 1984u);
  ASSERT_EQ(h, 2806u);
  EXPECT_EQ(full[0], 0);
  EXPECT_EQ(full[2], 255);
  EXPECT_EQ(full[3], 0);
  EXPECT_EQ(full.back(), 0);

  // At 120 dpi a pixel is 2 x 2 dots: the block is black, the single dot a
  // quarter grey; 2806 rows give 1403.
  std::vector<unsigned char> half = png_round_trip(page, 120, w, h);
  ASSERT_EQ(w, 992u);
  ASSERT_EQ(h, 1403u);
  EXPECT_EQ(half[0], 0);
  EXPECT_EQ(half[1], 191);
  EXPECT_EQ(half[2], 255);
  EXPECT_EQ(half.back(), 191);

  // At 100 dpi a pixel is 2.4 dots across and down: pixel 0 covers dots 0, 1
  // and 0.4 of dot 2, pixel 1 the rest of dot 2, dot 3 and 0.8 of dot 4.
  std::vector<unsigned char> odd = png_round_trip(page, 100, w, h);
  ASSERT_EQ(w, 827u);   // ceil(1984 / 2.4)
  ASSERT_EQ(h, 1170u);  // ceil(2806 / 2.4)
  // Pixel 0: 2 x 2 dots black of 2.4 x 2.4: 4 / 5.76 of the area.
  EXPECT_EQ(odd[0], 255 - (4 * 255 * 100 + 288) / 576);
  // Pixel 1: the single dot, 1 x 1 of 2.4 x 2.4, wholly inside.
  EXPECT_EQ(odd[1], 255 - (255 * 100 + 288) / 576);
}

// Random dots, dense and sparse, against a pixel-by-pixel area average: each
// pixel the black area of the dots under it, in units of 1/dpi of a dot.
TEST(PngWriter, ScaledIsTheAreaAverage) {
  std::mt19937 rng(11);
  std::vector<unsigned char> bits(RASTER_BYTES);
  for (std::size_t i = 0; i < RASTER_BYTES; ++i) {
    std::uint32_t v = rng();
    if ((i / RASTER_STRIDE) % 300 >= 150) v &= rng() >> 8 & rng() >> 16;  // sparse bands
    bits[i] = static_cast<unsigned char>(v);
  }
  page_raster page;
  page.bits = bits.data();
  for (int dpi : {1, 7, 100, 161, 239}) {
    png_uint_32 w = 0, h = 0;
    std::vector<unsigned char> got = png_round_trip(page, dpi, w, h);
    ASSERT_EQ(w, static_cast<png_uint_32>((1984 * dpi + 239) / 240));
    ASSERT_EQ(h, static_cast<png_uint_32>((2806 * dpi + 239) / 240));
    int wrong = 0;
    for (png_uint_32 y = 0; y < h && wrong < 5; ++y) {
      for (png_uint_32 x = 0; x < w && wrong < 5; ++x) {
        long area = 0;
        long top = static_cast<long>(y) * 240, left = static_cast<long>(x) * 240;
        for (long row = top / dpi; row < 2806 && row * dpi < top + 240; ++row) {
          long dy = std::min((row + 1) * dpi, top + 240) - std::max(row * dpi, top);
          for (long col = left / dpi; col < 1984 && col * dpi < left + 240; ++col) {
            long dx = std::min((col + 1) * dpi, left + 240) - std::max(col * dpi, left);
            if (dot(bits, static_cast<int>(row), static_cast<int>(col))) area += dx * dy;
          }
        }
        auto want = static_cast<unsigned char>(255 - (area * 255 + 28800) / 57600);
        if (got[y * w + x] != want) {
          ++wrong;
          ADD_FAILURE() << "dpi " << dpi << " pixel " << x << "," << y << ": "
                        << int{got[y * w + x]} << ", wanted " << int{want};
        }
      }
    }
  }
}

}  // namespace

std::string md5_hex(const std::string& data, std::size_t piece) {
  md5_state s;
  for (std::size_t i = 0; i < data.size(); i += piece)
    md5_update(s, data.data() + i, std::min(piece, data.size() - i));
  std::string hex;
  for (unsigned char b : md5_final(s)) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", static_cast<unsigned>(b));
    hex += two;
  }
  return hex;
}

TEST(Md5, KnownDigestsWholeAndInPieces) {
  // RFC 1321's test suite, and lengths around the 56-byte padding boundary.
  struct {
    std::string data;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
      {std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases)
    for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{64}, std::size_t{1000}})
      EXPECT_EQ(md5_hex(c.data, piece), c.digest) << c.data.size() << " bytes in " << piece;
}

TEST(PageList, ParseSelectAndDescribe) {
  std::vector<page_range> list;
  ASSERT_TRUE(parse_page_list("2-5,8,10-", list));
  std::string picked;
  for (std::int64_t p = 1; p <= 12; ++p)
    if (page_selected(list, p)) picked += std::to_string(p) + " ";
  EXPECT_EQ(picked, "2 3 4 5 8 10 11 12 ");
  EXPECT_EQ(describe_pages(list, 12), "pages 2 to 5, 8 and 10 to 12");
  EXPECT_EQ(describe_pages(list, 1), "no page");
  EXPECT_EQ(describe_pages(list, 2), "page 2");
  EXPECT_EQ(describe_pages({}, 3), "pages 1 to 3");
  ASSERT_TRUE(parse_page_list("-3,3,9223372036854775807", list));
  EXPECT_TRUE(page_selected(list, 1));
  EXPECT_FALSE(page_selected(list, 4));
  EXPECT_TRUE(page_selected(list, INT64_MAX));
  for (const char* bad : {"", ",", "1,", ",1", "0", "3-2", "1--2", "a", "1-a", "-", "2-5x", " 1",
                          "1 ", "+1", "9223372036854775808"})
    EXPECT_FALSE(parse_page_list(bad, list)) << "'" << bad << "'";
}

TEST(MetadataText, Utf8AndControlCharacters) {
  for (const char* ok : {"", "plain", "Zo\xC3\xAB", "\xE8\xA9\xA6\xE9\xA8\x93", "\xF0\x9F\x98\x80",
                         "a\tb\nc\r", "\xF4\x8F\xBF\xBF"})
    EXPECT_TRUE(metadata_text_ok(ok)) << ok;
  // Cut short, a stray continuation, overlong, a surrogate, past U+10FFFF,
  // control characters, a noncharacter XML refuses.
  for (const char* bad : {"\xC3", "\x80", "\xC0\x80", "\xE0\x80\xAF", "\xED\xA0\x80",
                          "\xF4\x90\x80\x80", "\xFF", "a\x01", "\x1B[0m", "\xEF\xBF\xBF"})
    EXPECT_FALSE(metadata_text_ok(bad)) << bad;
  EXPECT_EQ(metadata_text("a\xFF"
                          "b\x01"
                          "\xC3\xAB"),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD\xC3\xAB");
}

// A temporary file with an out_file on it: the writer's destination, read
// back whole by `bytes` once the writer is done.
struct temp_output {
  char name[32] = "/tmp/job2pdf_test_XXXXXX";
  int fd = mkstemp(name);
  std::vector<unsigned char> buf = std::vector<unsigned char>(4096);
  out_file out;
  explicit temp_output(std::uint64_t start = 0) {
    EXPECT_GE(fd, 0);
    out.fd = fd;
    out.buf = buf.data();
    out.cap = buf.size();
    out.offset = start;
  }
  temp_output(const temp_output&) = delete;
  temp_output& operator=(const temp_output&) = delete;
  ~temp_output() { unlink(name); }
  // Flushes, closes and returns what was written.
  std::string bytes() {
    EXPECT_TRUE(out_flush(out));
    close(fd);
    return file_bytes(name);
  }
};

// A PDF of `pages` blank pages written to a temporary file, its offsets
// starting at `start`; the file's bytes, and the writer's result.
struct written_pdf {
  std::string bytes;
  bool ok = true;
  std::string error;
  std::vector<std::uint64_t> offsets;
};

written_pdf write_pdf(int pages, std::uint64_t start = 0) {
  temp_output file(start);
  std::vector<unsigned char> bits(RASTER_BYTES);
  page_raster page;
  page.bits = bits.data();
  pdf_writer w;
  pdf_info info;
  info.title = "T (1) \\";
  info.producer = "test";
  pdf_begin(w, file.out, info);
  written_pdf result;
  for (int p = 0; p < pages && result.ok; ++p)
    result.ok = pdf_page(w, page);
  if (result.ok) result.ok = pdf_end(w);
  pdf_free(w);
  if (w.error != nullptr) result.error = w.error;
  result.offsets = w.offsets;
  result.bytes = file.bytes();
  return result;
}

// The bytes of a PDF written in `mode` whose pages have the bytes at the
// given offsets set to 0x81, the rest clear.
std::string write_pdf_pages(compress_mode mode,
                            const std::vector<std::vector<std::size_t>>& pages) {
  temp_output file;
  pdf_writer w;
  w.mode = mode;
  pdf_info info;
  info.producer = "test";
  pdf_begin(w, file.out, info);
  std::vector<unsigned char> bits(RASTER_BYTES);
  page_raster page;
  page.bits = bits.data();
  for (const auto& set : pages) {
    std::fill(bits.begin(), bits.end(), 0);
    for (std::size_t i : set)
      bits[i] = 0x81;
    EXPECT_TRUE(pdf_page(w, page));
  }
  EXPECT_TRUE(pdf_end(w));
  return file.bytes();
}

TEST(PdfWriter, OffsetsLengthsAndIdentifier) {
  written_pdf pdf = write_pdf(3);
  ASSERT_TRUE(pdf.ok) << pdf.error;
  const std::string& b = pdf.bytes;
  // Every table entry points at its object; startxref at the table.
  std::size_t xref = b.rfind("\nxref\n") + 1;
  std::size_t startxref = b.rfind("startxref\n");
  EXPECT_EQ(std::stoull(b.substr(startxref + 10)), xref);
  std::size_t objects = pdf.offsets.size();
  EXPECT_EQ(objects, 5 + 3 * 3u);
  for (std::size_t i = 1; i <= objects; ++i) {
    std::size_t entry = xref + std::strlen("xref\n0 15\n") + 20 * i;
    std::uint64_t at = std::stoull(b.substr(entry, 10));
    EXPECT_EQ(b.substr(at, std::to_string(i).size() + 6), std::to_string(i) + " 0 obj") << i;
  }
  // Each stream's /Length is the count of its bytes, an end-of-line before
  // "endstream" not counted.
  int streams = 0;
  for (std::size_t at = b.find("stream\n"); at != std::string::npos;
       at = b.find("stream\n", at + 1)) {
    if (b.compare(at - 3, 3, "end") == 0) continue;
    std::size_t length = b.rfind("/Length ", at);
    std::size_t n = std::stoull(b.substr(length + 8));
    EXPECT_EQ(b.substr(at + 7 + n, 10), "\nendstream") << "stream at " << at;
    ++streams;
  }
  EXPECT_EQ(streams, 2 + 2 * 3);
  // The identifier is the digest of the bytes before the trailer, each
  // page's mask counted by its own digest.
  std::size_t trailer = b.rfind("trailer\n");
  std::string counted;
  std::size_t from = 0;
  for (std::size_t mask = b.find("/ImageMask true"); mask < trailer;
       mask = b.find("/ImageMask true", mask + 1)) {
    std::size_t length = b.find("/Length ", mask);
    std::size_t n = std::stoull(b.substr(length + 8));
    std::size_t data = b.find("stream\n", length) + 7;
    counted.append(b, from, data - from);
    md5_state m;
    md5_update(m, b.data() + data, n);
    for (unsigned char d : md5_final(m))
      counted.push_back(static_cast<char>(d));
    from = data + n;
  }
  counted.append(b, from, trailer - from);
  std::string id = md5_hex(counted, 4096);
  for (char& c : id)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_NE(b.find("/ID [<" + id + "> <" + id + ">]", trailer), std::string::npos);
  EXPECT_NE(b.find("/Title (T \\(1\\) \\\\)"), std::string::npos);
  EXPECT_EQ(b.substr(b.size() - 6), "%%EOF\n");
}

TEST(PdfWriter, NoObjectPastTenDigitOffsets) {
  // Measure the bytes before the first page, then start so that the first
  // page's object lies at the last offset the table can hold: that object is
  // written, the next is refused, and nothing follows.
  written_pdf probe = write_pdf(1);
  ASSERT_TRUE(probe.ok);
  std::uint64_t head = probe.offsets[5];
  written_pdf pdf = write_pdf(1, PDF_MAX_OFFSET - head);
  EXPECT_FALSE(pdf.ok);
  EXPECT_EQ(pdf.error,
            "the next object would start past byte 9999999999, beyond the ten digits of the "
            "cross-reference table; write fewer pages a file (--pages)");
  EXPECT_EQ(pdf.offsets[5], PDF_MAX_OFFSET);
  EXPECT_EQ(pdf.offsets.size(), 6u);
  EXPECT_EQ(pdf.bytes.substr(pdf.bytes.size() - 7), "endobj\n");
  EXPECT_EQ(pdf.bytes.find("xref"), std::string::npos);
  EXPECT_EQ(pdf.bytes.substr(head), probe.bytes.substr(head, pdf.bytes.size() - head));
  // The limit is where objects start, not where the file ends: the page tree,
  // the last object, at the last offset, and the table and trailer after it.
  std::uint64_t tree = probe.offsets[1];
  written_pdf last = write_pdf(1, PDF_MAX_OFFSET - tree);
  EXPECT_TRUE(last.ok) << last.error;
  EXPECT_EQ(last.offsets[1], PDF_MAX_OFFSET);
  EXPECT_NE(last.bytes.find("\n9999999999 00000 n \n"), std::string::npos);
  EXPECT_EQ(last.bytes.substr(last.bytes.size() - 6), "%%EOF\n");
}

// The image masks of `pdf`, inflated, in page order.
std::vector<std::string> inflated_masks(const std::string& b) {
  std::vector<std::string> masks;
  for (std::size_t at = b.find("/ImageMask true"); at != std::string::npos;
       at = b.find("/ImageMask true", at + 1)) {
    std::size_t n = std::stoull(b.substr(b.find("/Length ", at) + 8));
    std::size_t data = b.find("stream\n", at) + 7;
    std::string mask(RASTER_BYTES + 1, '\1');
    uLongf size = mask.size();
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(mask.data()), &size,
                         reinterpret_cast<const Bytef*>(b.data() + data), n),
              Z_OK);
    mask.resize(size);
    masks.push_back(mask);
  }
  return masks;
}

TEST(PdfWriter, BlankPagesShareOneStreamThatInflatesToTheirRaster) {
  std::vector<unsigned char> bits(RASTER_BYTES);
  page_raster page;
  page.bits = bits.data();
  for (compress_mode mode : {compress_mode::flate, compress_mode::flate_best}) {
    // blank, drawn, blank: the drawn page between the two does not disturb
    // the blank pages' stream.
    std::string b = write_pdf_pages(mode, {{}, {7, RASTER_BYTES / 2, RASTER_BYTES - 1}, {}});
    std::vector<std::string> masks = inflated_masks(b);
    ASSERT_EQ(masks.size(), 3u);
    std::string zeros(RASTER_BYTES, '\0');
    EXPECT_EQ(masks[0], zeros);
    EXPECT_EQ(masks[2], zeros);
    std::string drawn = zeros;
    for (std::size_t i : {std::size_t{7}, RASTER_BYTES / 2, RASTER_BYTES - 1})
      drawn[i] = '\x81';
    EXPECT_EQ(masks[1], drawn);
    // A blank page's object is the same bytes as a page compressed in full.
    std::size_t first = b.find("/ImageMask true");
    std::size_t third = b.rfind("/ImageMask true");
    std::size_t end1 = b.find("endstream", first);
    EXPECT_EQ(b.substr(first, end1 - first), b.substr(third, end1 - first));
    page_compressor c;
    c.mode = mode;
    page_stream s;
    ASSERT_TRUE(compress_page(c, page, s));
    EXPECT_TRUE(s.blank);
    EXPECT_TRUE(s.data.empty());
    compressor_free(c);
  }
}

// When a buffer cannot grow, the compressor and the writer say false (the
// caller's "out of memory") rather than throw, in every mode, for a drawn
// page and for the blank pages' stream; once memory is back they carry on
// with the same compressor.
TEST(PdfWriter, OutOfMemoryIsFalseNotAnException) {
#ifdef __EMSCRIPTEN__
  GTEST_SKIP() << "the WebAssembly build does not catch exceptions: std::bad_alloc ends it";
#endif
  std::vector<unsigned char> bits(RASTER_BYTES);
  bits[RASTER_BYTES / 2] = 0x81;
  page_raster page;
  page.bits = bits.data();
  for (compress_mode mode :
       {compress_mode::flate, compress_mode::flate_best, compress_mode::jbig2}) {
    page_compressor c;
    c.mode = mode;
    page_stream s;
    failing_new_size = 1;
    EXPECT_FALSE(compress_page(c, page, s));
    failing_new_size = SIZE_MAX;
    EXPECT_TRUE(compress_page(c, page, s));
    EXPECT_FALSE(s.data.empty());
    compressor_free(c);

    temp_output file;
    pdf_writer w;
    w.mode = mode;
    pdf_info info;
    info.producer = "test";
    pdf_begin(w, file.out, info);
    page_stream blank;
    blank.blank = true;
    failing_new_size = RASTER_BYTES / 2;
    EXPECT_FALSE(pdf_page_stream(w, blank));
    failing_new_size = SIZE_MAX;
    EXPECT_EQ(w.error, nullptr);
    EXPECT_TRUE(pdf_page_stream(w, blank));
    EXPECT_TRUE(pdf_end(w));
  }
}

// A page is cleared only where the page before it drew, and is blank when it
// draws nothing: a column taller than the sheet, past both edges, then a
// page without images, then one dot on the last row, all on one raster.
TEST(JobReader, EachPageStartsClearWhereTheLastOneDrew) {
  std::string column;
  for (int i = 0; i < 375; ++i)
    column += "FF";
  std::string job = "sttjob c " + PAGE_HEAD + "image 0 4980 30 30 1 -3000 <" + column +
                    ">\r\nendpage 1\r\n" + PAGE_HEAD + "setcp 0 0\r\nendpage 1\r\n" + PAGE_HEAD +
                    "image 59490 -81810 30 30 1 -1 <80>\r\n" + JOB_END;
  std::vector<char> buf(JOB_BUFFER_SIZE);
  std::vector<unsigned char> bits(RASTER_BYTES, 0xA5);  // not clear to begin with
  page_raster page;
  page.bits = bits.data();
  job_reader r = memory_job_reader("T.JOB", job.data(), job.size(), buf.data());
  ASSERT_EQ(read_page(r, page), read_status::page);
  EXPECT_FALSE(raster_blank(page));
  EXPECT_EQ(black(bits).size(), std::size_t{SHEET_DOTS_HIGH});
  ASSERT_EQ(read_page(r, page), read_status::page);
  EXPECT_TRUE(raster_blank(page));
  EXPECT_TRUE(black(bits).empty());
  ASSERT_EQ(read_page(r, page), read_status::page);
  std::vector<std::pair<int, int>> last = {{SHEET_DOTS_HIGH - 1, SHEET_DOTS_WIDE - 1}};
  EXPECT_EQ(black(bits), last);
  EXPECT_FALSE(raster_blank(page));
}
