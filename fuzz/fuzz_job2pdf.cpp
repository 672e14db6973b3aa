// libFuzzer target: the job reader of job2pdf.
//
// The first byte chooses how the rest arrives (in place, or in small chunks
// as from a pipe), the rest is the job text. Both readings must agree page by
// page, and a reading that fails must say where: "FUZZ.JOB:LINE: what", with
// LINE a line of the input. Anything else aborts.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "render/job_reader.h"

namespace {

struct reading {
  std::vector<std::uint64_t> pages;  // a hash of each page's dots
  std::string error;
};

reading read_all(const char* data, std::size_t size, std::size_t chunk) {
  static std::vector<char> buf(JOB_BUFFER_SIZE);
  static std::vector<unsigned char> bits(RASTER_BYTES);
  reading out;
  page_raster page;
  page.bits = bits.data();
  job_reader r = memory_job_reader("FUZZ.JOB", data, size, buf.data(), chunk);
  read_status s;
  while ((s = read_page(r, page)) == read_status::page) {
    std::uint64_t h = 1469598103934665603ULL;
    for (unsigned char b : bits)
      h = (h ^ b) * 1099511628211ULL;
    out.pages.push_back(h ^ static_cast<std::uint64_t>(page.clipped_bands));
  }
  if (s == read_status::error) {
    out.error = r.error;
    if (out.error.empty()) out.error = "(no message)";
  }
  return out;
}

[[noreturn]] void fault(const char* what, const std::string& detail) {
  std::fprintf(stderr, "job2pdf_fuzz: %s: %s\n", what, detail.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static const std::size_t chunks[] = {1, 2, 3, 7, 64, 4096, 65537, 300000};
  std::size_t chunk = chunks[data[0] & 7];
  const char* text = reinterpret_cast<const char*>(data + 1);
  std::size_t n = size - 1;
  reading whole = read_all(text, n, 0);
  reading parts = read_all(text, n, chunk);
  if (whole.pages != parts.pages || whole.error != parts.error)
    fault("chunked reading differs", whole.error + " / " + parts.error);
  if (whole.error.empty()) return 0;
  std::string_view e = whole.error;
  constexpr std::string_view name = "FUZZ.JOB:";
  if (e.substr(0, name.size()) != name) fault("message without the file", whole.error);
  std::size_t at = name.size();
  long line = 0;
  while (at < e.size() && e[at] >= '0' && e[at] <= '9')
    line = line * 10 + (e[at++] - '0');
  long lines = 1;
  for (std::size_t i = 0; i < n; ++i)
    lines += text[i] == '\n' ? 1 : 0;
  if (line < 1 || line > lines || e.substr(at, 2) != ": " || e.size() == at + 2)
    fault("message without a line of the input", whole.error);
  return 0;
}
