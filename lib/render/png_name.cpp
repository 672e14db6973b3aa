#include "render/png_name.h"

#include <string>

namespace {

// Walks the pattern; calls put(text) for literal text and number(width,
// zeros) for the conversion. Returns how many conversions it found, or -1 for
// a "%" that is neither "%%" nor a "%d" with a width.
template <typename Text, typename Number>
int walk(const char* p, Text put, Number number) {
  int conversions = 0;
  while (*p != '\0') {
    if (*p != '%') {
      put(*p++);
      continue;
    }
    ++p;
    if (*p == '%') {
      put(*p++);
      continue;
    }
    bool zeros = *p == '0';
    if (zeros) ++p;
    int width = 0;
    int digits = 0;
    while (*p >= '0' && *p <= '9') {
      width = width * 10 + (*p++ - '0');
      if (++digits > 2) return -1;  // a width of at most 99
    }
    if (*p++ != 'd') return -1;
    number(width, zeros);
    ++conversions;
  }
  return conversions;
}

}  // namespace

bool valid_png_pattern(const char* pattern) {
  return walk(
             pattern, [](char) {}, [](int, bool) {}) == 1;
}

bool format_png_name(char* out, std::size_t size, const char* pattern, std::int64_t n) {
  std::string name;
  walk(
      pattern, [&](char c) { name += c; },
      [&](int width, bool zeros) {
        std::string digits = std::to_string(n);
        if (static_cast<int>(digits.size()) < width)
          name.append(static_cast<std::size_t>(width) - digits.size(), zeros ? '0' : ' ');
        name += digits;
      });
  if (name.size() >= size) return false;
  name.copy(out, name.size());
  out[name.size()] = '\0';
  return true;
}
