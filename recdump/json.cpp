// --json: JSON Lines, an object for each record, for each file that opened
// and for each argument passed over.
//
// Strings hold each input byte as the code point of the same value, so every
// byte survives; numbers are whole, written as rec2job writes them.

#include <charconv>
#include <cstring>
#include <string_view>

#include "output/number_text.h"
#include "report.h"
#include "text.h"

namespace {

// `{"file":NAME,"offset":` for the current file, made once per file.
struct record_prefix {
  static constexpr std::size_t CAP = std::size_t{16} * 1024;
  char text[CAP];
  std::size_t len = 0;
  std::int32_t file = -1;
};
record_prefix prefix;

// The room a record's object takes beyond its prefix: the numbers, the code,
// the field and every tag.
constexpr std::size_t RECORD_ROOM = 2048;

char* put_text(char* p, std::string_view s) {
  std::memcpy(p, s.data(), s.size());
  return p + s.size();
}

template <typename T>
char* put_whole(char* p, T v) {
  return std::to_chars(p, p + 24, v).ptr;
}

// A JSON string of `n` bytes (n <= 5), in place.
char* put_short_string(char* p, const unsigned char* bytes, std::size_t n) {
  static constexpr char HEX_LOWER[] = "0123456789abcdef";
  *p++ = '"';
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char c = bytes[i];
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      *p++ = static_cast<char>(c);
    } else if (c >= 0x80) {
      *p++ = static_cast<char>(0xC0 | c >> 6);
      *p++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c == '"' || c == '\\') {
      *p++ = '\\';
      *p++ = static_cast<char>(c);
    } else {
      p = put_text(p, "\\u00");
      *p++ = HEX_LOWER[c >> 4];
      *p++ = HEX_LOWER[c & 15];
    }
  }
  *p++ = '"';
  return p;
}

// `{"file":NAME,` through a scratch stream into the prefix, when it fits.
void make_prefix(report& r, std::int32_t file) {
  prefix.file = file;
  std::string_view name = r.names[file];
  prefix.len = 0;
  if (6 * name.size() + 32 > record_prefix::CAP) return;  // written with each record
  char* p = put_text(prefix.text, "{\"file\":");
  text_stream s = memory_stream(nullptr, p, record_prefix::CAP - 8);
  put_json_string(s, name);
  p += s.len;
  p = put_text(p, ",\"offset\":");
  prefix.len = static_cast<std::size_t>(p - prefix.text);
}

void put_object_start(report& r, std::int32_t file) {
  put(*r.out, "{\"file\":");
  put_json_string(*r.out, std::string_view(r.names[file]));
}

}  // namespace

void json_record(report& r, const record_view& v) {
  if (prefix.file != r.file_index) make_prefix(r, r.file_index);
  if (prefix.len == 0) {
    put_object_start(r, r.file_index);
    put(*r.out, ",\"offset\":");
  }
  char* p = reserve(*r.out, prefix.len + RECORD_ROOM);
  p = put_text(p, std::string_view(prefix.text, prefix.len));
  p = put_whole(p, v.offset);
  p = put_text(p, ",\"code\":");
  p = put_short_string(p, v.code, 2);
  p = put_text(p, ",\"x\":");
  p = put_number(p, v.pen.x);
  p = put_text(p, ",\"y\":");
  p = put_number(p, v.pen.y);
  p = put_text(p, ",\"page\":");
  p = put_whole(p, v.page);
  if (v.kind == command::ss || v.kind == command::is) {
    p = put_text(p, ",\"field\":");
    p = put_short_string(p, v.field, FIELD_SIZE);
    p = put_text(p, ",\"value\":");
    p = put_whole(p, v.value);
  }
  if (v.kind == command::is) {
    p = put_text(p, ",\"asked\":");
    p = put_whole(p, v.asked);
    p = put_text(p, ",\"count\":");
    p = put_whole(p, v.count);
    p = put_text(p, ",\"band_x\":");
    p = put_number(p, v.band_at.x);
    p = put_text(p, ",\"band_y\":");
    p = put_number(p, v.band_at.y);
  }
  if (v.notes != 0) {
    p = put_text(p, ",\"notes\":[");
    bool first = true;
    for (int i = 0; i < NOTE_KINDS; ++i) {
      if ((v.notes & (1u << i)) == 0) continue;
      if (!first) *p++ = ',';
      *p++ = '"';
      p = put_text(p, NOTE_TAGS[i]);
      *p++ = '"';
      first = false;
    }
    *p++ = ']';
  }
  p = put_text(p, "}\n");
  advance(*r.out, p);
}

void json_end_file(report& r, const scanner& s) {
  put_object_start(r, s.file);
  char* p = reserve(*r.out, RECORD_ROOM);
  p = put_text(p, ",\"end\":");
  p = put_whole(p, r.file.bytes);
  p = put_text(p, ",\"records\":");
  p = put_whole(p, record_count(r.file));
  p = put_text(p, ",\"pages\":");
  p = put_whole(p, r.file.pages);
  p = put_text(p, ",\"bands\":");
  p = put_whole(p, r.file.bands);
  p = put_text(p, ",\"band_bytes\":");
  p = put_whole(p, r.file.band_bytes);
  p = put_text(p, "}\n");
  advance(*r.out, p);
}

void json_skipped(report& r, std::int32_t file, const char* reason) {
  put_object_start(r, file);
  put(*r.out, ",\"skipped\":");
  put_json_string(*r.out, std::string_view(reason));
  put(*r.out, "}\n");
}
