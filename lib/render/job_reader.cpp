#include "render/job_reader.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

enum class command { sttjob, sttpage, unitdef, trnsl, setcp, image, endpage, endjob, unknown };

// The word of each command, in the order of `command`.
constexpr std::array<std::string_view, 8> COMMAND_WORDS = {
    "sttjob", "sttpage", "unitdef", "trnsl", "setcp", "image", "endpage", "endjob"};

command command_of(std::string_view w) {
  for (std::size_t i = 0; i < COMMAND_WORDS.size(); ++i)
    if (COMMAND_WORDS[i] == w) return static_cast<command>(i);
  return command::unknown;
}

std::string word_of(command c) {
  return std::string(COMMAND_WORDS[static_cast<std::size_t>(c)]);
}

bool is_separator(unsigned char c) {
  return c == ' ' || c == '\n' || c == '\r';
}

// The first separator in [p, stop), or stop. Hexadecimal text goes eight
// bytes at a time: only a byte below '!' can be a separator, and
// (x - 0x21 in each byte) & ~x sets the top bit of a byte only when one is.
const unsigned char* find_separator(const unsigned char* p, const unsigned char* stop) {
  constexpr std::uint64_t ones = 0x0101010101010101ULL;
  for (;;) {
    for (std::uint64_t x = 0; stop - p >= 8; p += 8) {
      std::memcpy(&x, p, 8);
      if (((x - 0x21 * ones) & ~x & 0x80 * ones) != 0) break;
    }
    const unsigned char* group = stop - p > 8 ? p + 8 : stop;
    for (; p < group; ++p)
      if (is_separator(*p)) return p;
    if (p == stop) return p;
  }
}

// The line feeds in [p, stop), eight bytes at a time: with each byte x
// xor'd with '\n', ((x & 0x7f) + 0x7f) | x has its top bit clear exactly
// where x is 0; those bits, moved down to 0 or 1 a byte, are summed into the
// top byte by one multiplication.
std::int64_t line_feeds(const unsigned char* p, const unsigned char* stop) {
  constexpr std::uint64_t ones = 0x0101010101010101ULL;
  constexpr std::uint64_t low = 0x7f * ones;
  std::int64_t n = 0;
  for (std::uint64_t x = 0; stop - p >= 8; p += 8) {
    std::memcpy(&x, p, 8);
    x ^= '\n' * ones;
    std::uint64_t feeds = (~(((x & low) + low) | x) & ~low) >> 7;
    n += static_cast<std::int64_t>((feeds * ones) >> 56);
  }
  for (; p < stop; ++p)
    n += *p == '\n' ? 1 : 0;
  return n;
}

constexpr std::string_view ENDPAGE = "endpage";

// Where the next word that starts "endpage" starts in bytes[at, size), or
// size. Its 'n' is looked for, a byte no hexadecimal digit, number or other
// word inside a page has but unitdef and trnsl.
std::size_t find_endpage(const unsigned char* bytes, std::size_t at, std::size_t size) {
  for (std::size_t from = at + 1; from < size;) {
    const void* hit = std::memchr(bytes + from, 'n', size - from);
    if (hit == nullptr) break;
    auto n = static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - bytes);
    std::size_t start = n - 1;
    if (start + ENDPAGE.size() > size) break;
    if (std::memcmp(bytes + start, ENDPAGE.data(), ENDPAGE.size()) == 0 &&
        (start == 0 || is_separator(bytes[start - 1])))
      return start;
    from = n + 1;
  }
  return size;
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

// Sets the reading's error to "FILE:LINE: what" and returns false, so that a
// check reads `return fail(...)`.
bool fail_at(job_reader& r, std::int64_t line, const std::string& what) {
  r.error = std::string(r.name) + ":" + std::to_string(line) + ": " + what;
  return false;
}

bool fail(job_reader& r, const std::string& what) {
  return fail_at(r, r.word_line, what);
}

bool read_failed(job_reader& r) {
  r.error = std::string(r.name) + ": cannot read: " + std::strerror(r.in.error);
  return false;
}

