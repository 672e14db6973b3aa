#include "output/hex.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define REC2JOB_HEX_SSE2 1
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define REC2JOB_HEX_AVX2 1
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
#endif

#if REC2JOB_HEX_SSE2 || REC2JOB_HEX_NEON
// 16 bytes at a time with the vector kernel, the rest through the table.
char* encode_blocks(char* dst, const unsigned char* src, std::size_t n) {
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16, dst += 32)
    encode16(dst, src + i);
  return encode_tail(dst, src + i, n - i);
}
#endif

#if REC2JOB_HEX_AVX2
// 32 bytes at a time where the processor has AVX2; chosen at run time, as the
// program is built for plain x86-64.
__attribute__((target("avx2"))) char* encode_avx2(char* dst, const unsigned char* src,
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
  return encode_blocks(dst, src + i, n - i);
}

bool have_avx2() {
  static const bool yes = __builtin_cpu_supports("avx2");
  return yes;
}
#endif

}  // namespace

char* hex_encode(char* dst, const unsigned char* src, std::size_t n) {
#if REC2JOB_HEX_AVX2
  if (n >= 32 && have_avx2()) return encode_avx2(dst, src, n);
#endif
#if REC2JOB_HEX_SSE2 || REC2JOB_HEX_NEON
  return encode_blocks(dst, src, n);
#else
  return encode_tail(dst, src, n);
#endif
}
