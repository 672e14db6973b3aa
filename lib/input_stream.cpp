#include "input_stream.h"

#include <algorithm>
#include <cerrno>

#include "platform.h"

input_stream fd_input(int fd, unsigned char* buf) {
  input_stream in;
  in.buf = buf;
  in.pos = buf;
  in.end = buf;
  in.fd = fd;
  return in;
}

input_stream fd_input_after(const unsigned char* first, std::size_t size, int fd,
                            unsigned char* buf) {
  input_stream in = fd_input(fd, buf);
  in.src = first;
  in.src_left = size;
  in.chunk = INPUT_BUFFER_SIZE;
  return in;
}

input_stream memory_input(const unsigned char* data, std::size_t size, unsigned char* buf,
                          std::size_t chunk) {
  static const unsigned char nothing = 0;
  if (data == nullptr) data = &nothing;  // keeps every pointer in the stream valid
  input_stream in;
  if (chunk == 0) {
    in.pos = data;
    in.end = data + size;
    in.at_end = true;
    return in;
  }
  in.buf = buf;
  in.pos = buf;
  in.end = buf;
  in.src = data;
  in.src_left = size;
  in.chunk = chunk;
  return in;
}

void close_input(input_stream& in) {
  if (in.fd >= 0) close_fd(in.fd);
  in.fd = -1;
  in.at_end = true;
}

std::size_t fill(input_stream& in, std::size_t n) {
  auto have = static_cast<std::size_t>(in.end - in.pos);
  if (in.at_end) return std::min(have, n);
  // Move what is left to the front, then read until n bytes are at hand or the
  // data ends. Each read asks for as much as fits, but a pipe may deliver less.
  if (have > 0) std::memmove(in.buf, in.pos, have);
  in.pos = in.buf;
  in.end = in.buf + have;
  while (have < n) {
    std::size_t room = INPUT_BUFFER_SIZE - have;
    long got;
    if (in.fd >= 0 && in.src_left == 0) {
      if (in.before_read != nullptr) in.before_read(in.read_context);
      got = read_some(in.fd, in.buf + have, room);
    } else {
      std::size_t k = std::min({room, in.chunk, in.src_left});
      if (k > 0) std::memcpy(in.buf + have, in.src, k);
      in.src += k;
      in.src_left -= k;
      got = static_cast<long>(k);
    }
    if (got <= 0) {
      if (got < 0) in.error = errno;
      in.at_end = true;
      break;
    }
    have += static_cast<std::size_t>(got);
    in.end = in.buf + have;
  }
  return std::min(have, n);
}

std::size_t take_slow(input_stream& in, unsigned char* dst, std::size_t n) {
  std::size_t k = fill(in, n);
  if (k > 0) std::memcpy(dst, in.pos, k);
  in.pos += k;
  return k;
}