// Skips spaces and line ends, counting lines. False at the end of the input,
// or on an error (r.error set).
bool skip_separators(job_reader& r) {
  input_stream& in = r.in;
  for (;;) {
    if (ensure(in, 1) == 0) return in.error != 0 ? read_failed(r) : false;
    unsigned char c = *in.pos;
    if (c == ' ') {
      ++in.pos;
    } else if (c == '\n') {
      ++in.pos;
      ++r.line;
    } else if (c == '\r') {
      std::size_t k = ensure(in, 2);
      if (in.error != 0) return read_failed(r);
      if (k < 2 || in.pos[1] != '\n')
        return fail_at(r, r.line, "a carriage return not followed by a line feed");
      in.pos += 2;
      ++r.line;
    } else {
      return true;
    }
  }
}

std::string too_long() {
  return "a word longer than " + std::to_string(MAX_WORD) + " bytes";
}

// A word that fills the whole of the stream's buffer ends there only if the
// byte after it is a separator or the end, and that byte has no room. The
// word's first byte moves to the byte kept before the buffer; the stream then
// moves the rest to the buffer's start, right behind it, and reads the byte
// after it into the room made.
bool word_filling_the_buffer(job_reader& r, std::string_view& word) {
  input_stream& in = r.in;
  r.buf[0] = static_cast<char>(*in.pos);  // in.pos is the buffer's start, r.buf + 1
  ++in.pos;
  std::size_t k = ensure(in, MAX_WORD);  // the rest of the word, and the byte after it
  if (in.error != 0) return read_failed(r);
  if (k == MAX_WORD && !is_separator(in.pos[MAX_WORD - 1])) return fail(r, too_long());
  word = std::string_view(r.buf, MAX_WORD);
  in.pos += MAX_WORD - 1;
  return true;
}

// The next word, or false at the end of the input or on an error (r.error
// set). The view stays valid until the next call.
bool next_word(job_reader& r, std::string_view& word) {
  if (!skip_separators(r)) return false;
  r.word_line = r.line;
  input_stream& in = r.in;
  std::size_t n = 0;  // bytes of the word at in.pos so far
  for (;;) {
    // Memory read in place may hold far more: scan no further than shows that
    // a word is too long.
    auto at_hand = static_cast<std::size_t>(in.end - in.pos);
    const unsigned char* stop = in.pos + std::min(at_hand, MAX_WORD + 1);
    const unsigned char* p = find_separator(in.pos + n, stop);
    n = static_cast<std::size_t>(p - in.pos);
    if (p < in.end) break;
    if (in.at_end) {
      if (in.error != 0) return read_failed(r);
      break;
    }
    if (n == INPUT_BUFFER_SIZE) return word_filling_the_buffer(r, word);
    ensure(in, n + 1);
  }
  if (n > MAX_WORD) return fail(r, too_long());
  word = std::string_view(reinterpret_cast<const char*>(in.pos), n);
  in.pos += n;
  return true;
}

// Reads the operand of `c`: false (r.error set) when there is none.
bool operand(job_reader& r, command c, std::string_view& w) {
  if (next_word(r, w)) return true;
  if (!r.error.empty()) return false;
  return fail(r, word_of(c) + ": missing operand at the end of the input");
}

bool keyword_operand(job_reader& r, command c, std::string_view want, const char* what) {
  std::string_view w;
  if (!operand(r, c, w)) return false;
  if (w == want) return true;
  return fail(r, word_of(c) + ": " + shown(w) + " where " + what);
}

