// Buffered output streams with CR LF line ends.
//
// The job and the log are text on a CR LF system: every line feed goes out as
// a carriage return and a line feed, whatever system rec2job runs on. The fixed
// texts of the job carry their CR LF already; text from outside (a file name)
// goes through put_text, which translates each line feed.
//
// A stream writes to a descriptor or, for tests, to a string. When standard
// output and standard error are one file, both are written through one stream
// so that their bytes interleave exactly in call order.
//
// The first failed write is kept in `error`; everything written after it is
// dropped, so that callers can check once and stop. `line_open` tells whether
// what has been written out so far ends inside a line.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

// The output buffer holds the longest image line whole (checked where image
// lines are written).
inline constexpr std::size_t OUTPUT_BUFFER_SIZE = std::size_t{256} * 1024;
inline constexpr std::size_t LOG_BUFFER_SIZE = std::size_t{16} * 1024;

struct text_stream {
  char* buf = nullptr;
  std::size_t cap = 0;
  std::size_t len = 0;
  int fd = -1;                    // destination when >= 0
  std::string* memory = nullptr;  // destination otherwise
  int error = 0;                  // system error number of the first failed write
  bool line_open = false;         // the bytes written out do not end with a line feed
};

text_stream fd_stream(int fd, char* buf, std::size_t cap);
text_stream memory_stream(std::string* memory, char* buf, std::size_t cap);

// Writes out what is buffered. Returns false once any write has failed.
bool flush(text_stream& s);

// Returns room for at least `n` bytes (n <= cap) at the end of the buffer; the
// caller writes there and hands the new end to `advance`.
inline char* reserve(text_stream& s, std::size_t n) {
  if (s.cap - s.len < n) flush(s);
  return s.buf + s.len;
}
inline void advance(text_stream& s, char* end) {
  s.len = static_cast<std::size_t>(end - s.buf);
}

// The slow path of `put`: the text does not fit what is left, so it goes out
// across flushes.
void put_slow(text_stream& s, std::string_view text);

// Fixed text, written as it stands.
inline void put(text_stream& s, std::string_view text) {
  if (s.cap - s.len >= text.size()) {
    std::memcpy(s.buf + s.len, text.data(), text.size());
    s.len += text.size();
  } else {
    put_slow(s, text);
  }
}
// Text from outside: each line feed becomes CR LF.
void put_text(text_stream& s, std::string_view text);
