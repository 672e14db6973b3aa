// Buffered reading of one input: a command record stream, or a job that
// job2pdf reads.
//
// `take` and `ensure` behave like reading a counted number of bytes from a
// buffered binary file: they deliver as many of the bytes asked for as the data
// still holds, and fewer only at its end. A read error counts as the end and
// leaves its error number in `error`. Once the end is reached it stays
// reached. Up to INPUT_BUFFER_SIZE bytes can be asked for at once, so a whole
// band (MAX_BAND + FIELD_SIZE bytes) is always contiguous in the buffer.
//
// The stream reads from a file descriptor, or from memory (for tests and the
// fuzz target), optionally handed over in small chunks to mimic a pipe.
#pragma once

#include <cstddef>
#include <cstring>

#include "record_buffer.h"

inline constexpr std::size_t INPUT_BUFFER_SIZE = std::size_t{256} * 1024;
// A band start reads its field, then its band in one piece.
static_assert(INPUT_BUFFER_SIZE >= MAX_BAND + FIELD_SIZE, "a whole band must fit the input buffer");

struct input_stream {
  const unsigned char* pos = nullptr;  // next unread byte
  const unsigned char* end = nullptr;  // end of the bytes at hand
  unsigned char* buf = nullptr;        // refill buffer, INPUT_BUFFER_SIZE bytes
  int fd = -1;                         // source when >= 0
  const unsigned char* src = nullptr;  // memory source, when chunked; before `fd`'s bytes
  std::size_t src_left = 0;
  std::size_t chunk = 0;  // most bytes one refill takes from memory
  bool at_end = false;    // nothing more will arrive
  int error = 0;          // errno of the read that failed, if one did
  // Called before each read from `fd` when set: a read from a pipe or a
  // terminal may wait, and recdump writes out what it has listed first.
  void (*before_read)(void* context) = nullptr;
  void* read_context = nullptr;
};

// A stream over an open descriptor; `buf` must hold INPUT_BUFFER_SIZE bytes.
input_stream fd_input(int fd, unsigned char* buf);
// The same, whose first `size` bytes are those at `first`, read from the
// descriptor before and kept by the caller until they have been delivered.
input_stream fd_input_after(const unsigned char* first, std::size_t size, int fd,
                            unsigned char* buf);
// A stream over `size` bytes of memory. With chunk == 0 the bytes are used in
// place; otherwise they are copied into `buf` at most `chunk` bytes at a time.
input_stream memory_input(const unsigned char* data, std::size_t size, unsigned char* buf,
                          std::size_t chunk);
// Closes the descriptor, if any.
void close_input(input_stream& in);

std::size_t fill(input_stream& in, std::size_t n);

// Makes up to `n` bytes available at `in.pos` and returns how many are.
inline std::size_t ensure(input_stream& in, std::size_t n) {
  if (static_cast<std::size_t>(in.end - in.pos) >= n) return n;
  return fill(in, n);
}

// The slow path of `take`: refills the buffer as needed, across chunks.
std::size_t take_slow(input_stream& in, unsigned char* dst, std::size_t n);

// Reads up to `n` bytes into `dst`, leaving dst[k..n) untouched, and returns k.
inline std::size_t take(input_stream& in, unsigned char* dst, std::size_t n) {
  if (static_cast<std::size_t>(in.end - in.pos) >= n) {
    std::memcpy(dst, in.pos, n);
    in.pos += n;
    return n;
  }
  return take_slow(in, dst, n);
}
