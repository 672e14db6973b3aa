#include "job_reader.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform.h"

namespace {

bool is_separator(char c) {
  return c == ' ' || c == '\n' || c == '\r';
}

// A word as a message shows it: at most 24 bytes, other than printable ASCII
// as '?'.
std::string shown(std::string_view w) {
  std::string s = "\"";
  for (std::size_t i = 0; i < w.size() && i < 24; ++i)
    s += (w[i] > ' ' && w[i] < 127) ? w[i] : '?';
  if (w.size() > 24) s += "...";
  return s + "\"";
}

read_status fail_at(job_reader& r, long line, const std::string& what) {
  r.error = std::string(r.name) + ":" + std::to_string(line) + ": " + what;
  return read_status::error;
}

read_status fail(job_reader& r, const std::string& what) {
  return fail_at(r, r.word_line, what);
}

// Moves the unread bytes to the front of the buffer and reads more after
// them. Returns the number of bytes added.
std::size_t refill(job_reader& r) {
  if (r.pos > 0) {
    std::memmove(r.buf, r.buf + r.pos, r.end - r.pos);
    r.end -= r.pos;
    r.pos = 0;
  }
  if (r.at_end || r.end == JOB_BUFFER_SIZE) return 0;
  std::size_t room = JOB_BUFFER_SIZE - r.end;
  std::size_t n = 0;
  if (r.fd >= 0) {
    long got = read_some(r.fd, r.buf + r.end, room);
    if (got < 0) {
      r.error = std::string(r.name) + ": cannot read: " + std::strerror(errno);
      r.at_end = true;
      return 0;
    }
    n = static_cast<std::size_t>(got);
  } else {
    n = std::min(room, r.src_left);
    if (r.chunk > 0) n = std::min(n, r.chunk);
    std::memcpy(r.buf + r.end, r.src, n);
    r.src += n;
    r.src_left -= n;
  }
  if (n == 0) r.at_end = true;
  r.end += n;
  return n;
}

// The next word, or false at the end of the input or on an error (r.error
// set). The view stays valid until the next call.
bool next_word(job_reader& r, std::string_view& word) {
  for (;;) {
    if (r.pos == r.end) {
      if (refill(r) == 0) return false;
      continue;
    }
    char c = r.buf[r.pos];
    if (c == ' ') {
      ++r.pos;
    } else if (c == '\n') {
      ++r.pos;
      ++r.line;
    } else if (c == '\r') {
      if (r.pos + 1 == r.end) refill(r);
      if (!r.error.empty()) return false;
      if (r.pos + 1 == r.end || r.buf[r.pos + 1] != '\n') {
        fail_at(r, r.line, "a carriage return not followed by a line feed");
        return false;
      }
      r.pos += 2;
      ++r.line;
    } else {
      break;
    }
  }
  r.word_line = r.line;
  std::size_t i = r.pos;
  for (;;) {
    while (i < r.end && !is_separator(r.buf[i]))
      ++i;
    if (i < r.end || r.at_end) break;
    std::size_t done = i - r.pos;
    if (done == MAX_WORD) {
      fail(r, "a word longer than " + std::to_string(MAX_WORD) + " bytes");
      return false;
    }
    std::size_t added = refill(r);
    if (!r.error.empty()) return false;
    i = r.pos + done;
    if (added == 0 && r.at_end) break;
  }
  word = std::string_view(r.buf + r.pos, i - r.pos);
  r.pos = i;
  return true;
}

// Reads the operand of `command`: false (r.error set) when there is none.
bool operand(job_reader& r, std::string_view command, std::string_view& w) {
  if (next_word(r, w)) return true;
  if (r.error.empty()) fail(r, std::string(command) + ": missing operand at the end of the input");
  return false;
}

bool keyword_operand(job_reader& r, std::string_view command, std::string_view want,
                     const char* what) {
  std::string_view w;
  if (!operand(r, command, w)) return false;
  if (w == want) return true;
  fail(r, std::string(command) + ": " + shown(w) + " where " + what);
  return false;
}

// Whole numbers as rec2job writes them: an optional minus sign and at most 15
// digits, so that sums of two stay far inside 64 bits.
bool number_operand(job_reader& r, std::string_view command, std::int64_t& v) {
  std::string_view w;
  if (!operand(r, command, w)) return false;
  std::size_t i = (!w.empty() && w[0] == '-') ? 1 : 0;
  bool ok = w.size() > i && w.size() - i <= 15;
  std::int64_t n = 0;
  for (std::size_t k = i; ok && k < w.size(); ++k) {
    if (w[k] < '0' || w[k] > '9') ok = false;
    n = n * 10 + (w[k] - '0');
  }
  if (!ok) {
    fail(r, std::string(command) + ": " + shown(w) + " is not a whole number" +
                (w.size() - i > 15 ? " of at most 15 digits" : ""));
    return false;
  }
  v = i == 1 ? -n : n;
  return true;
}

constexpr std::array<signed char, 256> hex_values() {
  std::array<signed char, 256> t{};
  for (auto& v : t)
    v = -1;
  for (int c = 0; c < 10; ++c)
    t['0' + c] = static_cast<signed char>(c);
  for (int c = 0; c < 6; ++c) {
    t['A' + c] = static_cast<signed char>(10 + c);
    t['a' + c] = static_cast<signed char>(10 + c);
  }
  return t;
}
constexpr std::array<signed char, 256> HEX_VALUES = hex_values();

unsigned hex_byte(const char* p) {
  return static_cast<unsigned>(HEX_VALUES[static_cast<unsigned char>(p[0])] << 4 |
                               HEX_VALUES[static_cast<unsigned char>(p[1])]);
}

// The 8 x 8 bit transpose: byte k of `x` (from the most significant) holds
// column k of a band, top dot first; the result's byte k holds dot row k,
// leftmost column first.
std::uint64_t transpose8(std::uint64_t x) {
  std::uint64_t t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAULL;
  x ^= t ^ (t << 7);
  t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCULL;
  x ^= t ^ (t << 14);
  t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ULL;
  x ^= t ^ (t << 28);
  return x;
}

// ORs dot row bits `b` (leftmost in the most significant bit) into `row` at
// dot column `col`, which leaves room for all eight.
void put_eight(unsigned char* row, std::int64_t col, unsigned b) {
  auto at = static_cast<std::size_t>(col / 8);
  auto shift = static_cast<unsigned>(col % 8);
  row[at] = static_cast<unsigned char>(row[at] | (b >> shift));
  if (shift != 0) row[at + 1] = static_cast<unsigned char>(row[at + 1] | (b << (8 - shift)));
}

// A band of at most eight dot rows, all on the sheet, one byte a column:
// columns [c_lo, c_hi) of it, all on the sheet too, eight at a time.
void draw_band(page_raster& page, std::int64_t row0, std::int64_t col0, std::int64_t c_lo,
               std::int64_t c_hi, std::int64_t rows, const char* hex) {
  unsigned keep = (0xFF00u >> rows) & 0xFF;
  unsigned char* top = page.bits + static_cast<std::size_t>(row0) * RASTER_STRIDE;
  std::int64_t c = c_lo;
  for (; c + 8 <= c_hi; c += 8) {
    std::uint64_t x = 0;
    for (int k = 0; k < 8; ++k)
      x = x << 8 | (hex_byte(hex + 2 * (c + k)) & keep);
    if (x == 0) continue;
    x = transpose8(x);
    for (int k = 0; k < rows; ++k)
      put_eight(top + static_cast<std::size_t>(k) * RASTER_STRIDE, col0 + c,
                static_cast<unsigned>(x >> (56 - 8 * k)) & 0xFF);
  }
  for (; c < c_hi; ++c) {
    unsigned v = hex_byte(hex + 2 * c) & keep;
    auto col = static_cast<std::size_t>(col0 + c);
    auto bit = static_cast<unsigned char>(0x80u >> (col % 8));
    for (int k = 0; v != 0; ++k, v = (v << 1) & 0xFF)
      if ((v & 0x80) != 0) top[static_cast<std::size_t>(k) * RASTER_STRIDE + col / 8] |= bit;
  }
}

// Draws W columns of `rows` dots, `per_column` bytes each, from the digit
// pairs at `hex`, with the image's top-left dot at (row0, col0). Returns true
// when a black dot fell off the sheet.
bool draw_image(page_raster& page, std::int64_t row0, std::int64_t col0, std::int64_t width,
                std::int64_t rows, std::int64_t per_column, const char* hex) {
  if (per_column == 1 && row0 >= 0 && row0 + rows <= SHEET_DOTS_HIGH) {
    // The common band: only its ends may lie off the sheet.
    std::int64_t c_lo = std::clamp<std::int64_t>(-col0, 0, width);
    std::int64_t c_hi = std::clamp<std::int64_t>(SHEET_DOTS_WIDE - col0, c_lo, width);
    unsigned keep = (0xFF00u >> rows) & 0xFF;
    bool clipped = false;
    for (std::int64_t c = 0; c < c_lo && !clipped; ++c)
      clipped = (hex_byte(hex + 2 * c) & keep) != 0;
    for (std::int64_t c = c_hi; c < width && !clipped; ++c)
      clipped = (hex_byte(hex + 2 * c) & keep) != 0;
    draw_band(page, row0, col0, c_lo, c_hi, rows, hex);
    return clipped;
  }
  bool clipped = false;
  for (std::int64_t c = 0; c < width; ++c) {
    std::int64_t col = col0 + c;
    bool col_on = col >= 0 && col < SHEET_DOTS_WIDE;
    for (std::int64_t m = 0; m < per_column; ++m) {
      unsigned v = hex_byte(hex + 2 * (c * per_column + m));
      for (int k = 0; k < 8 && v != 0; ++k, v = (v << 1) & 0xFF) {
        std::int64_t rr = 8 * m + k;
        if (rr >= rows) break;
        if ((v & 0x80) == 0) continue;
        std::int64_t row = row0 + rr;
        if (col_on && row >= 0 && row < SHEET_DOTS_HIGH) {
          page.bits[static_cast<std::size_t>(row) * RASTER_STRIDE +
                    static_cast<std::size_t>(col) / 8] |=
              static_cast<unsigned char>(0x80u >> (col % 8));
        } else {
          clipped = true;
        }
      }
    }
  }
  return clipped;
}

bool read_image(job_reader& r, page_raster& page) {
  std::int64_t x = 0, y = 0, dx = 0, dy = 0, w = 0, h = 0;
  if (!number_operand(r, "image", x) || !number_operand(r, "image", y) ||
      !number_operand(r, "image", dx) || !number_operand(r, "image", dy) ||
      !number_operand(r, "image", w) || !number_operand(r, "image", h))
    return false;
  long line = r.word_line;
  std::string_view hex;
  if (!operand(r, "image", hex)) return false;
  // Every check below names the image's line, where its operands are.
  r.word_line = line;
  if (!r.unit_defined) return fail(r, "image before unitdef i"), false;
  if (dx != DOT_PITCH || dy != DOT_PITCH)
    return fail(r, "image: dots of " + std::to_string(dx) + " x " + std::to_string(dy) +
                       " units; only 30 x 30 is read"),
           false;
  if (w < 0) return fail(r, "image: negative width " + std::to_string(w)), false;
  if (h >= 0)
    return fail(r, "image: height " + std::to_string(h) +
                       "; only rows running down (negative) are read"),
           false;
  std::int64_t rows = -h;
  std::int64_t per_column = (rows + 7) / 8;
  constexpr std::int64_t max_bytes = (MAX_WORD - 2) / 2;
  if (w > max_bytes / per_column)
    return fail(r, "image: " + std::to_string(w) + " x " + std::to_string(rows) +
                       " dots, more than one image may hold"),
           false;
  std::int64_t digits = 2 * w * per_column;
  if (hex.size() < 2 || hex.front() != '<' || hex.back() != '>')
    return fail(r, "image: " + shown(hex) + " where hexadecimal text in angle brackets belongs"),
           false;
  if (static_cast<std::int64_t>(hex.size()) - 2 != digits)
    return fail(r, "image: " + std::to_string(hex.size() - 2) + " hexadecimal digits where " +
                       std::to_string(w) + " x " + std::to_string(rows) + " dots take " +
                       std::to_string(digits)),
           false;
  for (std::size_t i = 1; i + 1 < hex.size(); ++i)
    if (HEX_VALUES[static_cast<unsigned char>(hex[i])] < 0)
      return fail(r, "image: " + shown(hex.substr(i, 1)) + " is not a hexadecimal digit"), false;
  std::int64_t gx = r.origin_x + x;
  std::int64_t gy = r.origin_y + y;
  if (gx % DOT_PITCH != 0 || gy % DOT_PITCH != 0)
    return fail(r, "image at " + std::to_string(x) + " " + std::to_string(y) +
                       " lies off the 30-unit dot grid"),
           false;
  if (draw_image(page, (SHEET_HEIGHT_UNITS - gy) / DOT_PITCH, gx / DOT_PITCH, w, rows, per_column,
                 hex.data() + 1))
    ++page.clipped_bands;
  return true;
}

}  // namespace

