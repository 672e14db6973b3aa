#include "output/hex.h"

#include "output/hex_kernels.h"

#include <cstdint>
#include <cstring>

#if defined(__wasm_simd128__)
// WebAssembly's own SIMD128: its byte swizzle is the table lookup, as NEON's
// is. SSE2's intrinsics, which emscripten also takes, need a compare and two
// masks more (bench/README.md has both kernels' speed).
#include <wasm_simd128.h>
#define REC2JOB_HEX_WASM 1
#elif defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define REC2JOB_HEX_SSE2 1
// The wider kernels are built with the target attribute and chosen at run
// time, as the program is built for plain x86-64.
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define REC2JOB_HEX_AVX2 1
#define REC2JOB_HEX_AVX512VBMI 1
#endif
#elif defined(__aarch64__)
// The table lookup (vqtbl1q_u8) is AArch64's: 32-bit ARM NEON has no 16-byte
// table and takes the table of digit pairs.
#include <arm_neon.h>
#define REC2JOB_HEX_NEON 1
#endif

char* hex_encode_plain(char* dst, const unsigned char* src, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    *dst++ = HEX_DIGITS[src[i] >> 4];
    *dst++ = HEX_DIGITS[src[i] & 15];
  }
  return dst;
}

namespace {

// Two digits for every byte value, so the scalar tail takes one load a byte.
struct pair_table {
  char text[512];
  constexpr pair_table() : text() {
    for (std::size_t b = 0; b < 256; ++b) {
      text[2 * b] = HEX_DIGITS[b >> 4];
      text[2 * b + 1] = HEX_DIGITS[b & 15];
    }
  }
};
constexpr pair_table HEX_PAIRS;

char* encode_tail(char* dst, const unsigned char* src, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    std::memcpy(dst, HEX_PAIRS.text + std::size_t{2} * src[i], 2);
    dst += 2;
  }
  return dst;
}

#if REC2JOB_HEX_SSE2
// A nibble v becomes '0' + v, plus 7 more when v > 9 ('A' - '0' - 10 == 7).
inline __m128i nibble_digits(__m128i v) {
  const __m128i nine = _mm_set1_epi8(9);
  const __m128i seven = _mm_set1_epi8(7);
  const __m128i zero = _mm_set1_epi8('0');
  __m128i letters = _mm_and_si128(_mm_cmpgt_epi8(v, nine), seven);
  return _mm_add_epi8(_mm_add_epi8(v, zero), letters);
}

inline void encode16(char* dst, const unsigned char* src) {
  const __m128i low_mask = _mm_set1_epi8(0x0F);
  __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
  __m128i hi = nibble_digits(_mm_and_si128(_mm_srli_epi16(bytes, 4), low_mask));
  __m128i lo = nibble_digits(_mm_and_si128(bytes, low_mask));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_unpacklo_epi8(hi, lo));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 16), _mm_unpackhi_epi8(hi, lo));
}
#elif REC2JOB_HEX_NEON
inline void encode16(char* dst, const unsigned char* src) {
  const uint8x16_t digits = vld1q_u8(reinterpret_cast<const uint8_t*>(HEX_DIGITS));
  uint8x16_t bytes = vld1q_u8(src);
  uint8x16x2_t out;
  out.val[0] = vqtbl1q_u8(digits, vshrq_n_u8(bytes, 4));
  out.val[1] = vqtbl1q_u8(digits, vandq_u8(bytes, vdupq_n_u8(0x0F)));
  vst2q_u8(reinterpret_cast<uint8_t*>(dst), out);
}
#elif REC2JOB_HEX_WASM
inline void encode16(char* dst, const unsigned char* src) {
  const v128_t digits = wasm_v128_load(HEX_DIGITS);
  v128_t bytes = wasm_v128_load(src);
  v128_t hi = wasm_i8x16_swizzle(digits, wasm_u8x16_shr(bytes, 4));
  v128_t lo = wasm_i8x16_swizzle(digits, wasm_v128_and(bytes, wasm_i8x16_splat(0x0F)));
  wasm_v128_store(
      dst, wasm_i8x16_shuffle(hi, lo, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23));
  wasm_v128_store(dst + 16, wasm_i8x16_shuffle(hi, lo, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29,
                                               14, 30, 15, 31));
}
#endif

