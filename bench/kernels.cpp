// Microbenchmarks of the inner kernels: hexadecimal text and numbers.

#include <benchmark/benchmark.h>

#include <vector>

#include "number_text.h"
#include "output/hex.h"

namespace {

template <char* (*encode)(char*, const unsigned char*, std::size_t)>
void BM_Hex(benchmark::State& state) {
  std::vector<unsigned char> src(static_cast<std::size_t>(state.range(0)));
  for (std::size_t i = 0; i < src.size(); ++i)
    src[i] = static_cast<unsigned char>(i * 131 + 7);
  std::vector<char> dst(2 * src.size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(encode(dst.data(), src.data(), src.size()));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Hex<hex_encode>)->Arg(16)->Arg(1984)->Arg(65535);
BENCHMARK(BM_Hex<hex_encode_plain>)->Arg(1984);

void BM_PutNumber(benchmark::State& state) {
  char buf[NUMBER_TEXT_MAX];
  double v = -81840;
  for (auto _ : state) {
    benchmark::DoNotOptimize(put_number(buf, v));
    v -= 240;
  }
}
BENCHMARK(BM_PutNumber);

}  // namespace
