// recdump --at against job2pdf's dots: streams are converted by rec2job's
// own path and drawn by job2pdf's renderer, and every black dot of every page
// must lie in a band that --at's geometry says covers it; a dot away from
// all bands is covered by none.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "dot_at.h"
#include "render/job_reader.h"
#include "render/page_raster.h"
#include "support/harness.h"
#include "support/recdump_run.h"

namespace {

// A stream of well-formed records with bands anywhere on the page: skips
// forward and back, past the right edge and off the left one, line feeds,
// band ends and page breaks.
std::string bands_anywhere(std::mt19937_64& rng) {
  auto pick = [&](std::uint64_t n) { return static_cast<int>(rng() % n); };
  std::string s;
  auto field = [&](int v) {
    std::string f = std::to_string(v);
    s += std::string(5 - f.size(), f[0] == '-' ? ' ' : '0') + f;
  };
  for (int r = 0, n = 200 + pick(200); r < n; ++r) {
    int k = pick(20);
    if (k < 8) {
      int len = pick(8) == 0 ? 0 : 1 + pick(120);
      s += "IS ";
      field(len);
      for (int i = 0; i < len; ++i)
        s += static_cast<char>(pick(3) == 0 ? 0 : rng());
    } else if (k < 13) {
      s += "SS ";
      field(pick(10) == 0 ? -pick(300) : pick(2100));
    } else if (k < 16) {
      s += "LF ";
    } else if (k < 19) {
      s += "IE ";
    } else {
      s += "FF ";
    }
  }
  return s;
}

TEST(RecdumpAt, EveryBlackDotLiesInABandThatCoversIt) {
  std::mt19937_64 rng(2024);
  for (int round = 0; round < 6; ++round) {
    std::vector<std::string> files = {bands_anywhere(rng), bands_anywhere(rng)};
    // The bands of each page of the run, as recdump reads them.
    std::vector<std::vector<record_view>> pages;
    scanner s;
    for (std::size_t i = 0; i < files.size(); ++i) {
      input_stream in = open_memory(files[i], scratch(), 0);
      begin_file(s, static_cast<std::int32_t>(i));
      record_view v;
      while (next_record(s, in, v)) {
        auto page = static_cast<std::size_t>(s.earlier_pages + v.page);
        if (pages.size() < page) pages.resize(page);
        if (v.kind == command::is) pages[page - 1].push_back(v);
      }
    }
    program_run run = program_convert(files, {"a.dat", "b.dat"});
    auto buf = std::make_unique<char[]>(JOB_BUFFER_SIZE);
    auto bits = std::make_unique<unsigned char[]>(RASTER_BYTES);
    job_reader r = memory_job_reader("a.job", run.out.data(), run.out.size(), buf.get());
    page_raster page;
    page.bits = bits.get();
    std::int64_t n = 0;
    long long black = 0;
    while (read_page(r, page) == read_status::page) {
      ++n;
      ASSERT_LE(n, static_cast<std::int64_t>(pages.size())) << r.error;
      const auto& bands = pages[static_cast<std::size_t>(n - 1)];
      auto covered = [&](int x, int y) {
        for (const record_view& v : bands)
          if (covers_dot(v, n, {n, x, y})) return true;
        return false;
      };
      for (int y = 0; y < SHEET_DOTS_HIGH; ++y) {
        for (int x = 0; x < SHEET_DOTS_WIDE; ++x) {
          if (!dot_at(page, y, x)) continue;
          ++black;
          ASSERT_TRUE(covered(x, y))
              << "round " << round << ", page " << n << ", dot " << x << "," << y;
        }
      }
      // The dot just past each band's right end and below its bottom row
      // is covered by that band no more.
      for (const record_view& v : bands) {
        band_dots d = dots_of_band(v.band_at, v.count);
        EXPECT_FALSE(covers_dot(v, n, {n, d.left + d.width, d.top}));
        EXPECT_FALSE(covers_dot(v, n, {n, d.left, d.top + BAND_ROWS}));
        EXPECT_EQ(covers_dot(v, n, {n, d.left, d.top}), d.width > 0);
        EXPECT_FALSE(covers_dot(v, n, {n + 1, d.left, d.top}));
      }
    }
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(n, static_cast<std::int64_t>(pages.size()));
    EXPECT_GT(black, 1000);
  }
}

TEST(RecdumpAt, ListsTheBandsAtADotOverTheRun) {
  // Page 3 of the run is the second file's first page: one band at the
  // origin (column 0, row 78), one a skip further right and a line lower
  // (column 10, row 86), and dots away from both.
  std::string a =
      "IS 00001\x01"
      "FF IS 00001\x01";
  std::string b = "IS 00002\x80\x80SS 00010IS 00001\x01";
  auto offsets = [&](const char* at) {
    record_choice c;
    EXPECT_TRUE(parse_dot(at, c.dot));
    c.at = true;
    std::string out =
        recdump_output({a, b}, {"a.dat", "b.dat"}, report_mode::json, scratch(), 0, 80, &c);
    std::string found;
    for (const std::string& line : lines_of(out))
      if (line.find("\"code\":\"IS\"") != std::string::npos)
        found += line.substr(0, line.find(",\"code\"")) + ";";
    return found;
  };
  EXPECT_EQ(offsets("3:0,78"), "{\"file\":\"b.dat\",\"offset\":0;");
  EXPECT_EQ(offsets("3:1,85"), "{\"file\":\"b.dat\",\"offset\":0;");
  EXPECT_EQ(offsets("3:10,86"), "{\"file\":\"b.dat\",\"offset\":18;");
  EXPECT_EQ(offsets("3:2,78"), "");
  EXPECT_EQ(offsets("3:0,86"), "");
  EXPECT_EQ(offsets("1:0,78"), "{\"file\":\"a.dat\",\"offset\":0;");
  EXPECT_EQ(offsets("2:0,78"), "{\"file\":\"a.dat\",\"offset\":12;");
  EXPECT_EQ(offsets("4:0,78"), "");
}

TEST(RecdumpAt, ReadsAPageAndADot) {
  struct {
    const char* text;
    bool ok;
    dot_query want;
  } cases[] = {
      {"1:0,0", true, {1, 0, 0}}, {"12:1983,2805", true, {12, 1983, 2805}},
      {"0:1,1", false, {}},       {"1:1", false, {}},
      {"1:-1,2", false, {}},      {"1:1,2,", false, {}},
      {":1,2", false, {}},        {"1:1,+2", false, {}},
      {"1 :1,2", false, {}},      {"1:1,2x", false, {}},
  };
  for (const auto& c : cases) {
    dot_query q;
    EXPECT_EQ(parse_dot(c.text, q), c.ok) << c.text;
    if (c.ok) {
      EXPECT_TRUE(q.page == c.want.page && q.x == c.want.x && q.y == c.want.y) << c.text;
    }
  }
}

}  // namespace
