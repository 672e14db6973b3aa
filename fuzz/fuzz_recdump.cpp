// libFuzzer target: recdump's scanner against the plain model of rec2job.
//
// The input is read as by rec2job_fuzz (the first byte: one stream or two, and
// how the input arrives; the next two, with two streams, where the data
// splits). The scanner's bands, in order, must have the model's image line
// positions and counts, and its pages the model's page markers; the fast path
// of --summary and --json must agree with the scanner; the listing,
// the summary and the JSON of the same streams must be written without fault.
// Any difference aborts.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "report.h"
#include "scanner.h"
#include "support/model.h"
#include "support/plain_check.h"

namespace {

struct band {
  double x, y;
  std::size_t count;
  bool operator==(const band&) const = default;
};

struct buffers {
  unsigned char input[INPUT_BUFFER_SIZE];
  char output[OUTPUT_BUFFER_SIZE];
};

[[noreturn]] void differs(const char* what) {
  std::fprintf(stderr, "recdump_fuzz: the scanner differs from the model: %s\n", what);
  std::abort();
}

input_stream open_memory(const std::string& data, buffers& b, std::size_t chunk) {
  return memory_input(reinterpret_cast<const unsigned char*>(data.data()), data.size(), b.input,
                      chunk);
}

// The model's image lines and page markers, file by file.
void read_model(const model_run& m, std::vector<std::vector<band>>& bands,
                std::vector<std::size_t>& pages) {
  std::string_view out = m.out;
  for (std::size_t at = 0, e; (e = out.find("\r\n", at)) != std::string_view::npos; at = e + 2) {
    std::string line(out.substr(at, e - at));
    if (line.starts_with("sttjob")) bands.emplace_back();
    band b{};
    if (std::sscanf(line.c_str(), "image %lf %lf 30 30 %zu -8 <", &b.x, &b.y, &b.count) == 3)
      bands.back().push_back(b);
  }
  std::string_view log = m.log;
  for (std::size_t at = 0, e; (e = log.find("\r\n", at)) != std::string_view::npos; at = e + 2) {
    std::string_view line = log.substr(at, e - at);
    if (line.starts_with("Convert Start")) pages.push_back(0);
    if (line.starts_with("[")) {
      std::size_t n = 0;
      for (char c : line)
        n += c == '[' ? 1 : 0;
      pages.back() = n;
    }
  }
}

void write_reports(const std::vector<std::string>& files, const char* const* names, buffers& b,
                   std::size_t chunk) {
  for (report_mode mode : {report_mode::listing, report_mode::summary, report_mode::json}) {
    std::string text;
    text_stream out = memory_stream(&text, b.output, OUTPUT_BUFFER_SIZE);
    scanner s;
    report r;
    r.out = &out;
    r.mode = mode;
    r.names = names;
    report_begin_run(r);
    for (std::size_t i = 0; i < files.size(); ++i) {
      input_stream in = open_memory(files[i], b, chunk);
      dump_file(r, s, in, static_cast<std::int32_t>(i), static_cast<long long>(files[i].size()));
    }
    report_end_run(r);
    flush(out);
    if (text.empty()) differs("no output");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  static const std::size_t chunks[] = {0, 1, 2, 3, 5, 8, 64, 4099};
  static auto b = std::make_unique<buffers>();
  bool two = (data[0] & 1) != 0;
  std::size_t chunk = chunks[(data[0] >> 1) & 7];
  std::size_t split = static_cast<std::size_t>(data[1] | data[2] << 8);
  std::string rest(reinterpret_cast<const char*>(data + 3), size - 3);
  std::vector<std::string> files;
  if (two) {
    split = rest.empty() ? 0 : split % (rest.size() + 1);
    files = {rest.substr(0, split), rest.substr(split)};
  } else {
    files = {rest};
  }
  static const char* const names[] = {"A.DAT", "B.DAT"};

  std::vector<std::vector<band>> want_bands;
  std::vector<std::size_t> want_pages;
  read_model(model_convert(files, std::vector<std::string>(names, names + files.size())),
             want_bands, want_pages);

  scanner s;
  std::vector<std::vector<band>> got_bands(files.size());
  std::vector<std::size_t> got_pages(files.size(), 1);
  for (std::size_t i = 0; i < files.size(); ++i) {
    input_stream in = open_memory(files[i], *b, chunk);
    begin_file(s, static_cast<std::int32_t>(i));
    record_view v;
    while (next_record(s, in, v)) {
      if (v.kind == command::is) got_bands[i].push_back({v.band_at.x, v.band_at.y, v.count});
      if (v.kind == command::ff) ++got_pages[i];
    }
  }
  if (got_bands != want_bands) differs("bands");
  if (got_pages != want_pages) differs("pages");
  std::string fast = plain_runs_differ(files, b->input, chunk);
  if (!fast.empty()) {
    std::fprintf(stderr, "recdump_fuzz: the fast path differs from the scanner: %s\n",
                 fast.c_str());
    std::abort();
  }
  write_reports(files, names, *b, chunk);
  return 0;
}
