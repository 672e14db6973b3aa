// libFuzzer target: recdump's scanner against the plain model of rec2job.
//
// The input is one run of one or two streams (support/fuzz_input.h). The scanner's bands, in order,
// must have the model's image line positions and counts, and its pages the model's page markers;
// the fast path of --summary and --json must agree with the scanner; the listing, the summary and
// the JSON of the same streams must be written without fault. Any difference aborts.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/fast_records_check.h"
#include "support/fuzz_input.h"
#include "support/job_lines.h"
#include "support/model.h"
#include "support/recdump_run.h"

namespace {

[[noreturn]] void differs(const char* what) {
  std::fprintf(stderr, "recdump_fuzz: the scanner differs from the model: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_run run;
  if (!decode_fuzz_input(data, size, run)) return 0;
  static auto b = std::make_unique<recdump_buffers>();

  model_run model = model_convert(run.files, run.names);
  job_lines want = read_job_lines(model.out, model.log);
  job_lines got = scanned_job_lines(run.files, *b, run.chunk);
  if (got.bands != want.bands) differs("bands");
  if (got.pages != want.pages) differs("pages");
  std::string fast = fast_runs_differ(run.files, *b, run.chunk);
  if (!fast.empty()) {
    std::fprintf(stderr, "recdump_fuzz: the fast path differs from the scanner: %s\n",
                 fast.c_str());
    std::abort();
  }
  std::vector<std::optional<std::string>> files(run.files.begin(), run.files.end());
  for (report_mode mode : {report_mode::listing, report_mode::summary, report_mode::json})
    if (recdump_output(files, run.names, mode, *b, run.chunk).empty()) differs("no output");
  return 0;
}
