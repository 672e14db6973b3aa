// libFuzzer target: the conversion path against the plain model.
//
// The first byte chooses one stream or two (converted in one run, so that the
// record buffer and the saved pen carry over) and how the input arrives (in
// place, or in small chunks as from a pipe); the next two bytes, with two
// streams, where the data splits. Any difference from the model aborts.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/harness.h"
#include "support/model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  static const std::size_t chunks[] = {0, 1, 2, 3, 5, 8, 64, 4099};
  bool two = (data[0] & 1) != 0;
  std::size_t chunk = chunks[(data[0] >> 1) & 7];
  std::size_t split = static_cast<std::size_t>(data[1] | data[2] << 8);
  std::string rest(reinterpret_cast<const char*>(data + 3), size - 3);
  std::vector<std::string> files;
  std::vector<std::string> names;
  if (two) {
    split = rest.empty() ? 0 : split % (rest.size() + 1);
    files = {rest.substr(0, split), rest.substr(split)};
    names = {"A.DAT", "B.DAT"};
  } else {
    files = {rest};
    names = {"A.DAT"};
  }
  program_run got = program_convert(files, names, chunk);
  model_run want = model_convert(files, names);
  if (got.out != want.out || got.log != want.log || got.combined != want.combined) {
    std::fprintf(stderr, "rec2job_fuzz: the conversion differs from the model (%s%s%s)\n",
                 got.out != want.out ? "output " : "", got.log != want.log ? "log " : "",
                 got.combined != want.combined ? "combined" : "");
    std::abort();
  }
  return 0;
}
