/*
 * Computes an MD5 digest over data that arrives in pieces of any size. md5_update cuts the input
 * into 64-byte blocks, keeps an unfinished one in the state and folds each full one into the four
 * chaining words through md5_block. md5_final pads through the same path, so it comes last and
 * leaves the state spent.
 */
#include "render/md5.h"

#include <cstring>

namespace {

constexpr std::array<std::uint32_t, 64> K = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
// Four rotations a round, used in turn: step 21 is in round 1, so it takes entry 1 * 4 + 1, which
// is 9.
constexpr std::array<int, 16> SHIFT = {7, 12, 17, 22, 5, 9, 14, 20, 4, 11, 16, 23, 6, 10, 15, 21};

// `n` must stay within 1 to 31, since a shift by 32 is undefined; SHIFT holds 4 to 23.
constexpr std::uint32_t rotate_left(std::uint32_t v, int n) {
  return (v << n) | (v >> (32 - n));
}

void md5_block(std::array<std::uint32_t, 4>& h, const unsigned char* p) {
  std::array<std::uint32_t, 16> m{};
  // Words are assembled low byte first, so the result doesn't depend on the machine's byte order
  // or on the alignment of `p`.
  for (std::size_t i = 0; i < 16; ++i)
    m[i] = std::uint32_t{p[4 * i]} | std::uint32_t{p[4 * i + 1]} << 8 |
           std::uint32_t{p[4 * i + 2]} << 16 | std::uint32_t{p[4 * i + 3]} << 24;
  std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3];
  for (std::size_t i = 0; i < 64; ++i) {
    std::uint32_t f = 0;
    std::size_t g = 0;
    switch (i / 16) {
      case 0:
        f = (b & c) | (~b & d);
        g = i;
        break;
      case 1:
        f = (d & b) | (~d & c);
        g = (5 * i + 1) % 16;
        break;
      case 2:
        f = b ^ c ^ d;
        g = (3 * i + 5) % 16;
        break;
      default:
        f = c ^ (b | ~d);
        g = (7 * i) % 16;
        break;
    }
    std::uint32_t next = b + rotate_left(a + f + K[i] + m[g], SHIFT[i / 16 * 4 + i % 4]);
    a = d;
    d = c;
    c = b;
    b = next;
  }
  h[0] += a;
  h[1] += b;
  h[2] += c;
  h[3] += d;
}

}  // namespace

void md5_update(md5_state& s, const void* data, std::size_t n) {
  const auto* p = static_cast<const unsigned char*>(data);
  std::size_t used = s.length % 64;
  s.length += n;
  if (used > 0) {
    std::size_t take = n < 64 - used ? n : 64 - used;
    std::memcpy(s.block.data() + used, p, take);
    p += take;
    n -= take;
    // Still short of a full block: the bytes wait in s.block for the next call.
    if (used + take < 64) return;
    md5_block(s.h, s.block.data());
  }
  for (; n >= 64; p += 64, n -= 64)
    md5_block(s.h, p);
  if (n > 0) std::memcpy(s.block.data(), p, n);
}

std::array<unsigned char, 16> md5_final(md5_state& s) {
  // Taken before the padding goes in, because md5_update adds that to s.length too.
  std::uint64_t bits = s.length * 8;
  std::array<unsigned char, 72> tail{};
  tail[0] = 0x80;
  // Zeros run up to 56 mod 64, leaving eight bytes for the bit count. With 55 bytes pending pad is
  // 1; with 56 it is 64, spilling into another block and filling all 72 bytes of tail.
  std::size_t pad = (s.length % 64 < 56 ? 56 : 120) - s.length % 64;
  for (std::size_t i = 0; i < 8; ++i)
    tail[pad + i] = static_cast<unsigned char>(bits >> (8 * i));
  md5_update(s, tail.data(), pad + 8);
  std::array<unsigned char, 16> digest{};
  for (std::size_t i = 0; i < 16; ++i)
    digest[i] = static_cast<unsigned char>(s.h[i / 4] >> (8 * (i % 4)));
  return digest;
}
