/*
 * Gathers text in the caller's buffer and hands it to a file descriptor or a string when the
 * buffer fills or is flushed. The stream only borrows the buffer and the string, so both must
 * outlive it.
 */
#include "text_stream.h"

#include <algorithm>

#include "platform.h"

text_stream fd_stream(int fd, char* buf, std::size_t cap) {
  text_stream s;
  s.buf = buf;
  s.cap = cap;
  s.fd = fd;
  return s;
}

text_stream memory_stream(std::string* memory, char* buf, std::size_t cap) {
  text_stream s;
  s.buf = buf;
  s.cap = cap;
  s.memory = memory;
  return s;
}

bool flush(text_stream& s) {
  if (s.len > 0 && s.error == 0) {
    if (s.fd >= 0) {
      s.error = write_all(s.fd, s.buf, s.len);
    } else if (s.memory != nullptr) {
      s.memory->append(s.buf, s.len);
    }
    if (s.error == 0) s.line_open = s.buf[s.len - 1] != '\n';
  }
  // Emptied even after an error, so that `put_slow` finds room again and ends; the text is dropped
  // and the error stays.
  s.len = 0;
  return s.error == 0;
}

// `cap` must be above zero, or no pass would take any text.
void put_slow(text_stream& s, std::string_view text) {
  while (!text.empty()) {
    if (s.len == s.cap) flush(s);
    std::size_t k = std::min(text.size(), s.cap - s.len);
    std::memcpy(s.buf + s.len, text.data(), k);
    s.len += k;
    text.remove_prefix(k);
  }
}

void put_text(text_stream& s, std::string_view text) {
  for (;;) {
    std::size_t lf = text.find('\n');
    if (lf == std::string_view::npos) break;
    put(s, text.substr(0, lf));
    put(s, "\r\n");
    text.remove_prefix(lf + 1);
  }
  put(s, text);
}
