// The kernels behind hex_encode, one for each instruction set, so that the
// tests and the benchmarks can run each of them, not just the one this
// processor gets.
#pragma once

#include <cstddef>

// In order: each kernel runs wherever a later one does.
enum class hex_isa {
  table,       // a table of digit pairs, one load a byte: every processor
  vector,      // 16 bytes at a time: SSE2 on x86-64, NEON on AArch64, SIMD128 on WebAssembly
  avx2,        // 32 bytes at a time: x86-64 with AVX2
  avx512vbmi,  // 64 bytes at a time: x86-64 with AVX-512 VBMI
};

inline constexpr hex_isa HEX_ISAS[] = {hex_isa::table, hex_isa::vector, hex_isa::avx2,
                                       hex_isa::avx512vbmi};

const char* hex_isa_name(hex_isa isa);

// The best kernel that this build has and this processor runs, decided on the
// first call. hex_encode uses it.
hex_isa hex_best_isa();

// True when this build has the kernel for `isa` and this processor runs it.
bool hex_isa_runs(hex_isa isa);

// hex_encode with the kernel for `isa`, which must run here. The AVX2 and the
// vector kernel leave what is left after their whole blocks to the narrower
// kernels below them; the AVX-512 kernel takes its own tail.
char* hex_encode_isa(hex_isa isa, char* dst, const unsigned char* src, std::size_t n);
