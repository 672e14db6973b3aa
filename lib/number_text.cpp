#include "number_text.h"

#include <cmath>
#include <cstring>

#include "toolchain.h"

#if REC2JOB_HAVE_FLOAT_TO_CHARS
#include <charconv>
#else
#include <cstdio>
#endif

namespace {

// "00" to "99", for writing two digits at a time.
struct digit_pairs {
  char text[200];
  constexpr digit_pairs() : text() {
    for (std::size_t i = 0; i < 100; ++i) {
      text[2 * i] = static_cast<char>('0' + i / 10);
      text[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
  }
};
constexpr digit_pairs DECIMAL_PAIRS;

int digit_count(std::uint64_t u) {
  int n = 1;
  for (; u >= 10000; u /= 10000)
    n += 4;
  if (u >= 1000) return n + 3;
  if (u >= 100) return n + 2;
  return u >= 10 ? n + 1 : n;
}

// Writes the digits straight into place, two at a time from the right.
char* put_unsigned(char* dst, std::uint64_t u) {
  char* end = dst + digit_count(u);
  char* p = end;
  while (u >= 100) {
    p -= 2;
    std::memcpy(p, DECIMAL_PAIRS.text + 2 * (u % 100), 2);
    u /= 100;
  }
  if (u >= 10) {
    std::memcpy(p - 2, DECIMAL_PAIRS.text + 2 * u, 2);
  } else {
    p[-1] = static_cast<char>('0' + u);
  }
  return end;
}

char* put_signed(char* dst, std::int64_t v) {
  if (v < 0) *dst++ = '-';
  // The magnitude in unsigned arithmetic: no overflow for the most negative.
  std::uint64_t u = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  return put_unsigned(dst, u);
}

}  // namespace

char* put_number(char* dst, double v) {
  // Whole numbers below 2^53 in magnitude, which is all the pen ever holds in
  // practice, go through the integer conversion.
  constexpr double exact_limit = 9007199254740992.0;  // 2^53
  if (v > -exact_limit && v < exact_limit) {
    auto i = static_cast<std::int64_t>(v);
    if (static_cast<double>(i) == v) return put_signed(dst, i);
  }
  if (std::isnan(v)) {
    std::memcpy(dst, std::signbit(v) ? "-nan" : "nan", std::signbit(v) ? 4 : 3);
    return dst + (std::signbit(v) ? 4 : 3);
  }
  double r = std::round(v);  // halves away from zero; exact for |v| >= 2^52
  if (r == 0) r = 0;         // no "-0"
#if REC2JOB_HAVE_FLOAT_TO_CHARS
  return std::to_chars(dst, dst + NUMBER_TEXT_MAX, r, std::chars_format::fixed, 0).ptr;
#else
  // r is whole, so "%.0f" writes its exact digits, as to_chars does.
  return dst + std::snprintf(dst, NUMBER_TEXT_MAX, "%.0f", r);
#endif
}

char* put_integer(char* dst, std::int32_t v) {
  return put_signed(dst, v);
}
