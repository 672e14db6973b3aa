// Where input bytes become a word.
//
// The command loop reads records eight bytes at a time and then takes them
// apart with shifts, byte 0 of the input lowest. `load_le64` is that load on
// every machine: a plain load where the processor is little-endian, a load and
// a byte swap where it is big-endian. job2pdf's JBIG2 coder reads rows of dots
// with `load_be64` and writes its segment fields with `store_be32`; recdump
// writes eight characters made up in a word with `store_le64`. Nothing else
// in the programs depends on byte order.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big,
              "mixed-endian machines are not supported");

// The bytes of `v` in reverse order (std::byteswap is C++23). Compilers turn
// this into one instruction.
constexpr std::uint64_t byte_swap64(std::uint64_t v) {
  v = ((v & 0x00FF00FF00FF00FFull) << 8) | ((v >> 8) & 0x00FF00FF00FF00FFull);
  v = ((v & 0x0000FFFF0000FFFFull) << 16) | ((v >> 16) & 0x0000FFFF0000FFFFull);
  return (v << 32) | (v >> 32);
}

// The eight bytes at `p` as a number, p[0] lowest.
inline std::uint64_t load_le64(const unsigned char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = byte_swap64(v);
  return v;
}

// The eight bytes at `p` as a number, p[0] highest: a row of dots packed
// leftmost dot first reads as one word with its leftmost dot in the top bit.
inline std::uint64_t load_be64(const unsigned char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::little) v = byte_swap64(v);
  return v;
}

// Writes `v` at `p` as eight bytes, least significant first.
inline void store_le64(unsigned char* p, std::uint64_t v) {
  if constexpr (std::endian::native == std::endian::big) v = byte_swap64(v);
  std::memcpy(p, &v, sizeof v);
}

// Writes `v` at `p` as four bytes, most significant first.
inline void store_be32(unsigned char* p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}
