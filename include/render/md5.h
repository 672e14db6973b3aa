// MD5 (RFC 1321), for the PDF's file identifier: a digest of the bytes
// written, so that the same pages give the same identifier. Not for security.
// The words are assembled from bytes with shifts, so that the digest is the
// same on every machine.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

struct md5_state {
  std::array<std::uint32_t, 4> h{0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u};
  std::array<unsigned char, 64> block{};
  std::uint64_t length = 0;  // bytes taken in
};

void md5_update(md5_state& s, const void* data, std::size_t n);
// The digest of everything taken in; `s` is spent afterwards.
std::array<unsigned char, 16> md5_final(md5_state& s);
