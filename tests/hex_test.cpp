// The hexadecimal kernels against the plain loop.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "output/hex.h"
#include "output/hex_kernels.h"

// The kernel's name where GoogleTest shows a parameter.
static void PrintTo(hex_isa isa, std::ostream* os) {
  *os << hex_isa_name(isa);
}

namespace {

TEST(Hex, EveryByteValue) {
  std::vector<unsigned char> all(256);
  for (int b = 0; b < 256; ++b)
    all[b] = static_cast<unsigned char>(b);
  std::string text(512, '?');
  char* end = hex_encode(text.data(), all.data(), all.size());
  EXPECT_EQ(end, text.data() + 512);
  EXPECT_EQ(text.substr(0, 8), "00010203");
  EXPECT_EQ(text.substr(2 * 0x0A, 2), "0A");
  EXPECT_EQ(text.substr(2 * 0x81, 2), "81");
  EXPECT_EQ(text.substr(510), "FF");
  std::string plain(512, '?');
  hex_encode_plain(plain.data(), all.data(), all.size());
  EXPECT_EQ(text, plain);
}

TEST(Hex, BestKernelRunsHere) {
  EXPECT_TRUE(hex_isa_runs(hex_best_isa()));
  EXPECT_TRUE(hex_isa_runs(hex_isa::table));
}

class HexKernel : public testing::TestWithParam<hex_isa> {};

// Every length up to a few blocks of the widest kernel past its tail, from
// every source and to every destination alignment within a cache line.
TEST_P(HexKernel, AgreesWithPlainLoopForEveryLengthAndAlignment) {
  const hex_isa isa = GetParam();
  if (!hex_isa_runs(isa))
    GTEST_SKIP() << "this build or this processor has no " << hex_isa_name(isa) << " kernel";
  constexpr std::size_t max_n = 300;
  constexpr std::size_t align = 64;
  std::vector<unsigned char> src(max_n + align);
  unsigned x = 12345;
  for (auto& b : src)
    b = static_cast<unsigned char>((x = x * 1103515245u + 12345u) >> 16);
  // Guard bytes on both sides catch writes out of place.
  std::vector<char> out(align + 2 * max_n + align);
  std::vector<char> plain(2 * max_n);
  const auto guarded = [](const char* from, const char* to) {
    return std::all_of(from, to, [](char c) { return c == '#'; });
  };
  for (std::size_t s = 0; s < align; ++s) {
    // The plain text of a shorter run is a prefix of this one.
    hex_encode_plain(plain.data(), src.data() + s, max_n);
    for (std::size_t d = 0; d < align; ++d) {
      for (std::size_t n = 0; n <= max_n; ++n) {
        std::memset(out.data(), '#', out.size());
        char* start = out.data() + d;
        char* end = hex_encode_isa(isa, start, src.data() + s, n);
        ASSERT_EQ(end, start + 2 * n) << "source " << s << " destination " << d << " length " << n;
        ASSERT_TRUE(std::equal(start, end, plain.data()) && guarded(out.data(), start) &&
                    guarded(end, out.data() + out.size()))
            << "source " << s << " destination " << d << " length " << n << ": "
            << std::string(out.data(), out.size());
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, HexKernel, testing::ValuesIn(HEX_ISAS),
                         [](const testing::TestParamInfo<hex_isa>& info) {
                           std::string name;
                           for (const char* c = hex_isa_name(info.param); *c; ++c)
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           return name;
                         });

}  // namespace
