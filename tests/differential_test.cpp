// The conversion path against the plain model, on generated streams.

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/harness.h"
#include "support/model.h"
#include "support/stream_gen.h"

namespace {

std::string printable(const std::string& s) {
  std::ostringstream o;
  std::size_t shown = std::min<std::size_t>(s.size(), 400);
  for (std::size_t i = 0; i < shown; ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      o << c;
    } else {
      static const char digits[] = "0123456789ABCDEF";
      o << "\\x" << digits[c >> 4] << digits[c & 15];
    }
  }
  if (shown < s.size()) o << "... (" << s.size() << " bytes)";
  return o.str();
}

TEST(Differential, ProgramMatchesModel) {
  constexpr int runs = 2000;
  const std::uint64_t base_seed = 20261220;
  for (int run = 0; run < runs; ++run) {
    std::uint64_t seed = base_seed + static_cast<std::uint64_t>(run);
    std::mt19937_64 rng(seed);
    std::vector<std::string> files(1 + rng() % 3);
    std::vector<std::string> names;
    for (auto& f : files) {
      f = generate_stream(rng);
      std::string name = std::to_string(names.size());
      names.push_back(name.append(".DAT"));
    }
    const std::size_t chunks[] = {0, 1, 3, static_cast<std::size_t>(1 + rng() % 9000)};
    std::size_t chunk = chunks[rng() % 4];
    model_run want = model_convert(files, names);
    program_run got = program_convert(files, names, chunk);
    bool same = got.out == want.out && got.log == want.log && got.combined == want.combined;
    if (!same) {
      std::string detail;
      for (std::size_t i = 0; i < files.size(); ++i)
        detail.append("\n  file ")
            .append(std::to_string(i))
            .append(": ")
            .append(printable(files[i]));
      ADD_FAILURE() << "seed " << seed << ", chunk " << chunk << detail
                    << "\n  output: " << (got.out == want.out ? "same" : "differs")
                    << "\n  log: " << (got.log == want.log ? "same" : "differs")
                    << "\n  combined: " << (got.combined == want.combined ? "same" : "differs");
      EXPECT_EQ(got.out, want.out);
      EXPECT_EQ(got.log, want.log);
      return;
    }
  }
}

}  // namespace
