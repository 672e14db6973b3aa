// Numbers as the job text writes them.
//
// put_number writes a double the way "%.0f" does: plain decimal digits, a
// leading minus sign when negative, no point, exponent, plus sign or padding.
// Zero is "0" whatever its sign, and a fraction is rounded to the nearest whole
// number, halves away from zero. Every finite double is written exactly, those
// beyond 2^53 included.
#pragma once

#include <cstddef>
#include <cstdint>

// The longest text put_number can write: DBL_MAX has 309 digits.
inline constexpr std::size_t NUMBER_TEXT_MAX = 320;

// Writes `v` at `dst` (room for NUMBER_TEXT_MAX bytes) and returns the end.
char* put_number(char* dst, double v);

// Writes a 32-bit signed integer in decimal (at most 11 bytes).
char* put_integer(char* dst, std::int32_t v);
