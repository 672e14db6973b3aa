// Microbenchmarks of the inner kernels: hexadecimal text and numbers.

#include <benchmark/benchmark.h>

#include <vector>

#include "number_text.h"
#include "output/hex.h"
#include "output/hex_kernels.h"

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

// Each kernel on a band of the band-heavy input (1984 bytes, in L1), with
// tails of 63 and 47 bytes, and on 64 KiB (192 KiB with the text, in L2), from
// an aligned source to a destination 7 bytes past a cache line, as the text
// follows the words of an image line.
template <hex_isa isa>
void BM_HexKernel(benchmark::State& state) {
  if (!hex_isa_runs(isa)) {
    state.SkipWithError("not on this processor");
    return;
  }
  std::vector<unsigned char> src(static_cast<std::size_t>(state.range(0)));
  for (std::size_t i = 0; i < src.size(); ++i)
    src[i] = static_cast<unsigned char>(i * 131 + 7);
  std::vector<char> dst(2 * src.size() + 64);
  char* to = dst.data() + 7;
  for (auto _ : state) {
    benchmark::DoNotOptimize(hex_encode_isa(isa, to, src.data(), src.size()));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
  state.SetLabel(hex_isa_name(isa));
}
void hex_sizes(benchmark::internal::Benchmark* b) {
  for (long n : {47, 1984, 2047, 65536})
    b->Arg(n);
}
BENCHMARK(BM_HexKernel<hex_isa::table>)->Apply(hex_sizes);
BENCHMARK(BM_HexKernel<hex_isa::vector>)->Apply(hex_sizes);
BENCHMARK(BM_HexKernel<hex_isa::avx2>)->Apply(hex_sizes);
BENCHMARK(BM_HexKernel<hex_isa::avx512vbmi>)->Apply(hex_sizes);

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