#if REC2JOB_HEX_SSE2 || REC2JOB_HEX_NEON || REC2JOB_HEX_WASM
// 16 bytes at a time with the vector kernel, the rest through the table.
char* encode_blocks(char* dst, const unsigned char* src, std::size_t n) {
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16, dst += 32)
    encode16(dst, src + i);
  return encode_tail(dst, src + i, n - i);
}
#endif

#if REC2JOB_HEX_AVX2
// 32 bytes at a time, whole blocks only; returns the count of bytes done. The
// caller takes the rest with the SSE2 kernel after this has returned, so that
// the vzeroupper the compiler puts before the return runs before any SSE2
// instruction (a tail call to the SSE2 kernel from here would skip it, and SSE2
// code after dirty upper halves of the YMM registers runs slowly on Intel).
__attribute__((target("avx2"))) std::size_t encode_avx2(char* dst, const unsigned char* src,
                                                        std::size_t n) {
  const __m256i digits =
      _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(HEX_DIGITS)));
  const __m256i low_mask = _mm256_set1_epi8(0x0F);
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32, dst += 64) {
    __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
    __m256i hi =
        _mm256_shuffle_epi8(digits, _mm256_and_si256(_mm256_srli_epi16(bytes, 4), low_mask));
    __m256i lo = _mm256_shuffle_epi8(digits, _mm256_and_si256(bytes, low_mask));
    // Interleaving works within each 16-byte lane; the permutes put the lanes
    // back in order.
    __m256i first = _mm256_unpacklo_epi8(hi, lo);
    __m256i second = _mm256_unpackhi_epi8(hi, lo);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst),
                        _mm256_permute2x128_si256(first, second, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 32),
                        _mm256_permute2x128_si256(first, second, 0x31));
  }
  return i;
}
#endif

#if REC2JOB_HEX_AVX512VBMI
#define REC2JOB_AVX512VBMI __attribute__((target("avx512f,avx512bw,avx512vbmi")))

// vpermb. (The zero-masking form with every lane set is the plain instruction;
// GCC 12's plain form warns of an uninitialized operand in its own header.)
REC2JOB_AVX512VBMI inline __m512i permute_bytes(__m512i index, __m512i table) {
  return _mm512_maskz_permutexvar_epi8(~__mmask64{0}, index, table);
}

struct digit_table {
  char text[64];
  constexpr digit_table() : text() {
    for (std::size_t i = 0; i < 64; ++i)
      text[i] = HEX_DIGITS[i % 16];
  }
};
constexpr digit_table HEX_DIGITS_4;

// vpermb picks a byte of a 64-byte table by the low six bits of each index:
// with the 16 digits four times over, a byte picks the digit of its low half
// as it is, and a byte shifted right by four that of its high half, no mask
// (one instruction a lookup, where vpshufb needs an and as well).
REC2JOB_AVX512VBMI inline __m512i digits_vpermb(__m512i table, __m512i index) {
  return permute_bytes(index, table);
}

// Source bytes in the order that the unpacks, which work within each 16-byte
// lane, need: lane k takes bytes 8k to 8k + 7 in its low half and 32 + 8k to
// 32 + 8k + 7 in its high half, so that unpacking the low halves gives the
// digits of bytes 0 to 31 in order and the high halves those of 32 to 63.
// One vpermb before the lookup in place of a fix-up after it: the fastest of
// the forms tried (bench/README.md; hot: measure with rec2job_kernels before
// changing).
constexpr unsigned char UNPACK_ORDER[64] = {
    0,  1,  2,  3,  4,  5,  6,  7,  32, 33, 34, 35, 36, 37, 38, 39,  //
    8,  9,  10, 11, 12, 13, 14, 15, 40, 41, 42, 43, 44, 45, 46, 47,  //
    16, 17, 18, 19, 20, 21, 22, 23, 48, 49, 50, 51, 52, 53, 54, 55,  //
    24, 25, 26, 27, 28, 29, 30, 31, 56, 57, 58, 59, 60, 61, 62, 63};

REC2JOB_AVX512VBMI inline __m512i spread_for_unpack(__m512i bytes) {
  return permute_bytes(_mm512_loadu_si512(UNPACK_ORDER), bytes);
}

