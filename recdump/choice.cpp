#include "choice.h"

#include <charconv>

#include "record_buffer.h"

bool chooses_all(const record_choice& c) {
  return c.start == 0 && c.stop == UINT64_MAX && c.pages.empty() && !filters(c);
}

bool filters(const record_choice& c) {
  return c.notes || c.by_code || c.at;
}

bool chosen(const record_choice& c, const record_view& v) {
  return (!c.notes || v.notes != 0) && chosen_but_for_notes(c, v);
}

bool chosen_but_for_notes(const record_choice& c, const record_view& v) {
  if (v.offset < c.start || v.offset >= c.stop) return false;
  if (!page_selected(c.pages, v.page)) return false;
  if (c.by_code) {
    unsigned code = v.code[0] | static_cast<unsigned>(v.code[1]) << 8;
    if (!c.codes[code] && !(c.unknown && v.kind == command::other)) return false;
  }
  return true;
}

bool parse_offset(std::string_view text, std::uint64_t& out) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  auto [p, error] = std::from_chars(text.data(), end, out, base);
  return error == std::errc() && p == end;
}

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One code as the listing shows it, unescaped into `code`.
bool parse_code(std::string_view s, unsigned char (&code)[2]) {
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); ++n) {
    if (n == 2) return false;
    if (s[i] == '\\') {
      if (i + 3 >= s.size() || s[i + 1] != 'x') return false;
      int hi = hex_digit(s[i + 2]);
      int lo = hex_digit(s[i + 3]);
      if (hi < 0 || lo < 0) return false;
      code[n] = static_cast<unsigned char>(hi << 4 | lo);
      i += 4;
    } else {
      code[n] = static_cast<unsigned char>(s[i]);
      i += 1;
    }
  }
  return n == 2;
}

}  // namespace

bool parse_codes(std::string_view text, record_choice& c) {
  c.by_code = true;
  while (true) {
    std::size_t comma = text.find(',');
    std::string_view item = text.substr(0, comma);
    unsigned char code[2];
    if (item == "unknown")
      c.unknown = true;
    else if (parse_code(item, code))
      c.codes.set(code[0] | static_cast<unsigned>(code[1]) << 8);
    else
      return false;
    if (comma == std::string_view::npos) return true;
    text.remove_prefix(comma + 1);
  }
}
