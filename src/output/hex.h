// Bytes as hexadecimal text: two upper-case digits a byte, high half first.
//
// hex_encode is the fast kernel: AVX-512 VBMI or AVX2 where the processor has
// it and SSE2 otherwise on x86-64, NEON on AArch64, a table of digit pairs
// elsewhere (output/hex_kernels.h has each of them).
// hex_encode_plain is the obvious loop it must always agree with.
#pragma once

#include <cstddef>

inline constexpr char HEX_DIGITS[] = "0123456789ABCDEF";

// Writes 2 * n characters at `dst` and returns the end. No terminator.
char* hex_encode(char* dst, const unsigned char* src, std::size_t n);
char* hex_encode_plain(char* dst, const unsigned char* src, std::size_t n);
