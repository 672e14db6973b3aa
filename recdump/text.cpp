#include "text.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "number_text.h"
#include "platform.h"

namespace {

constexpr char HEX_DIGITS[] = "0123456789ABCDEF";
constexpr char HEX_LOWER[] = "0123456789abcdef";

bool shown_as_is(unsigned char c) {
  return c >= 0x20 && c < 0x7F && c != '"' && c != '\\';
}

// In a file name the system's folder separator stands as it is, a backslash
// on Windows too: there it is in no name, so it cannot be taken for an escape.
bool shown_in_name(unsigned char c) {
  return shown_as_is(c) || c == static_cast<unsigned char>(FOLDER_SEPARATOR);
}

void escape_into(line_text& l, const unsigned char* bytes, std::size_t n,
                 bool (*shown)(unsigned char)) {
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char c = bytes[i];
    if (shown(c)) {
      add_char(l, static_cast<char>(c));
    } else {
      const char escape[4] = {'\\', 'x', HEX_DIGITS[c >> 4], HEX_DIGITS[c & 15]};
      add(l, std::string_view(escape, 4));
    }
  }
}

// The spaces added since `start` no longer break the line: they become
// `held`.
void hold_spaces(line_text& l, std::size_t start, char held) {
  for (std::size_t i = start; i < l.len; ++i) {
    if (l.text[i] == ' ') {
      l.text[i] = held;
      l.held = true;
    }
  }
}