job_reader fd_job_reader(std::string_view name, int fd, char* buf) {
  job_reader r;
  r.name = name;
  r.fd = fd;
  r.buf = buf;
  return r;
}

job_reader memory_job_reader(std::string_view name, const char* data, std::size_t size, char* buf,
                             std::size_t chunk) {
  job_reader r;
  r.name = name;
  r.src = data;
  r.src_left = size;
  r.chunk = chunk;
  r.buf = buf;
  return r;
}

read_status read_page(job_reader& r, page_raster& page) {
  if (!r.error.empty()) return read_status::error;
  std::string_view w;
  for (;;) {
    if (!next_word(r, w)) {
      if (!r.error.empty()) return read_status::error;
      if (r.in_page) return fail(r, "the page does not end (no endpage 1)");
      if (r.in_job) return fail(r, "the job does not end (no endjob)");
      return read_status::end;
    }
    if (!r.in_job) {
      if (w != "sttjob") return fail(r, shown(w) + " where a job (sttjob c) should start");
      if (!keyword_operand(r, "sttjob", "c", "c belongs")) return read_status::error;
      r.in_job = true;
    } else if (w == "sttpage") {
      if (r.in_page) return fail(r, "sttpage inside a page (no endpage 1 before it)");
      if (!keyword_operand(r, "sttpage", "p",
                           "p (portrait) belongs; only portrait pages are read") ||
          !keyword_operand(r, "sttpage", "a4", "a4 belongs; only A4 pages are read"))
        return read_status::error;
      std::memset(page.bits, 0, RASTER_BYTES);
      page.clipped_bands = 0;
      r.in_page = true;
      r.unit_defined = false;
      r.origin_x = 0;
      r.origin_y = 0;
    } else if (w == "endjob") {
      if (r.in_page) return fail(r, "endjob inside a page (no endpage 1 before it)");
      r.in_job = false;
    } else if (w == "unitdef" || w == "trnsl" || w == "setcp" || w == "image" || w == "endpage") {
      if (!r.in_page) return fail(r, std::string(w) + " outside a page");
      if (w == "image") {
        if (!read_image(r, page)) return read_status::error;
      } else if (w == "unitdef") {
        if (!keyword_operand(r, "unitdef", "i", "i (1/7200 inch) belongs"))
          return read_status::error;
        r.unit_defined = true;
      } else if (w == "endpage") {
        if (!keyword_operand(r, "endpage", "1", "1 belongs")) return read_status::error;
        r.in_page = false;
        return read_status::page;
      } else {
        // `w` lives in the buffer, which the next word may move.
        const char* command = w == "trnsl" ? "trnsl" : "setcp";
        std::int64_t x = 0, y = 0;
        if (!r.unit_defined) return fail(r, std::string(command) + " before unitdef i");
        if (!number_operand(r, command, x) || !number_operand(r, command, y))
          return read_status::error;
        if (command[0] == 't') {
          r.origin_x = x;
          r.origin_y = y;
        }
      }
    } else {
      return fail(r, "unknown word " + shown(w));
    }
  }
}
