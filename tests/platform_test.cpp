// Opening inputs on POSIX systems: the reason a name did not open is left in
// errno, and an input never takes the number of a closed standard descriptor.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform.h"

namespace {

struct fixture_files {
  std::string dir = testing::TempDir() + "rec2job_platform_" + std::to_string(getpid());
  std::string file = dir + "/A.DAT";
  fixture_files() {
    mkdir(dir.c_str(), 0700);
    if (std::FILE* f = std::fopen(file.c_str(), "wb")) {
      std::fputs("LF ", f);
      std::fclose(f);
    }
  }
  ~fixture_files() {
    std::remove(file.c_str());
    rmdir(dir.c_str());
  }
};

TEST(OpenInput, FailuresLeaveTheReasonInErrno) {
  fixture_files files;
  struct {
    std::string name;
    int error;
  } cases[] = {{files.dir, EISDIR}, {files.dir + "/MISSING.DAT", ENOENT}, {"", ENOENT}};
  for (const auto& c : cases) {
    errno = 0;
    EXPECT_EQ(open_input(c.name.c_str()), -1) << c.name;
    EXPECT_EQ(errno, c.error) << c.name;
  }
}

// In a child started with 0, 1 and 2 closed: the input gets a number above 2,
// still reads from the start, and the standard descriptors stay closed. The
// exit status has one bit for each check that failed.
TEST(OpenInput, StaysClearOfClosedStandardDescriptors) {
  fixture_files files;
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(0);
    close(1);
    close(2);
    int failed = 0;
    for (int round = 0; round < 2; ++round) {
      int fd = open_input(files.file.c_str());
      char text[4] = {};
      if (fd <= 2) failed |= 1;
      if (fd >= 0 && read(fd, text, 3) != 3) failed |= 2;
      if (std::string(text) != "LF ") failed |= 4;
      close_fd(fd);
    }
    errno = 0;
    if (open_input(files.dir.c_str()) != -1 || errno != EISDIR) failed |= 8;
    for (int fd = 0; fd <= 2; ++fd)
      if (fcntl(fd, F_GETFD) != -1) failed |= 16;
    _exit(failed);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