// Whole numbers as rec2job writes them: an optional minus sign and at most 15
// digits, so that sums of two stay far inside 64 bits.
bool number_operand(job_reader& r, command c, std::int64_t& v) {
  std::string_view w;
  if (!operand(r, c, w)) return false;
  std::size_t i = (!w.empty() && w[0] == '-') ? 1 : 0;
  bool ok = w.size() > i && w.size() - i <= 15;
  std::int64_t n = 0;
  for (std::size_t k = i; ok && k < w.size(); ++k) {
    if (w[k] < '0' || w[k] > '9') ok = false;
    n = n * 10 + (w[k] - '0');
  }
  if (!ok)
    return fail(r, word_of(c) + ": " + shown(w) + " is not a whole number" +
                       (w.size() - i > 15 ? " of at most 15 digits" : ""));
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

// An image whose operands have passed every check: its top-left dot on the
// raster (perhaps off the sheet), its size in dots, and its digit pairs,
// `per_column` bytes a column, one column after another.
struct image_params {
  std::int64_t row0 = 0;
  std::int64_t col0 = 0;
  std::int64_t width = 0;  // columns
  std::int64_t rows = 0;   // dots a column
  std::int64_t per_column = 0;
  const char* hex = nullptr;  // in the reader's buffer, until the next word
};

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

// Draws the image. Returns true when a black dot fell off the sheet.
bool draw_image(page_raster& page, const image_params& im) {
  if (im.per_column == 1 && im.row0 >= 0 && im.row0 + im.rows <= SHEET_DOTS_HIGH) {
    // The common band: only its ends may lie off the sheet.
    std::int64_t c_lo = std::clamp<std::int64_t>(-im.col0, 0, im.width);
    std::int64_t c_hi = std::clamp<std::int64_t>(SHEET_DOTS_WIDE - im.col0, c_lo, im.width);
    unsigned keep = (0xFF00u >> im.rows) & 0xFF;
    bool clipped = false;
    for (std::int64_t c = 0; c < c_lo && !clipped; ++c)
      clipped = (hex_byte(im.hex + 2 * c) & keep) != 0;
    for (std::int64_t c = c_hi; c < im.width && !clipped; ++c)
      clipped = (hex_byte(im.hex + 2 * c) & keep) != 0;
    draw_band(page, im.row0, im.col0, c_lo, c_hi, im.rows, im.hex);
    return clipped;
  }
  bool clipped = false;
  for (std::int64_t c = 0; c < im.width; ++c) {
    std::int64_t col = im.col0 + c;
    bool col_on = col >= 0 && col < SHEET_DOTS_WIDE;
    for (std::int64_t m = 0; m < im.per_column; ++m) {
      unsigned v = hex_byte(im.hex + 2 * (c * im.per_column + m));
      for (int k = 0; k < 8 && v != 0; ++k, v = (v << 1) & 0xFF) {
        std::int64_t rr = 8 * m + k;
        if (rr >= im.rows) break;
        if ((v & 0x80) == 0) continue;
        std::int64_t row = im.row0 + rr;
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

// Reads an image's operands and checks them, every message naming the line
// of the image's word. False (r.error set) when one is missing or does not
// hold.
bool read_image(job_reader& r, image_params& im) {
  std::int64_t x = 0, y = 0, dx = 0, dy = 0, w = 0, h = 0;
  constexpr command c = command::image;
  if (!number_operand(r, c, x) || !number_operand(r, c, y) || !number_operand(r, c, dx) ||
      !number_operand(r, c, dy) || !number_operand(r, c, w) || !number_operand(r, c, h))
    return false;
  std::int64_t line = r.word_line;
  std::string_view hex;
  if (!operand(r, c, hex)) return false;
  // Every check below names the image's line, where its operands are.
  r.word_line = line;
  if (!r.unit_defined) return fail(r, "image before unitdef i");
  if (dx != DOT_PITCH || dy != DOT_PITCH)
    return fail(r, "image: dots of " + std::to_string(dx) + " x " + std::to_string(dy) +
                       " units; only 30 x 30 is read");
  if (w < 0) return fail(r, "image: negative width " + std::to_string(w));
  if (h >= 0)
    return fail(
        r, "image: height " + std::to_string(h) + "; only rows running down (negative) are read");
  std::int64_t rows = -h;
  std::int64_t per_column = (rows + 7) / 8;
  constexpr std::int64_t max_bytes = (MAX_WORD - 2) / 2;
  if (w > max_bytes / per_column)
    return fail(r, "image: " + std::to_string(w) + " x " + std::to_string(rows) +
                       " dots, more than one image may hold");
  std::int64_t digits = 2 * w * per_column;
  if (hex.size() < 2 || hex.front() != '<' || hex.back() != '>')
    return fail(r, "image: " + shown(hex) + " where hexadecimal text in angle brackets belongs");
  if (static_cast<std::int64_t>(hex.size()) - 2 != digits)
    return fail(r, "image: " + std::to_string(hex.size() - 2) + " hexadecimal digits where " +
                       std::to_string(w) + " x " + std::to_string(rows) + " dots take " +
                       std::to_string(digits));
  for (std::size_t i = 1; i + 1 < hex.size(); ++i)
    if (HEX_VALUES[static_cast<unsigned char>(hex[i])] < 0)
      return fail(r, "image: " + shown(hex.substr(i, 1)) + " is not a hexadecimal digit");
  std::int64_t gx = r.origin_x + x;
  std::int64_t gy = r.origin_y + y;
  if (gx % DOT_PITCH != 0 || gy % DOT_PITCH != 0)
    return fail(r, "image at " + std::to_string(x) + " " + std::to_string(y) +
                       " lies off the 30-unit dot grid");
  im.row0 = (SHEET_HEIGHT_UNITS - gy) / DOT_PITCH;
  im.col0 = gx / DOT_PITCH;
  im.width = w;
  im.rows = rows;
  im.per_column = per_column;
  im.hex = hex.data() + 1;
  return true;
}

// The commands, each with its operands. False (r.error set) on an error.

bool start_job(job_reader& r, command c, std::string_view w) {
  if (c != command::sttjob) return fail(r, shown(w) + " where a job (sttjob c) should start");
  if (!keyword_operand(r, c, "c", "c belongs")) return false;
  r.in_job = true;
  return true;
}

bool start_page(job_reader& r, page_raster& page) {
  constexpr command c = command::sttpage;
  if (r.in_page) return fail(r, "sttpage inside a page (no endpage 1 before it)");
  if (!keyword_operand(r, c, "p", "p (portrait) belongs; only portrait pages are read") ||
      !keyword_operand(r, c, "a4", "a4 belongs; only A4 pages are read"))
    return false;
  if (page.ink_top < page.ink_bottom)
    std::memset(page.bits + static_cast<std::size_t>(page.ink_top) * RASTER_STRIDE, 0,
                static_cast<std::size_t>(page.ink_bottom - page.ink_top) * RASTER_STRIDE);
  page.ink_top = SHEET_DOTS_HIGH;
  page.ink_bottom = 0;
  page.clipped_bands = 0;
  r.in_page = true;
  r.unit_defined = false;
  r.origin_x = 0;
  r.origin_y = 0;
  return true;
}

bool end_job(job_reader& r) {
  if (r.in_page) return fail(r, "endjob inside a page (no endpage 1 before it)");
  r.in_job = false;
  return true;
}

// The commands below draw on a page, and only there.
bool on_page(job_reader& r, command c) {
  return r.in_page || fail(r, word_of(c) + " outside a page");
}

bool define_unit(job_reader& r) {
  if (!keyword_operand(r, command::unitdef, "i", "i (1/7200 inch) belongs")) return false;
  r.unit_defined = true;
  return true;
}

// trnsl moves the origin; setcp sets the current point, which draws nothing.
bool place(job_reader& r, command c) {
  std::int64_t x = 0, y = 0;
  if (!r.unit_defined) return fail(r, word_of(c) + " before unitdef i");
  if (!number_operand(r, c, x) || !number_operand(r, c, y)) return false;
  if (c == command::trnsl) {
    r.origin_x = x;
    r.origin_y = y;
  }
  return true;
}

bool put_image(job_reader& r, page_raster& page) {
  image_params im;
  if (!read_image(r, im)) return false;
  auto top = static_cast<int>(std::clamp<std::int64_t>(im.row0, 0, SHEET_DOTS_HIGH));
  auto bottom = static_cast<int>(std::clamp<std::int64_t>(im.row0 + im.rows, 0, SHEET_DOTS_HIGH));
  if (top < bottom) {
    page.ink_top = std::min(page.ink_top, top);
    page.ink_bottom = std::max(page.ink_bottom, bottom);
  }
  if (draw_image(page, im)) ++page.clipped_bands;
  return true;
}

bool end_page(job_reader& r) {
  if (!keyword_operand(r, command::endpage, "1", "1 belongs")) return false;
  r.in_page = false;
  return true;
}

// Carries out the command of word `w`.
bool obey(job_reader& r, command c, std::string_view w, page_raster& page) {
  if (!r.in_job) return start_job(r, c, w);
  switch (c) {
    case command::sttpage:
      return start_page(r, page);
    case command::endjob:
      return end_job(r);
    case command::unitdef:
      return on_page(r, c) && define_unit(r);
    case command::trnsl:
    case command::setcp:
      return on_page(r, c) && place(r, c);
    case command::image:
      return on_page(r, c) && put_image(r, page);
    case command::endpage:
      return on_page(r, c) && end_page(r);
    case command::sttjob:  // inside a job
    case command::unknown:
      break;
  }
  return fail(r, "unknown word " + shown(w));
}

// The operands of each command, in the order of `command`.
constexpr std::array<int, 8> OPERAND_COUNTS = {1, 2, 1, 2, 2, 7, 1, 0};

// Whether read_page carries out command `c` where the scan stands, given
// that every word before was read well.
bool in_its_place(const job_scan& s, command c) {
  if (!s.in_job) return c == command::sttjob;
  if (!s.in_page) return c == command::sttpage || c == command::endjob;
  return c != command::sttjob && c != command::sttpage && c != command::endjob &&
         c != command::unknown;
}

// At the end of the input: false (r.error set) unless it ends between jobs.
bool ends_between_jobs(job_reader& r) {
  if (!r.error.empty()) return false;
  if (r.in_page) return fail(r, "the page does not end (no endpage 1)");
  if (r.in_job) return fail(r, "the job does not end (no endjob)");
  return true;
}

}  // namespace

job_reader fd_job_reader(std::string_view name, int fd, char* buf, const char* first,
                         std::size_t size) {
  job_reader r;
  r.name = name;
  r.buf = buf;
  r.in = fd_input_after(reinterpret_cast<const unsigned char*>(first), size, fd,
                        reinterpret_cast<unsigned char*>(buf) + 1);
  return r;
}

job_reader memory_job_reader(std::string_view name, const char* data, std::size_t size, char* buf,
                             std::size_t chunk) {
  job_reader r;
  r.name = name;
  r.buf = buf;
  r.in = memory_input(reinterpret_cast<const unsigned char*>(data), size,
                      reinterpret_cast<unsigned char*>(buf) + 1, chunk);
  return r;
}

read_status read_page(job_reader& r, page_raster& page) {
  if (!r.error.empty()) return read_status::error;
  std::string_view w;
  while (next_word(r, w)) {
    command c = command_of(w);
    if (!obey(r, c, w, page)) return read_status::error;
    if (c == command::endpage) return read_status::page;
  }
  return ends_between_jobs(r) ? read_status::end : read_status::error;
}

scan_status scan_job(job_scan& s, const char* data, std::size_t size, bool at_end,
                     std::size_t& at) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);
  for (;;) {
    if (s.in_page && s.operands == 0) {
      // Inside a page the words up to the next "endpage" go to read_page
      // with the page's bytes, unread here: no operand is "endpage", so the
      // first such word is the command, or a word read_page refuses there as
      // it would in the whole input, as it refuses anything out of its place.
      // Only the line feeds are counted on the way. Without one in the
      // bytes, the scan goes on where an "endpage" may still start.
      std::size_t found = find_endpage(bytes, at, size);
      std::size_t to =
          found < size ? found : std::max(at, size - std::min(size, ENDPAGE.size() - 1));
      s.line += line_feeds(bytes + at, bytes + to);
      at = to;
      if (found == size) return at_end ? scan_status::stop : scan_status::more;
    }
    // Separators, as skip_separators takes them.
    for (; at < size && is_separator(bytes[at]); ++at) {
      if (bytes[at] == '\r') {
        if (at + 1 == size) return at_end ? scan_status::stop : scan_status::more;
        if (bytes[at + 1] != '\n') return scan_status::stop;
        ++at;
      }
      if (bytes[at] == '\n') ++s.line;
    }
    if (at == size) return at_end ? scan_status::stop : scan_status::more;
    // A word, as next_word takes it; one that may go on is scanned again.
    const unsigned char* limit = bytes + std::min(size, at + MAX_WORD + 1);
    const unsigned char* end = find_separator(bytes + at, limit);
    auto n = static_cast<std::size_t>(end - (bytes + at));
    if (n > MAX_WORD) return scan_status::stop;
    if (end == bytes + size && !at_end) return scan_status::more;
    std::string_view w(data + at, n);
    at += n;
    s.word_line = s.line;
    if (s.operands > 0) {
      if (--s.operands == 0 && s.command == static_cast<int>(command::endpage)) {
        s.in_page = false;
        return scan_status::page;
      }
      continue;
    }
    command c = command_of(w);
    if (!in_its_place(s, c)) return scan_status::stop;
    s.command = static_cast<int>(c);
    s.operands = OPERAND_COUNTS[static_cast<std::size_t>(c)];
    if (c == command::sttjob) s.in_job = true;
    if (c == command::endjob) s.in_job = false;
    if (c == command::sttpage) s.in_page = true;
  }
}

void resume_at(job_reader& r, const job_scan& s) {
  r.line = s.line;
  r.word_line = s.word_line;
  r.in_job = s.in_job;
  r.in_page = false;
}
