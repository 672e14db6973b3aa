#include "message.h"

#include <algorithm>
#include <cstring>

#include "platform.h"

std::size_t plain_run(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) return i;
    if (c == 0xC2 && i + 1 < text.size() &&
        (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80)
      return i;
  }
  return text.size();
}

void say(std::string_view program, std::initializer_list<std::string_view> parts,
         std::string_view line_end, bool end_open_line) {
  // Messages are short; one longer than the buffer (a long file name) goes
  // out in more than one write.
  char line[2048];
  std::size_t n = 0;
  auto add = [&](std::string_view part) {
    while (!part.empty()) {
      if (n == sizeof line) {
        write_all(2, line, n);
        n = 0;
      }
      std::size_t k = std::min(part.size(), sizeof line - n);
      std::memcpy(line + n, part.data(), k);
      n += k;
      part.remove_prefix(k);
    }
  };
  if (end_open_line) add(line_end);
  add(program);
  add(": ");
  for (std::string_view part : parts)
    put_shown(part, add);
  add(line_end);
  write_all(2, line, n);
}