// Writes text[from, to) of the line, its held spaces as spaces.
void put_range(text_stream& s, line_text& l, std::size_t from, std::size_t to) {
  if (l.held) {
    std::replace(l.text + from, l.text + to, HELD_SPACE, ' ');
    std::replace(l.text + from, l.text + to, UNIT_SPACE, ' ');
  }
  put(s, std::string_view(l.text + from, to - from));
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

char* put_pen_text(char* p, double v) {
  if (char* end = put_short_pen(p, v)) return end;
  return put_number(p, v);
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

void add_escaped(line_text& l, const unsigned char* bytes, std::size_t n) {
  escape_into(l, bytes, n, shown_as_is);
}

void add_quoted(line_text& l, const unsigned char* bytes, std::size_t n) {
  add_char(l, '"');
  add_escaped(l, bytes, n);
  add_char(l, '"');
}

std::size_t escaped_size(std::string_view bytes) {
  std::size_t n = bytes.size();
  for (char c : bytes)
    if (!shown_in_name(static_cast<unsigned char>(c))) n += 3;
  return n;
}

void put_escaped(text_stream& s, std::string_view bytes) {
  constexpr std::size_t BLOCK = 256;
  for (std::size_t at = 0; at < bytes.size(); at += BLOCK) {
    line_text l;
    std::string_view part = bytes.substr(at, BLOCK);
    escape_into(l, reinterpret_cast<const unsigned char*>(part.data()), part.size(), shown_in_name);
    put_part(s, l);
  }
}

void add_unit(line_text& l, std::string_view text) {
  std::size_t start = l.len;
  add(l, text);
  hold_spaces(l, start, UNIT_SPACE);
}

bool add_name_unit(line_text& l, std::string_view name, std::size_t room) {
  if (escaped_size(name) + room > line_text::CAP - l.len) return false;
  std::size_t start = l.len;
  escape_into(l, reinterpret_cast<const unsigned char*>(name.data()), name.size(), shown_in_name);
  hold_spaces(l, start, HELD_SPACE);
  return true;
}

void put_part(text_stream& s, line_text& l) {
  put_range(s, l, 0, l.len);
  l.len = 0;
  l.held = false;
}

void put_line(text_stream& s, line_text& l) {
  if (l.sgr != nullptr) {
    put(s, l.sgr);
    put_part(s, l);
    put(s, SGR_RESET);
    put(s, "\n");
    return;
  }
  add_char(l, '\n');
  if (l.text[l.len - 1] != '\n') l.text[l.len - 1] = '\n';  // full: the line still ends
  put_part(s, l);
}

void put_wrapped(text_stream& s, line_text& l, std::size_t indent, std::size_t width) {
  if (l.sgr != nullptr) put(s, l.sgr);
  std::string_view text(l.text, l.len);
  std::size_t pos = 0;
  std::size_t taken = 0;  // columns before text[pos] on the line being written
  // On a narrow line the continuation lines' indentation leaves them room
  // for a word at least.
  constexpr std::size_t WORD_ROOM = 10;
  std::size_t next_indent =
      indent + WORD_ROOM <= width ? indent : width - std::min(width, WORD_ROOM);
  for (;;) {
    std::size_t room = width > taken ? width - taken : 1;
    if (text.size() - pos <= room) break;
    // The last space that leaves the line within the width, past the
    // indentation; a word longer than the room goes whole onto its line.
    std::size_t lo = pos == 0 ? std::min(next_indent, text.size()) : pos;
    std::size_t cut = text.rfind(' ', pos + room);
    if (cut == std::string_view::npos || cut <= lo) {
      // A unit longer than the room breaks between its parts.
      cut = text.rfind(UNIT_SPACE, pos + room);
      if (cut == std::string_view::npos || cut <= lo) cut = text.find(' ', pos + room);
    }
    if (cut == std::string_view::npos) break;
    put_range(s, l, pos, cut);
    if (l.sgr != nullptr) put(s, SGR_RESET);
    put(s, "\n");
    for (std::size_t i = 0; i < next_indent; ++i)
      put(s, " ");
    if (l.sgr != nullptr) put(s, l.sgr);
    pos = cut + 1;
    taken = next_indent;
  }
  put_range(s, l, pos, text.size());
  if (l.sgr != nullptr) put(s, SGR_RESET);
  put(s, "\n");
  l.len = 0;
  l.held = false;
}

void add_name(text_stream& s, line_text& l, std::string_view name, std::size_t indent,
              std::size_t width) {
  if (add_name_unit(l, name)) return;
  // Too long for a line: on a line of its own, the line so far ended.
  while (l.len > 0 && l.text[l.len - 1] == ' ')
    --l.len;
  if (l.len > 0) put_wrapped(s, l, indent, width);
  put_escaped(s, name);
  put(s, "\n");
  std::memset(l.text, ' ', std::min(indent, line_text::CAP));
  l.len = std::min(indent, line_text::CAP);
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

namespace {

// The length of the valid UTF-8 sequence at `p` (of `n` bytes), or 0.
std::size_t utf8_sequence(const unsigned char* p, std::size_t n) {
  unsigned c = p[0];
  if (c < 0x80) return 1;
  std::size_t len = 0;
  unsigned lo = 0x80, hi = 0xBF;  // the second byte's range
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    if (c == 0xE0) lo = 0xA0;  // no overlong forms
    if (c == 0xED) hi = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  if (n < len || p[1] < lo || p[1] > hi) return 0;
  for (std::size_t i = 2; i < len; ++i)
    if ((p[i] & 0xC0) != 0x80) return 0;
  return len;
}

}  // namespace

bool is_utf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t i = 0, k; i < text.size(); i += k)
    if ((k = utf8_sequence(p + i, text.size() - i)) == 0) return false;
  return true;
}

char* put_json_text_at(char* p, std::string_view text) {
  const auto* b = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t k = utf8_sequence(b + i, text.size() - i);
    if (k == 1) {
      p = put_json_bytes(p, b + i, 1);
    } else if (k == 0) {
      std::memcpy(p, "\xEF\xBF\xBD", 3);  // U+FFFD, the replacement character
      p += 3;
      k = 1;
    } else if (k == 2 && b[i] == 0xC2 && b[i + 1] < 0xA0) {
      // U+0080 to U+009F, control characters to some terminals
      std::memcpy(p, "\\u00", 4);
      p[4] = HEX_LOWER[b[i + 1] >> 4];
      p[5] = HEX_LOWER[b[i + 1] & 15];
      p += 6;
    } else {
      std::memcpy(p, b + i, k);
      p += k;
    }
    i += k;
  }
  return p;
}

void put_json_text(text_stream& s, std::string_view text) {
  constexpr std::size_t BLOCK = 1024;
  put(s, "\"");
  for (std::size_t at = 0; at < text.size();) {
    // A block ends before a sequence that it would cut.
    std::size_t k = std::min(BLOCK, text.size() - at);
    while (k < text.size() - at && k > BLOCK - 4 &&
           (static_cast<unsigned char>(text[at + k]) & 0xC0) == 0x80)
      --k;
    advance(s, put_json_text_at(reserve(s, 6 * k), text.substr(at, k)));
    at += k;
  }
  put(s, "\"");
}

char* put_hex_at(char* p, std::string_view bytes) {
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    *p++ = HEX_LOWER[b >> 4];
    *p++ = HEX_LOWER[b & 15];
  }
  return p;
}
