#include "text.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "number_text.h"

namespace {

constexpr char HEX_DIGITS[] = "0123456789ABCDEF";
constexpr char HEX_LOWER[] = "0123456789abcdef";

bool shown_as_is(unsigned char c) {
  return c >= 0x20 && c < 0x7F && c != '"' && c != '\\';
}

}  // namespace

void add(line_text& l, std::string_view s) {
  std::size_t n = std::min(s.size(), line_text::CAP - l.len);
  std::memcpy(l.text + l.len, s.data(), n);
  l.len += n;
}

void add_char(line_text& l, char c) {
  if (l.len < line_text::CAP) l.text[l.len++] = c;
}

void add_count(line_text& l, std::uint64_t v) {
  char text[24];
  add(l, std::string_view(text, static_cast<std::size_t>(
                                    std::to_chars(text, text + sizeof text, v).ptr - text)));
}

void add_signed(line_text& l, std::int64_t v) {
  char text[24];
  add(l, std::string_view(text, static_cast<std::size_t>(
                                    std::to_chars(text, text + sizeof text, v).ptr - text)));
}

void add_coordinate(line_text& l, double v) {
  char text[NUMBER_TEXT_MAX];
  add(l, std::string_view(text, static_cast<std::size_t>(put_number(text, v) - text)));
}

void pad_to(line_text& l, std::size_t col) {
  if (l.len >= col) {
    add_char(l, ' ');
    return;
  }
  std::memset(l.text + l.len, ' ', col - l.len);
  l.len = col;
}

void align_right(line_text& l, std::size_t start, std::size_t width) {
  std::size_t n = l.len - start;
  if (n >= width || start + width > line_text::CAP) return;
  std::memmove(l.text + start + width - n, l.text + start, n);
  std::memset(l.text + start, ' ', width - n);
  l.len = start + width;
}

void add_quoted(line_text& l, const unsigned char* bytes, std::size_t n) {
  add_char(l, '"');
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char c = bytes[i];
    if (shown_as_is(c)) {
      add_char(l, static_cast<char>(c));
    } else {
      const char escape[4] = {'\\', 'x', HEX_DIGITS[c >> 4], HEX_DIGITS[c & 15]};
      add(l, std::string_view(escape, 4));
    }
  }
  add_char(l, '"');
}

void put_part(text_stream& s, line_text& l) {
  put(s, std::string_view(l.text, l.len));
  l.len = 0;
}

void put_line(text_stream& s, line_text& l) {
  add_char(l, '\n');
  if (l.text[l.len - 1] != '\n') l.text[l.len - 1] = '\n';  // full: the line still ends
  put_part(s, l);
}

void put_wrapped(text_stream& s, line_text& l, std::size_t indent, std::size_t width) {
  std::string_view text(l.text, l.len);
  std::size_t pos = 0;
  std::size_t taken = 0;  // columns before text[pos] on the line being written
  for (;;) {
    std::size_t room = width > taken ? width - taken : 1;
    if (text.size() - pos <= room) break;
    // The last space that leaves the line within the width, past the
    // indentation; a word longer than the room goes whole onto its line.
    std::size_t lo = pos == 0 ? std::min(indent, text.size()) : pos;
    std::size_t cut = text.rfind(' ', pos + room);
    if (cut == std::string_view::npos || cut <= lo) cut = text.find(' ', pos + room);
    if (cut == std::string_view::npos) break;
    put(s, text.substr(pos, cut - pos));
    put(s, "\n");
    for (std::size_t i = 0; i < indent; ++i)
      put(s, " ");
    pos = cut + 1;
    taken = indent;
  }
  put(s, text.substr(pos));
  put(s, "\n");
  l.len = 0;
}

char* put_json_bytes(char* p, const unsigned char* bytes, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char c = bytes[i];
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      *p++ = static_cast<char>(c);
    } else if (c >= 0x80) {  // U+0080 to U+00FF in UTF-8
      *p++ = static_cast<char>(0xC0 | c >> 6);
      *p++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c == '"' || c == '\\') {
      *p++ = '\\';
      *p++ = static_cast<char>(c);
    } else {  // control characters and DEL
      std::memcpy(p, "\\u00", 4);
      p[4] = HEX_LOWER[c >> 4];
      p[5] = HEX_LOWER[c & 15];
      p += 6;
    }
  }
  return p;
}

void put_json_string(text_stream& s, const unsigned char* bytes, std::size_t n) {
  constexpr std::size_t BLOCK = 1024;
  put(s, "\"");
  for (std::size_t at = 0; at < n; at += BLOCK) {
    std::size_t k = std::min(BLOCK, n - at);
    advance(s, put_json_bytes(reserve(s, 6 * k), bytes + at, k));
  }
  put(s, "\"");
}
