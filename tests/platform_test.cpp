// Opening inputs on POSIX systems: the reason a name did not open is left in
// errno, and an input never takes the number of a closed standard descriptor.
// Output files that appear whole: the temporary file lies beside its name and
// replaces what was there.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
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

// With 0, 1 and 2 closed (in this process, saved above 2 and put back before
// anything is checked): the input gets a number above 2 and still reads from
// the start, the names of the closed streams do not open, and the standard
// descriptors stay closed.
TEST(OpenInput, StaysClearOfClosedStandardDescriptors) {
  fixture_files files;
  int saved[3];
  for (int fd = 0; fd <= 2; ++fd) {
    saved[fd] = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    ASSERT_GE(saved[fd], 3);
  }
  std::fflush(stdout);
  std::fflush(stderr);
  for (int fd = 0; fd <= 2; ++fd)
    close(fd);

  int numbers[2] = {-1, -1};
  std::string texts[2];
  for (int round = 0; round < 2; ++round) {
    int fd = open_input(files.file.c_str());
    numbers[round] = fd;
    char text[4] = {};
    if (fd >= 0 && read(fd, text, 3) == 3) texts[round] = text;
    if (fd >= 0) close_fd(fd);
  }
  errno = 0;
  int dir_fd = open_input(files.dir.c_str());
  int dir_error = errno;
  const char* names[] = {"/dev/stdin", "/dev/stdout", "/dev/stderr", "/dev/fd/0"};
  int name_fds[4];
  for (int i = 0; i < 4; ++i) {
    name_fds[i] = open_input(names[i]);
    if (name_fds[i] >= 0) close_fd(name_fds[i]);
  }
  bool still_closed[3];
  for (int fd = 0; fd <= 2; ++fd)
    still_closed[fd] = fcntl(fd, F_GETFD) == -1;

  for (int fd = 0; fd <= 2; ++fd) {
    dup2(saved[fd], fd);
    close(saved[fd]);
  }
  for (int round = 0; round < 2; ++round) {
    EXPECT_GT(numbers[round], 2) << "round " << round;
    EXPECT_EQ(texts[round], "LF ") << "round " << round;
  }
  EXPECT_EQ(dir_fd, -1);
  EXPECT_EQ(dir_error, EISDIR);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(name_fds[i], -1) << names[i];
  for (int fd = 0; fd <= 2; ++fd)
    EXPECT_TRUE(still_closed[fd]) << "descriptor " << fd;
}

// A pipe reached as an input, or as standard output, is enlarged to 1 MiB or
// the system's limit; a pipe already that large, and a file, are left alone.
TEST(Pipes, InputsAndStandardStreamsAreEnlarged) {
#ifdef F_GETPIPE_SZ
  long allowed = 0;
  if (std::FILE* f = std::fopen("/proc/sys/fs/pipe-max-size", "r")) {
    if (std::fscanf(f, "%ld", &allowed) != 1) allowed = 0;
    std::fclose(f);
  }
  if (allowed <= 0) GTEST_SKIP() << "the system does not say its pipe-max-size";
  const int want = static_cast<int>(std::min(allowed, 1L << 20));
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const int before = fcntl(ends[0], F_GETPIPE_SZ);
  int fd = open_input(("/dev/fd/" + std::to_string(ends[0])).c_str());
  ASSERT_GE(fd, 0);
  EXPECT_EQ(fcntl(ends[1], F_GETPIPE_SZ), std::max(before, want)) << "input pipe";
  close_fd(fd);
  close(ends[0]);
  close(ends[1]);

  ASSERT_EQ(pipe(ends), 0);
  std::fflush(stdout);
  int saved = fcntl(1, F_DUPFD_CLOEXEC, 3);
  ASSERT_GE(saved, 3);
  dup2(ends[1], 1);
  prepare_standard_streams();
  int size = fcntl(ends[0], F_GETPIPE_SZ);
  dup2(saved, 1);
  close(saved);
  close(ends[0]);
  close(ends[1]);
  EXPECT_EQ(size, std::max(before, want)) << "standard output";
#else
  GTEST_SKIP() << "this system cannot set a pipe's size";
#endif
}

// The temporary file is in the folder of its name (a rename there never
// crosses file systems), with the mode a new file gets, and replaces the old
// file whole; in a missing folder nothing is created.
TEST(StagedOutput, TempFileBesideItsNameReplacesIt) {
  fixture_files files;
  std::string final_name = files.dir + "/OUT.PDF";
  char temp[4200];
  mode_t mask = umask(022);
  int fd = create_temp_beside(final_name.c_str(), temp, sizeof temp);
  umask(mask);
  ASSERT_GT(fd, 2);
  std::string t = temp;
  EXPECT_EQ(t.substr(0, files.dir.size() + 10), files.dir + "/.OUT.PDF.") << t;
  EXPECT_EQ(t.size(), files.dir.size() + 16) << t;
  struct stat st {};
  EXPECT_EQ(fstat(fd, &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_EQ(write_all(fd, "new", 3), 0);
  EXPECT_EQ(close_fd(fd), 0);
  if (std::FILE* f = std::fopen(final_name.c_str(), "wb")) {
    std::fputs("old text", f);
    std::fclose(f);
  }
  EXPECT_EQ(replace_file(temp, final_name.c_str()), 0);
  char text[16] = {};
  if (std::FILE* f = std::fopen(final_name.c_str(), "rb")) {
    EXPECT_EQ(std::fread(text, 1, sizeof text, f), 3u);
    std::fclose(f);
  }
  EXPECT_STREQ(text, "new");
  EXPECT_EQ(remove_file(temp), ENOENT);  // renamed away
  EXPECT_EQ(remove_file(final_name.c_str()), 0);

  errno = 0;
  std::string missing = files.dir + "/NO/OUT.PDF";
  EXPECT_EQ(create_temp_beside(missing.c_str(), temp, sizeof temp), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_STREQ(temp, "");
}

// A sweep of abandoned temporary files passes over one that a live writer
// still holds, and removes it once it is let go.
TEST(StagedOutput, AbandonedTempsGoHeldOnesStay) {
#ifdef __EMSCRIPTEN__
  GTEST_SKIP() << "emscripten's file system takes no locks";
#endif
  fixture_files files;
  std::string final_name = files.dir + "/OUT.PDF";
  char temp[4200];
  int fd = create_temp_beside(final_name.c_str(), temp, sizeof temp);
  ASSERT_GT(fd, 2);
  EXPECT_EQ(remove_abandoned_temp(temp), EBUSY);
  struct stat st {};
  EXPECT_EQ(stat(temp, &st), 0);
  EXPECT_EQ(close_fd(fd), 0);
  EXPECT_EQ(remove_abandoned_temp(temp), 0);
  EXPECT_NE(stat(temp, &st), 0);
  EXPECT_EQ(remove_file(temp), ENOENT);
}

}  // namespace

// The processors this process may use: as nproc counts them, where there is
// one to ask.
TEST(Processors, AsNprocCountsThem) {
  int n = usable_processors();
  EXPECT_GE(n, 1);
#ifdef __linux__
  if (std::FILE* p = popen("nproc 2>/dev/null", "r")) {
    int want = 0;
    bool read = std::fscanf(p, "%d", &want) == 1;
    pclose(p);
    if (read) {
      EXPECT_EQ(n, want);
    }
  }
#endif
}
