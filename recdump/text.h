// Text for recdump's output: numbers, escaped bytes and JSON strings, written
// straight into a text stream's buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "text_stream.h"

// A line built in place, with columns: recdump's lines are short, so each is
// put together here and written out whole.
// Text beyond its capacity is dropped: what may be long (a file name) is
// written with put_part and put.
struct line_text {
  static constexpr std::size_t CAP = 1024;
  char text[CAP];
  std::size_t len = 0;
};

void add(line_text& l, std::string_view s);
void add_char(line_text& l, char c);
void add_count(line_text& l, std::uint64_t v);
void add_signed(line_text& l, std::int64_t v);
// A pen coordinate, the way rec2job writes it ("%.0f").
void add_coordinate(line_text& l, double v);
// Pads with spaces to column `col`; at least one space when already there.
void pad_to(line_text& l, std::size_t col);
// Right-aligns what was added since `start` in a column `width` wide.
void align_right(line_text& l, std::size_t start, std::size_t width);
// Bytes between double quotes: printable ASCII as it is, the rest (and the
// quote and backslash) as \xNN.
void add_quoted(line_text& l, const unsigned char* bytes, std::size_t n);
// Ends the line with a line feed and writes it; put_part writes what is there
// without ending the line. Both empty `l`.
void put_line(text_stream& s, line_text& l);
void put_part(text_stream& s, line_text& l);
// Ends the line and writes it broken at spaces into lines of at most `width`
// columns, each after the first starting with `indent` spaces; a word longer
// than a line stands on a line of its own. Empties `l`.
void put_wrapped(text_stream& s, line_text& l, std::size_t indent, std::size_t width);

// JSON: `bytes` as the inside of a string in which each byte is the code
// point of the same value, at most 6 characters a byte, at `p`; returns the
// end. put_json_string writes the whole string, quotes included.
char* put_json_bytes(char* p, const unsigned char* bytes, std::size_t n);
void put_json_string(text_stream& s, const unsigned char* bytes, std::size_t n);
inline void put_json_string(text_stream& s, std::string_view text) {
  put_json_string(s, reinterpret_cast<const unsigned char*>(text.data()), text.size());
}
