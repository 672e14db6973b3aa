// Text for recdump's output: numbers, escaped bytes and JSON strings, written
// straight into a text stream's buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "byte_order.h"
#include "text_stream.h"

// A line built in place, with columns: recdump's lines are short, so each is
// put together here and written out whole.
// Text beyond its capacity is dropped: what may be long (a file name) is
// written with put_part and put_escaped.
//
// A line that may be wrapped (put_wrapped) breaks at its spaces; add_unit
// and add_name_unit add text whose spaces do not break, held in the line as
// UNIT_SPACE and HELD_SPACE until it is written. A unit (a count and its
// word) longer than a line's room breaks at its spaces all the same, so that
// only a file name or a number passes the width. Every byte of escaped text
// is printable, so neither can come from outside.
//
// A line with `sgr` set is written in colour: each line written from it
// starts with that terminal sequence and ends with SGR_RESET before its line
// feed. The sequences are never part of `text`, so widths count only what
// shows.
struct line_text {
  static constexpr std::size_t CAP = 1024;
  char text[CAP];
  std::size_t len = 0;
  bool held = false;          // some spaces are HELD_SPACE or UNIT_SPACE
  const char* sgr = nullptr;  // the colour the line is written in; none: no colour
};
inline constexpr const char* SGR_RESET = "\x1b[m";
inline constexpr char HELD_SPACE = '\x01';
inline constexpr char UNIT_SPACE = '\x02';

void add(line_text& l, std::string_view s);
void add_char(line_text& l, char c);
void add_count(line_text& l, std::uint64_t v);
void add_signed(line_text& l, std::int64_t v);
// A pen coordinate, the way rec2job writes it ("%.0f").
void add_coordinate(line_text& l, double v);
// A pen coordinate, the way rec2job writes it, at `p` with room for
// NUMBER_TEXT_MAX bytes; returns the end. A whole coordinate of fewer than
// nine digits, nearly every one, goes by put_short_pen.
char* put_pen_text(char* p, double v);
// Pads with spaces to column `col`; at least one space when already there.
void pad_to(line_text& l, std::size_t col);
// Right-aligns what was added since `start` in a column `width` wide.
void align_right(line_text& l, std::size_t start, std::size_t width);
// Bytes escaped for the terminal: printable ASCII as it is, the rest (and the
// double quote and backslash) as \xNN. add_quoted puts them between double
// quotes, as codes and fields are shown; file names are shown without.
void add_escaped(line_text& l, const unsigned char* bytes, std::size_t n);
void add_quoted(line_text& l, const unsigned char* bytes, std::size_t n);
// The length of a file name escaped, and the name written straight to a
// stream (for a name too long for a line). A name shows the system's folder
// separator as it is (platform.h), a backslash on Windows.
std::size_t escaped_size(std::string_view bytes);
void put_escaped(text_stream& s, std::string_view bytes);
// Text that wraps as one: its spaces do not break a line.
void add_unit(line_text& l, std::string_view text);
// A file name, escaped, as one unit; false, with nothing added, when it does
// not fit the line with `room` to spare.
bool add_name_unit(line_text& l, std::string_view name, std::size_t room = 256);
// Ends the line with a line feed and writes it; put_part writes what is there
// without ending the line. Both empty `l`.
void put_line(text_stream& s, line_text& l);
void put_part(text_stream& s, line_text& l);
// Ends the line and writes it broken at spaces into lines of at most `width`
// columns, each after the first starting with `indent` spaces; a word or unit
// longer than a line stands on a line of its own. Empties `l`.
void put_wrapped(text_stream& s, line_text& l, std::size_t indent, std::size_t width);
// Writes `name` escaped into the wrapped line `l`: as one unit when it fits,
// else on a line of its own, the line before it ended and the text after it
// on a new line after `indent` spaces.
void add_name(text_stream& s, line_text& l, std::string_view name, std::size_t indent,
              std::size_t width);

