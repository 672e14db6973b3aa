#include "support/model.h"

#include <cstdio>
#include <cstring>

namespace {

struct model {
  // Large enough for the longest band a length field can ask for.
  unsigned char record_buffer[65536 + 8] = {};
  double pen_x = 0, pen_y = 0, saved_x = 0, saved_y = 0;
  int page = 0;
  const std::string* file = nullptr;
  size_t at = 0;
  std::string out, log, combined;

  // Like fread of n one-byte items: bytes past the end are left alone.
  size_t read(size_t n) {
    size_t got = 0;
    while (got < n && at < file->size())
      record_buffer[got++] = (unsigned char)(*file)[at++];
    return got;
  }

  void write_out(const std::string& s) {
    out += s;
    combined += s;
  }
  void write_log(const std::string& s) {
    log += s;
    combined += s;
  }

  static std::string number(double v) {
    char text[400];
    snprintf(text, sizeof text, "%.0f", v);
    if (strcmp(text, "-0") == 0) return "0";
    return text;
  }

  int numeric_field() {
    read(5);
    record_buffer[5] = 0;
    const unsigned char* p = record_buffer;
    while (*p == ' ' || *p == '\t')
      p++;
    int sign = 1;
    if (*p == '-') {
      sign = -1;
      p++;
    } else if (*p == '+') {
      p++;
    }
    int v = 0;
    while (*p >= '0' && *p <= '9')
      v = v * 10 + (*p++ - '0');
    return sign * v;
  }

  void header() { write_out("sttpage p a4 unitdef i trnsl 0 " + number(81840) + " setcp 0 0\n"); }

  void page_marker(const char* before) {
    char text[32];
    snprintf(text, sizeof text, "%s%ld", before, (long)page);
    write_log(text);
  }

  void band() {
    saved_x = pen_x;
    saved_y = pen_y;
    int length = numeric_field();
    size_t count = (unsigned)length & 0xFFFFu;
    size_t n = read(count);
    std::string hex;
    for (size_t i = 0; i < n; i++) {
      hex += "0123456789ABCDEF"[record_buffer[i] / 16];
      hex += "0123456789ABCDEF"[record_buffer[i] % 16];
    }
    write_out("image " + number(pen_x) + " " + number(pen_y) + " " + number(30) + " " + number(30) +
              " " + number((double)n) + " -8 <" + hex + ">\n");
    pen_y -= 240;
  }

  void convert(const std::string& data, const std::string& name) {
    file = &data;
    at = 0;
    write_out("sttjob c ");
    header();
    pen_x = pen_y = 0;
    write_log("Convert Start : " + name + "\n");
    page = 1;
    page_marker("[");
    while (read(3) > 0) {
      record_buffer[2] = 0;
      if (strncmp((char*)record_buffer, "DW", 2) == 0) {
      } else if (strncmp((char*)record_buffer, "LF", 2) == 0) {
        pen_y -= 240;
        pen_x = 0;
      } else if (strncmp((char*)record_buffer, "FF", 2) == 0) {
        write_out("endpage 1\n");
        header();
        pen_x = pen_y = 0;
        page = (int)((unsigned)page + 1u);
        page_marker("] [");
      } else if (strncmp((char*)record_buffer, "SS", 2) == 0) {
        pen_x += numeric_field() * 30;
      } else if (strncmp((char*)record_buffer, "IS", 2) == 0) {
        band();
      } else if (strncmp((char*)record_buffer, "IE", 2) == 0) {
        pen_x = saved_x;
        pen_y = saved_y;
      }
    }
    write_out("endpage 1 endjob\n");
    write_log("]\nConvert End   : " + name + "\n");
  }
};

std::string crlf(const std::string& s) {
  std::string r;
  for (char ch : s) {
    if (ch == '\n') r += '\r';
    r += ch;
  }
  return r;
}

}  // namespace

model_run model_convert(const std::vector<std::string>& files,
                        const std::vector<std::string>& names) {
  static model m;  // large; one run at a time
  m = model();
  for (size_t i = 0; i < files.size(); i++)
    m.convert(files[i], names[i]);
  return {crlf(m.out), crlf(m.log), crlf(m.combined)};
}
