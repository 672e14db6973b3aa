// libFuzzer target: the conversion path against the plain model.
//
// The input is one run of one or two streams (support/fuzz_input.h). Any
// difference from the model aborts.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "support/fuzz_input.h"
#include "support/harness.h"
#include "support/model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_run run;
  if (!decode_fuzz_input(data, size, run)) return 0;
  program_run got = program_convert(run.files, run.names, run.chunk);
  model_run want = model_convert(run.files, run.names);
  if (got.out != want.out || got.log != want.log || got.combined != want.combined) {
    std::fprintf(stderr, "rec2job_fuzz: the conversion differs from the model (%s%s%s)\n",
                 got.out != want.out ? "output " : "", got.log != want.log ? "log " : "",
                 got.combined != want.combined ? "combined" : "");
    std::abort();
  }
  return 0;
}
