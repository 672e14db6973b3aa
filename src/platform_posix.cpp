// The platform layer on POSIX systems.

#include "platform.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

static_assert(sizeof(off_t) == 8, "large-file support: files over 2 GiB must open");

namespace {

// A pipe holds 64 KiB unless told otherwise: against the programs' 256 KiB
// buffers each write or read then waits on the process at the other end four
// times or more (rec2job's band-heavy output through `| cat`: 952 ms against
// 174 ms with 1 MiB). 1 MiB takes a whole buffer with room to spare; more
// gains nothing. It is asked for only up to the system's pipe-max-size.
constexpr int PIPE_SIZE_WANTED = 1 << 20;

// The system's pipe-max-size, read once; 0 where it cannot be read.
int pipe_size_allowed() {
  static const int allowed = [] {
    int fd = open("/proc/sys/fs/pipe-max-size", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char text[24] = {};
    long n = read_some(fd, text, sizeof text - 1);
    close(fd);
    return n > 0 ? std::atoi(text) : 0;
  }();
  return allowed;
}

// Enlarges the pipe open on `fd` towards PIPE_SIZE_WANTED; leaves anything
// else, and a pipe whose enlarging is refused, as it is.
void enlarge_pipe(int fd) {
#ifdef F_SETPIPE_SZ
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) return;
  int have = fcntl(fd, F_GETPIPE_SZ);
  if (have < 0 || have >= PIPE_SIZE_WANTED) return;
  int want = std::min(PIPE_SIZE_WANTED, pipe_size_allowed());
  if (want > have) fcntl(fd, F_SETPIPE_SZ, want);
#else
  (void)fd;
#endif
}

}  // namespace

// Binary and text are one here, and a closed standard descriptor stays closed:
// its name (/dev/stdin, /dev/fd/1) then names nothing, and writes to it fail.
// Standard input and output are enlarged where they are pipes.
void prepare_standard_streams() {
  enlarge_pipe(0);
  enlarge_pipe(1);
}

namespace {

// Started with a standard descriptor closed, a file takes its number: `fd`
// moved above 2, so that nothing meant for that stream ever reaches the file,
// or -1 with errno set (and `fd` closed).
int above_standard(int fd) {
  if (fd > 2) return fd;
  int high = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  int error = errno;
  close(fd);
  errno = error;
  return high;
}

}  // namespace

int open_input(const char* name) {
  int fd;
  do {
    fd = open(name, O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0 || (fd = above_standard(fd)) < 0) return -1;
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    errno = EISDIR;
    return -1;
  }
  if (S_ISFIFO(st.st_mode)) enlarge_pipe(fd);
  return fd;
}

int close_fd(int fd) {
  return close(fd) == 0 ? 0 : errno;
}

long long file_size(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<long long>(st.st_size);
}

long read_some(int fd, void* buf, std::size_t n) {
  for (;;) {
    ssize_t r = read(fd, buf, n);
    if (r >= 0 || errno != EINTR) return static_cast<long>(r);
  }
}

int write_all(int fd, const void* buf, std::size_t n) {
  const char* p = static_cast<const char*>(buf);
  while (n > 0) {
    ssize_t r = write(fd, p, n);
    if (r < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (r == 0) return EIO;
    p += r;
    n -= static_cast<std::size_t>(r);
  }
  return 0;
}

bool same_stream(int a, int b) {
  struct stat sa {};
  struct stat sb {};
  if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool is_terminal(int fd) {
  return isatty(fd) != 0;
}

int terminal_columns(int fd) {
  struct winsize size {};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

const char* const STANDARD_INPUT_NAME = "/dev/stdin";

int create_temp_beside(const char* name, char* temp, std::size_t size) {
  const char* slash = std::strrchr(name, '/');
  std::size_t dir = slash == nullptr ? 0 : static_cast<std::size_t>(slash - name) + 1;
  int n = std::snprintf(temp, size, "%.*s.%s.XXXXXX", static_cast<int>(dir), name, name + dir);
  int fd = -1;
  if (n < 0 || static_cast<std::size_t>(n) >= size) {
    errno = ENAMETOOLONG;
  } else if ((fd = mkstemp(temp)) >= 0) {
    // mkstemp gives 0600; a file created under the final name would get what
    // the umask leaves of 0666.
    mode_t mask = umask(0);
    umask(mask);
    if ((fd = above_standard(fd)) >= 0 && fchmod(fd, 0666 & ~mask) == 0) return fd;
    int error = errno;
    if (fd >= 0) close(fd);
    unlink(temp);
    errno = error;
  }
  temp[0] = '\0';
  return -1;
}

int replace_file(const char* from, const char* to) {
  return rename(from, to) == 0 ? 0 : errno;
}

int remove_file(const char* name) {
  return unlink(name) == 0 ? 0 : errno;
}

std::tm utc_time(std::time_t t) {
  std::tm out{};
  if (gmtime_r(&t, &out) == nullptr) out = std::tm{};
  return out;
}
