// Messages on standard error, the same way in every program of the package.
//
// A message is "PROGRAM: " and its parts, on a line of its own, written in one
// call so that it is not split by other output. rec2job ends its lines with
// CR LF, as all its text does; the companions end theirs with LF.
//
// A part may hold a file name, which may hold any byte: each control
// character in a message is shown as \xNN (ESC as \x1B), as recdump shows
// names, so that a name can neither start a line that looks like another
// program's output nor send a command to the terminal. Other bytes, UTF-8
// text and backslashes included, are shown as they are.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string_view>

// The length of the run of bytes at the start of `text` that a message shows
// as they are, up to its first control character: a byte below 0x20, DEL, or
// a C1 control in UTF-8 (U+0080 to U+009F, the bytes C2 80 to C2 9F), which a
// terminal may take for the start of a command as it takes ESC.
std::size_t plain_run(std::string_view text);

// Hands `text` to `put` in pieces as a message shows it: the plain runs as
// they are, each byte of a control character as \xNN.
template <class Put>
void put_shown(std::string_view text, Put put) {
  constexpr char hex[] = "0123456789ABCDEF";
  while (!text.empty()) {
    std::size_t n = plain_run(text);
    if (n > 0) put(text.substr(0, n));
    text.remove_prefix(n);
    if (text.empty()) break;
    std::size_t control = static_cast<unsigned char>(text[0]) == 0xC2 ? 2 : 1;
    for (std::size_t i = 0; i < control; ++i) {
      auto c = static_cast<unsigned char>(text[i]);
      const char escape[4] = {'\\', 'x', hex[c >> 4], hex[c & 15]};
      put(std::string_view(escape, 4));
    }
    text.remove_prefix(control);
  }
}

// Writes "PROGRAM: PART..." and `line_end` to standard error. With
// `end_open_line`, a line that standard error left open (a log stopped in its
// page list) is ended first.
void say(std::string_view program, std::initializer_list<std::string_view> parts,
         std::string_view line_end = "\n", bool end_open_line = false);
