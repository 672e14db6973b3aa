// Buffered input on its own: refills from a source that delivers a few bytes at
// a time, reads across a refill, and the end of the data.

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "input_stream.h"
#include "record_buffer.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

struct source {
  std::string data;
  std::vector<unsigned char> buf = std::vector<unsigned char>(INPUT_BUFFER_SIZE);
  input_stream in;
  source(std::string d, std::size_t chunk) : data(std::move(d)) {
    in = memory_input(reinterpret_cast<const unsigned char*>(data.data()), data.size(), buf.data(),
                      chunk);
  }
};

std::string text_of(const unsigned char* p, std::size_t n) {
  return {reinterpret_cast<const char*>(p), n};
}

TEST(InputStream, ReadsAcrossChunkedRefills) {
  std::string data;
  for (int i = 0; i < 1000; ++i)
    data += static_cast<char>(i * 13);
  for (std::size_t chunk : {1, 3, 7, 999}) {
    source s(data, chunk);
    std::string got;
    unsigned char piece[11];
    std::size_t k;
    while ((k = take(s.in, piece, sizeof piece)) == sizeof piece)
      got += text_of(piece, k);
    got += text_of(piece, k);
    EXPECT_EQ(got, data) << "chunk " << chunk;
  }
}

TEST(InputStream, ABandStraddlingARefillIsMadeWhole) {
  // A band read with `ensure` after other reads: the bytes left in the buffer
  // move to the front and the rest arrives behind them, all contiguous.
  std::string band(MAX_BAND, '\0');
  for (std::size_t i = 0; i < band.size(); ++i)
    band[i] = static_cast<char>(i % 251);
  source s("IS 65535" + band + "tail", 4096);
  unsigned char record[8];
  ASSERT_EQ(take(s.in, record, 8), 8u);
  ASSERT_EQ(ensure(s.in, MAX_BAND), MAX_BAND);
  EXPECT_EQ(text_of(s.in.pos, MAX_BAND), band);
  s.in.pos += MAX_BAND;
  EXPECT_EQ(ensure(s.in, 10), 4u);
  EXPECT_EQ(text_of(s.in.pos, 4), "tail");
}

TEST(InputStream, ShortReadLeavesTheRestOfTheDestination) {
  source s("ab", 1);
  unsigned char dst[5] = {'1', '2', '3', '4', '5'};
  EXPECT_EQ(take(s.in, dst, 5), 2u);
  EXPECT_EQ(text_of(dst, 5), "ab345");
}

TEST(InputStream, TheEndStaysReached) {
  source s("xyz", 2);
  unsigned char dst[4];
  EXPECT_EQ(take(s.in, dst, 4), 3u);
  EXPECT_TRUE(s.in.at_end);
  EXPECT_EQ(s.in.error, 0);
  // More data behind the source now would not be read.
  s.in.src_left = s.data.size();
  s.in.src = reinterpret_cast<const unsigned char*>(s.data.data());
  EXPECT_EQ(take(s.in, dst, 1), 0u);
  EXPECT_EQ(ensure(s.in, 1), 0u);
}

#ifndef _WIN32
TEST(InputStream, AReadErrorCountsAsTheEnd) {
  // Reading a directory fails (EISDIR): the stream ends there, keeping the
  // reason for a reader that reports it.
  int fd = ::open(".", O_RDONLY);
  ASSERT_GE(fd, 0);
  std::vector<unsigned char> buf(INPUT_BUFFER_SIZE);
  input_stream in = fd_input(fd, buf.data());
  unsigned char dst[3] = {'k', 'e', 'p'};
  EXPECT_EQ(take(in, dst, 3), 0u);
  EXPECT_TRUE(in.at_end);
  EXPECT_EQ(in.error, EISDIR);
  EXPECT_EQ(text_of(dst, 3), "kep");
  close_input(in);
  EXPECT_EQ(in.fd, -1);
}
#endif

}  // namespace