// The 128 digits of 64 bytes, in two halves of 64.
struct digits128 {
  __m512i first;
  __m512i second;
};

REC2JOB_AVX512VBMI inline digits128 encode64(__m512i table, __m512i bytes) {
  __m512i spread = spread_for_unpack(bytes);
  __m512i hi = digits_vpermb(table, _mm512_srli_epi16(spread, 4));
  __m512i lo = digits_vpermb(table, spread);
  return {_mm512_unpacklo_epi8(hi, lo), _mm512_unpackhi_epi8(hi, lo)};
}

// A mask of the first k lanes, 0 <= k <= 64.
constexpr __mmask64 first_lanes(std::size_t k) {
  return k == 0 ? 0 : ~__mmask64{0} >> (64 - k);
}

// 64 bytes at a time, and the last 1 to 63 with masked loads and stores, which
// touch nothing past the end (the narrower kernels on such a tail of 47 bytes,
// 19 ns; masked, 11; no worse on other lengths). Returns the end.
REC2JOB_AVX512VBMI char* encode_avx512vbmi(char* dst, const unsigned char* src, std::size_t n) {
  const __m512i table = _mm512_loadu_si512(HEX_DIGITS_4.text);
  std::size_t i = 0;
  for (; i + 64 <= n; i += 64, dst += 128) {
    digits128 d = encode64(table, _mm512_loadu_si512(src + i));
    _mm512_storeu_si512(dst, d.first);
    _mm512_storeu_si512(dst + 64, d.second);
  }
  if (i == n) return dst;
  const std::size_t rest = n - i;
  digits128 d = encode64(table, _mm512_maskz_loadu_epi8(first_lanes(rest), src + i));
  _mm512_mask_storeu_epi8(dst, first_lanes(rest < 32 ? 2 * rest : 64), d.first);
  _mm512_mask_storeu_epi8(dst + 64, first_lanes(rest > 32 ? 2 * rest - 64 : 0), d.second);
  return dst + 2 * rest;
}
#endif

#if REC2JOB_HEX_AVX2
// Moves past the `done` bytes that the AVX2 kernel has encoded.
void skip(std::size_t done, char*& dst, const unsigned char*& src, std::size_t& n) {
  dst += 2 * done;
  src += done;
  n -= done;
}
#endif

}  // namespace

const char* hex_isa_name(hex_isa isa) {
  switch (isa) {
    case hex_isa::table:
      return "table";
    case hex_isa::vector:
      return "vector";
    case hex_isa::avx2:
      return "AVX2";
    case hex_isa::avx512vbmi:
      return "AVX-512 VBMI";
  }
  return "?";
}

// The one place that asks the processor what it has.
hex_isa hex_best_isa() {
  static const hex_isa best = [] {
#if REC2JOB_HEX_AVX512VBMI
    if (__builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx2"))
      return hex_isa::avx512vbmi;
#endif
#if REC2JOB_HEX_AVX2
    if (__builtin_cpu_supports("avx2")) return hex_isa::avx2;
#endif
#if REC2JOB_HEX_SSE2 || REC2JOB_HEX_NEON || REC2JOB_HEX_WASM
    return hex_isa::vector;
#else
    return hex_isa::table;
#endif
  }();
  return best;
}

bool hex_isa_runs(hex_isa isa) {
  return isa <= hex_best_isa();
}

char* hex_encode_isa(hex_isa isa, char* dst, const unsigned char* src, std::size_t n) {
  switch (isa) {
    case hex_isa::avx512vbmi:
#if REC2JOB_HEX_AVX512VBMI
      return encode_avx512vbmi(dst, src, n);
#else
      [[fallthrough]];
#endif
    case hex_isa::avx2:
#if REC2JOB_HEX_AVX2
      skip(encode_avx2(dst, src, n), dst, src, n);
#endif
      [[fallthrough]];
    case hex_isa::vector:
#if REC2JOB_HEX_SSE2 || REC2JOB_HEX_NEON || REC2JOB_HEX_WASM
      return encode_blocks(dst, src, n);
#else
      [[fallthrough]];
#endif
    case hex_isa::table:
      break;
  }
  return encode_tail(dst, src, n);
}

char* hex_encode(char* dst, const unsigned char* src, std::size_t n) {
  return hex_encode_isa(hex_best_isa(), dst, src, n);
}
