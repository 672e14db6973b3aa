#include "number_text.h"

#include <charconv>
#include <cmath>
#include <cstring>

char* put_number(char* dst, double v) {
  // Whole numbers below 2^53 in magnitude, which is all the pen ever holds in
  // practice, go through the integer conversion.
  constexpr double exact_limit = 9007199254740992.0;  // 2^53
  if (v > -exact_limit && v < exact_limit) {
    auto i = static_cast<std::int64_t>(v);
    if (static_cast<double>(i) == v) return std::to_chars(dst, dst + NUMBER_TEXT_MAX, i).ptr;
  }
  if (std::isnan(v)) {
    std::memcpy(dst, std::signbit(v) ? "-nan" : "nan", std::signbit(v) ? 4 : 3);
    return dst + (std::signbit(v) ? 4 : 3);
  }
  double r = std::round(v);  // halves away from zero; exact for |v| >= 2^52
  if (r == 0) r = 0;         // no "-0"
  return std::to_chars(dst, dst + NUMBER_TEXT_MAX, r, std::chars_format::fixed, 0).ptr;
}

char* put_integer(char* dst, std::int32_t v) {
  return std::to_chars(dst, dst + 11, v).ptr;
}
