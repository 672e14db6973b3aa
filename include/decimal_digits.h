// A number kept as its decimal text and moved on in place, where converting
// it anew each time would cost a division a digit: a stream's offsets grow by
// 3 or 8 bytes a record and its pages by one, so nearly every step changes
// the last digit alone, or two at a carry.
#pragma once

#include <cstddef>
#include <cstdint>

#include "toolchain.h"

// Adds `add` (0 to 9) to the digits [first, end) of `text`, through `set_digit(i, c)`
// for each digit changed: to the last digit, carrying through the nines
// before it. False when the carry passes the first digit (all were nines and
// are zeros now), for the caller to put a 1 before them.
template <typename SetDigit>
REC2JOB_ALWAYS_INLINE bool add_to_last_digit(const char* text, std::size_t first, std::size_t end,
                                             unsigned add, SetDigit&& set_digit) {
  std::size_t i = end - 1;
  unsigned d = static_cast<unsigned>(text[i] - '0') + add;
  if (d < 10) {
    set_digit(i, static_cast<char>('0' + d));
    return true;
  }
  set_digit(i, static_cast<char>('0' + d - 10));
  while (i > first) {
    --i;
    if (text[i] != '9') {
      set_digit(i, static_cast<char>(text[i] + 1));
      return true;
    }
    set_digit(i, '0');
  }
  return false;
}

inline bool add_to_last_digit(char* text, std::size_t first, std::size_t end, unsigned add) {
  return add_to_last_digit(text, first, end, add, [text](std::size_t i, char c) { text[i] = c; });
}

// Adds `add`, of any size, to the digits [first, end) of `text`, digit by
// digit; the places before `first` count as zeros and take the digits the sum
// gains there (the text has room). Returns the sum's first digit's place.
inline std::size_t add_to_digits(char* text, std::size_t first, std::size_t end,
                                 std::uint64_t add) {
  std::size_t i = end;
  while (add != 0) {
    --i;
    std::uint64_t sum = (i < first ? 0 : static_cast<std::uint64_t>(text[i] - '0')) + add % 10;
    add /= 10;
    text[i] = static_cast<char>('0' + sum % 10);
    add += sum / 10;
  }
  return i < first ? i : first;
}
