// Buffered output: writes across flushes, the sticky first error, and CR LF
// for text from outside.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#endif

#include "text_stream.h"

namespace {

TEST(TextStream, TextLongerThanTheBufferGoesOutWhole) {
  std::string out;
  char buf[7];
  text_stream s = memory_stream(&out, buf, sizeof buf);
  std::string text;
  for (int i = 0; i < 100; ++i)
    text += static_cast<char>('a' + i % 26);
  put(s, "xy");
  put(s, text);  // more than the room left, and more than the whole buffer
  put(s, "z");
  EXPECT_EQ(out.size(), 98u);  // all but what is still buffered
  flush(s);
  EXPECT_EQ(out, "xy" + text + "z");
}

TEST(TextStream, ReserveFlushesOnlyWhenTheRoomIsShort) {
  std::string out;
  char buf[8];
  text_stream s = memory_stream(&out, buf, sizeof buf);
  put(s, "abcde");
  char* p = reserve(s, 3);  // fits: nothing written out
  EXPECT_TRUE(out.empty());
  std::memcpy(p, "fg", 2);
  advance(s, p + 2);
  p = reserve(s, 2);  // one byte left: the seven go out first
  EXPECT_EQ(out, "abcdefg");
  std::memcpy(p, "hi", 2);
  advance(s, p + 2);
  flush(s);
  EXPECT_EQ(out, "abcdefghi");
}

TEST(TextStream, LineFeedsFromOutsideBecomeCrLf) {
  struct {
    std::string in, out;
  } cases[] = {
      {"plain", "plain"},
      {"a\nb", "a\r\nb"},
      {"\n\n", "\r\n\r\n"},
      {"already\r\n", "already\r\r\n"},  // every line feed, whatever is before it
      {"", ""},
  };
  for (const auto& c : cases) {
    std::string out;
    char buf[4];  // small, so the translation also crosses flushes
    text_stream s = memory_stream(&out, buf, sizeof buf);
    put_text(s, c.in);
    flush(s);
    EXPECT_EQ(out, c.out) << c.in;
  }
}

#ifndef _WIN32
TEST(TextStream, FirstErrorSticksAndLaterTextIsDropped) {
  int full = ::open("/dev/full", O_WRONLY);
  int pipe_fds[2];
  ASSERT_GE(full, 0);
  ASSERT_EQ(::pipe(pipe_fds), 0);
  char buf[16];
  text_stream s = fd_stream(full, buf, sizeof buf);
  put(s, "first");
  EXPECT_FALSE(flush(s));
  EXPECT_EQ(s.error, ENOSPC);
  // Later writes go nowhere, even to a destination that would take them.
  s.fd = pipe_fds[1];
  put(s, "second");
  EXPECT_FALSE(flush(s));
  EXPECT_EQ(s.error, ENOSPC);
  ::close(pipe_fds[1]);
  char got[8];
  EXPECT_EQ(::read(pipe_fds[0], got, sizeof got), 0);
  ::close(pipe_fds[0]);
  ::close(full);
}
#endif

}  // namespace