// JSON: `bytes` as the inside of a string in which each byte is the code
// point of the same value, at most 6 characters a byte, at `p`; returns the
// end.
char* put_json_bytes(char* p, const unsigned char* bytes, std::size_t n);
// JSON: text such as a file name, as UTF-8. A valid UTF-8 sequence stands as
// it is; each byte that is not part of one becomes U+FFFD. At most 6
// characters a byte, at `p`; returns the end. put_json_text writes the whole
// string, quotes included.
char* put_json_text_at(char* p, std::string_view text);
void put_json_text(text_stream& s, std::string_view text);
// True when `text` is valid UTF-8 (no overlong forms, no surrogates, nothing
// above U+10FFFF).
bool is_utf8(std::string_view text);
// The bytes in hexadecimal, two lower-case digits each, at `p`; returns the
// end.
char* put_hex_at(char* p, std::string_view bytes);

namespace text_detail {

// The two digits of each number below 100 as a word, the first digit's
// character lowest.
struct digit_pairs {
  std::uint16_t word[100];
};
constexpr digit_pairs make_digit_pairs() {
  digit_pairs d{};
  for (int i = 0; i < 100; ++i)
    d.word[i] = static_cast<std::uint16_t>(('0' + i / 10) | ('0' + i % 10) << 8);
  return d;
}
inline constexpr digit_pairs DIGIT_PAIRS = make_digit_pairs();

}  // namespace text_detail

// Copies `len` bytes of `text`, an array of at least Wide bytes, to `p`,
// which has room for Wide, as one copy of Wide bytes (vector moves, no
// call): `len` is at most Wide, and what lands past it is written over by
// what follows or lies past the text's end.
template <std::size_t Wide>
char* put_fixed(char* p, const char* text, std::size_t len) {
  std::memcpy(p, text, Wide);
  return p + len;
}

// `s` at `p`; returns the end.
inline char* put_chars(char* p, std::string_view s) {
  std::memcpy(p, s.data(), s.size());
  return p + s.size();
}

// A number below 10^8 in decimal at `p`, which has room for 8 bytes (all
// eight may be written, those past the number's end being padding), as four
// pairs of digits split off by multiplying (a division by 100 of a number
// below 10^4 is a multiply and a shift), against to_chars's division a
// digit; returns the end. The pairs are put together in a word and written
// with one store, not in an array on the stack copied out from the first
// digit on: no load of bytes just stored at another offset, which waits for
// the stores. Hot: measure with bench/run --callgrind before changing.
inline char* put_below_1e8(char* p, std::uint32_t v) {
  const std::uint16_t* pairs = text_detail::DIGIT_PAIRS.word;
  std::uint32_t hi = v / 10000, lo = v - hi * 10000;
  std::uint32_t a = (hi * 5243) >> 19, b = hi - a * 100;  // hi / 100, hi % 100
  std::uint32_t c = (lo * 5243) >> 19, d = lo - c * 100;
  std::uint64_t digits = pairs[a] | std::uint64_t{pairs[b]} << 16 | std::uint64_t{pairs[c]} << 32 |
                         std::uint64_t{pairs[d]} << 48;
  unsigned n = v >= 10000 ? (v >= 1000000 ? (v >= 10000000 ? 8 : 7) : (v >= 100000 ? 6 : 5))
                          : (v >= 100 ? (v >= 1000 ? 4 : 3) : (v >= 10 ? 2 : 1));
  store_le64(reinterpret_cast<unsigned char*>(p), digits >> (8 * (8 - n)));
  return p + n;
}

// A pen coordinate that is whole and of fewer than nine digits, nearly every
// one, the way rec2job writes it, at `p`, which has room for 9 bytes (all
// may be written); returns the end, or nullptr for any other coordinate.
inline char* put_short_pen(char* p, double v) {
  if (!(v > -1e8 && v < 1e8)) return nullptr;
  auto i = static_cast<std::int32_t>(v);
  if (static_cast<double>(i) != v) return nullptr;  // -0 is whole: "0"
  if (i < 0) *p++ = '-';
  return put_below_1e8(p,
                       i < 0 ? 0u - static_cast<std::uint32_t>(i) : static_cast<std::uint32_t>(i));
}
