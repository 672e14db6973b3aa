// The JBIG2 coder's pages a second and bytes a page, against zlib's
// compress at levels 6 and 9 of the same raw bitmap.
//
//   rec2job_jbig2_bench [RUNS]
//
// Three A4 pages at 240 dpi (1984 x 2806 dots): blank, text-like (lines of
// glyph-sized blobs) and random bands (100 rows half black, 100 white, in
// turn). Each is coded RUNS times (21 by default); the median time is shown,
// and for the coder also the fastest run, the better guide on a machine
// shared with other work. One core; nothing here is a pass or fail.

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "render/jbig2_encoder.h"
#include "render/page_raster.h"
#include "support/bitmap_gen.h"

namespace {

struct timing {
  double median;
  double fastest;
};

template <typename F>
timing time_ms(int runs, F&& f) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    const auto t1 = std::chrono::steady_clock::now();
    ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  return {ms[ms.size() / 2], ms.front()};
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
  struct kind {
    const char* name;
    test_bitmap page;
  };
  const kind kinds[] = {
      {"blank", blank_bitmap(SHEET_DOTS_WIDE, SHEET_DOTS_HIGH)},
      {"text-like", text_like_page(SHEET_DOTS_WIDE, SHEET_DOTS_HIGH, 1)},
      {"random bands", random_bands_page(SHEET_DOTS_WIDE, SHEET_DOTS_HIGH, 2)},
  };
  std::printf("JBIG2 coder on a %d x %d page (%zu bytes raw), median of %d runs\n", SHEET_DOTS_WIDE,
              SHEET_DOTS_HIGH, RASTER_BYTES, runs);
  std::printf("%-13s %9s %8s %7s %8s %9s %9s %9s %9s %8s %8s\n", "page", "jbig2 ms", "fastest",
              "pages/s", "jbig2 B", "zlib6 ms", "zlib6 B", "zlib9 ms", "zlib9 B", "B/zlib6",
              "B/zlib9");
  std::vector<unsigned char> out;
  std::vector<unsigned char> z(compressBound(RASTER_BYTES));
  for (const kind& k : kinds) {
    const jbig2_bitmap b = {k.page.bits.data(), k.page.width, k.page.height, k.page.stride};
    const timing t = time_ms(runs, [&] {
      out.clear();
      jbig2_encode(b, out);
    });
    uLongf zsize[2] = {0, 0};
    double zms[2] = {0, 0};
    const int levels[2] = {6, 9};
    for (int i = 0; i < 2; ++i) {
      zms[i] = time_ms(std::max(1, runs / 4), [&] {
                 zsize[i] = z.size();
                 compress2(z.data(), &zsize[i], k.page.bits.data(), k.page.bits.size(), levels[i]);
               }).median;
    }
    std::printf("%-13s %9.2f %8.2f %7.0f %8zu %9.2f %9lu %9.2f %9lu %8.2f %8.2f\n", k.name,
                t.median, t.fastest, 1000.0 / t.median, out.size(), zms[0],
                static_cast<unsigned long>(zsize[0]), zms[1], static_cast<unsigned long>(zsize[1]),
                static_cast<double>(out.size()) / static_cast<double>(zsize[0]),
                static_cast<double>(out.size()) / static_cast<double>(zsize[1]));
  }
  return 0;
}
