// The platform layer on POSIX systems.

#include "platform.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#if defined(__linux__)
#include <sched.h>
#endif
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "temp_name.h"

static_assert(sizeof(off_t) == 8, "large-file support: files over 2 GiB must open");

namespace {

// A pipe holds 64 KiB unless told otherwise: against the programs' 256 KiB
// buffers each write or read then waits on the process at the other end four
// times or more (bench/README.md has what it costs). 1 MiB takes a whole
// buffer with room to spare; more gains nothing. It is asked for only up to
// the system's pipe-max-size.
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

int usable_processors() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return 1;
#elif defined(_SC_NPROCESSORS_ONLN) && !defined(__EMSCRIPTEN__)
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 && n < 65536 ? static_cast<int>(n) : 1;
#else
  return 1;
#endif
}

const char* const STANDARD_INPUT_NAME = "/dev/stdin";
const char FOLDER_SEPARATOR = '/';

namespace {

// The length of the folder part of `name`, its last slash included.
std::size_t folder_length(const char* name) {
  const char* slash = std::strrchr(name, '/');
  return slash == nullptr ? 0 : static_cast<std::size_t>(slash - name) + 1;
}

// True when `st` is on the file system of /proc, whose links name open
// descriptors (/dev/stdout leads to /proc/self/fd/1) rather than files.
bool on_proc(const struct stat& st) {
  struct stat proc {};
  return stat("/proc/self/fd", &proc) == 0 && st.st_dev == proc.st_dev;
}

}  // namespace

int find_output(const char* name, char* file, std::size_t size) {
  std::size_t n = std::strlen(name);
  if (n == 0) return ENOENT;
  if (n >= size) return ENAMETOOLONG;
  struct stat target {};
  bool exists = stat(name, &target) == 0;
  if (!exists && errno != ENOENT) return errno;
  if (exists && S_ISDIR(target.st_mode)) return EISDIR;
  if (exists && !S_ISREG(target.st_mode)) return OUTPUT_STREAM;
  if (!exists && name[n - 1] == '/') return EISDIR;
  std::memcpy(file, name, n + 1);
  // The links of the last part, followed one by one to the file they name.
  char link[4096];
  for (int links = 0;; ++links) {
    struct stat st {};
    if (lstat(file, &st) != 0) {
      if (errno != ENOENT) return errno;
      if (exists) return OUTPUT_STREAM;  // a descriptor's name whose file has gone
      std::size_t dir = folder_length(file);
      if (dir == 0) return 0;
      char c = file[dir];
      file[dir] = '\0';
      struct stat folder {};
      int e = stat(file, &folder) != 0 ? errno : S_ISDIR(folder.st_mode) ? 0 : ENOTDIR;
      file[dir] = c;
      return e;
    }
    if (!S_ISLNK(st.st_mode)) {
      if (S_ISDIR(st.st_mode)) return EISDIR;
      return S_ISREG(st.st_mode) ? 0 : OUTPUT_STREAM;
    }
    if (on_proc(st)) return OUTPUT_STREAM;
    if (links == 40) return ELOOP;
    ssize_t k = readlink(file, link, sizeof link);
    if (k < 0) return errno;
    auto len = static_cast<std::size_t>(k);
    std::size_t dir = link[0] == '/' ? 0 : folder_length(file);
    if (len == sizeof link || dir + len >= size) return ENAMETOOLONG;
    std::memcpy(file + dir, link, len);
    file[dir + len] = '\0';
  }
}

int open_output_stream(const char* name) {
  int fd;
  do {
    fd = open(name, O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd < 0 ? -1 : above_standard(fd);
}

// Temporary files not yet renamed or removed, removed by the handler of every
// signal whose default action ends the program, unless the program started
// with it ignored: the asynchronous ones (SIGINT, SIGTERM, SIGHUP, SIGQUIT,
// SIGPIPE from a closed pipe, SIGXFSZ from a file-size limit, ...) and the
// faults (SIGSEGV, SIGABRT from an uncaught exception, ...). The table changes
// only while the asynchronous ones are blocked, so that their handler never
// sees half a name; a fault cannot be blocked, and comes from this thread's
// own code, never from the few stores that change the table.
namespace {

constexpr int ENDING_SIGNALS[] = {
    SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGPIPE,   SIGALRM,
    SIGUSR1, SIGUSR2, SIGXFSZ, SIGXCPU, SIGVTALRM, SIGPROF,
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};
constexpr int FAULT_SIGNALS[] = {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS};
char live_temps[LIVE_TEMPS_MAX][4096 + 64];
// Several threads may create and rename temporary files at once: the table
// changes under this lock too. The handler only reads it: at worst it sees a
// name being written, whose file then stays.
std::mutex live_temps_lock;

// Blocks the ending signals for its lifetime.
struct signals_held {
  sigset_t old{};
  signals_held() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : ENDING_SIGNALS)
      sigaddset(&set, sig);
    sigprocmask(SIG_BLOCK, &set, &old);
  }
  signals_held(const signals_held&) = delete;
  signals_held& operator=(const signals_held&) = delete;
  ~signals_held() { sigprocmask(SIG_SETMASK, &old, nullptr); }
};

void forget_temp(const char* name) {
  std::lock_guard<std::mutex> hold(live_temps_lock);
  for (auto& t : live_temps)
    if (std::strcmp(t, name) == 0) t[0] = '\0';
}

}  // namespace

extern "C" {
// Removes the temporary files, then ends the program by `sig` as if it had
// no handler. A fault raised again on return from here ends it the same way.
static void remove_temps_and_end(int sig) {
  for (auto& t : live_temps)
    if (t[0] != '\0') unlink(t);
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  sigaction(sig, &plain, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
}
}

namespace {

void catch_ending_signals() {
  static bool done = false;
  if (done) return;
  done = true;
  struct sigaction act {};
  act.sa_handler = remove_temps_and_end;
  act.sa_flags = SA_RESTART;
  sigemptyset(&act.sa_mask);
  for (int sig : ENDING_SIGNALS)
    sigaddset(&act.sa_mask, sig);
  // An ignored signal stays ignored; one the program handles itself (a
  // request to stop that it answers by finishing its work) and a fault
  // already handled (by a sanitizer's runtime, a debugger) are left to that
  // handler.
  auto take = [&act](int sig) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) != 0) return;
    if (old.sa_handler != SIG_DFL) return;
    sigaction(sig, &act, nullptr);
  };
  for (int sig : ENDING_SIGNALS)
    take(sig);
  for (int sig : FAULT_SIGNALS)
    take(sig);
}

// True when `name`, an existing file, may be opened for writing by this
// process, as a shell's redirection would open it (its effective user and
// groups; root may write any file).
bool may_write(const char* name) {
  return faccessat(AT_FDCWD, name, W_OK, AT_EACCESS) == 0;
}

// The new file takes the owner and group of the one it replaces where the
// process may give them (root may; anyone may give a group they are in),
// then every mode bit of it, set-group-ID too (which giving the owner would
// have cleared). The mode is what matters, so a refused owner is no error.
int take_owner_and_mode(int fd, const struct stat& old) {
  [[maybe_unused]] bool given = fchown(fd, old.st_uid, old.st_gid) == 0 ||
                                fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0;
  return fchmod(fd, old.st_mode & 07777);
}

}  // namespace

int create_temp_beside(const char* name, char* temp, std::size_t size) {
  catch_ending_signals();
  constexpr std::size_t six = 6;
  int n = temp_name_prefix(name, folder_length(name), temp, size);
  struct stat old {};
  bool replaces = stat(name, &old) == 0 && S_ISREG(old.st_mode);
  if (replaces && !may_write(name)) {
    temp[0] = '\0';
    return -1;  // errno from faccessat: EACCES, or EROFS
  }
  signals_held held;
  std::unique_lock<std::mutex> hold(live_temps_lock);
  char* slot = nullptr;
  for (auto& t : live_temps)
    if (t[0] == '\0') slot = t;
  int fd = -1;
  if (n < 0 || static_cast<std::size_t>(n) + six >= std::min(size, sizeof live_temps[0])) {
    errno = ENAMETOOLONG;
  } else if (slot == nullptr) {
    errno = EMFILE;
  } else {
    // Locked while this process holds it, so that another run's sweep of
    // abandoned temporary files (remove_abandoned_temp) passes it over. A
    // sweep that took the file between mkstemp and the lock holds the lock
    // or has removed the name: the file is then given up for another.
    for (int tries = 0; tries < 100; ++tries) {
      std::memcpy(temp + n, "XXXXXX", six + 1);
      fd = mkstemp(temp);
      if (fd < 0) break;
      struct stat mine {};
      struct stat there {};
      if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &mine) == 0 && lstat(temp, &there) == 0 &&
          mine.st_ino == there.st_ino && mine.st_dev == there.st_dev)
        break;
      close(fd);
      fd = -1;
      errno = EBUSY;
    }
  }
  if (fd >= 0) {
    std::memcpy(slot, temp, static_cast<std::size_t>(n) + six + 1);
    hold.unlock();
    // mkstemp gives 0600: the file takes the owner and bits of the one it
    // replaces, or the bits a file created under the final name would get.
    mode_t mask = umask(0);
    umask(mask);
    if ((fd = above_standard(fd)) >= 0 &&
        (replaces ? take_owner_and_mode(fd, old) : fchmod(fd, 0666 & ~mask)) == 0)
      return fd;
    int error = errno;
    if (fd >= 0) close(fd);
    unlink(temp);
    hold.lock();
    slot[0] = '\0';
    errno = error;
  }
  temp[0] = '\0';
  return -1;
}

int replace_file(const char* from, const char* to) {
  signals_held held;
  int e = rename(from, to) == 0 ? 0 : errno;
  if (e == 0) forget_temp(from);
  return e;
}

int rename_new(const char* from, const char* to) {
  signals_held held;
  int e = 0;
#if defined(__linux__) && defined(RENAME_NOREPLACE)
  e = renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0 ? 0 : errno;
  if (e == EINVAL || e == ENOSYS)
#endif
  {
    // Where the file system cannot refuse in the rename itself: a second
    // name made first (refused when taken), then the first removed.
    e = link(from, to) == 0 ? 0 : errno;
    if (e == 0) unlink(from);
  }
  if (e == 0) forget_temp(from);
  return e;
}

int sync_file(int fd) {
  return fsync(fd) == 0 ? 0 : errno;
}

int sync_folder(const char* name) {
  int fd = open(name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  // Some file systems refuse to flush a folder; their entries are then
  // as safe as the system makes them.
  int e = fsync(fd) == 0 || errno == EINVAL || errno == EROFS ? 0 : errno;
  close(fd);
  return e;
}

int remove_abandoned_temp(const char* name) {
  int fd = open(name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return errno;
  int e = 0;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0)
    e = errno == EWOULDBLOCK ? EBUSY : errno;
  else if (unlink(name) != 0)
    e = errno;
  close(fd);
  return e;
}

int remove_file(const char* name) {
  signals_held held;
  int e = unlink(name) == 0 ? 0 : errno;
  forget_temp(name);
  return e;
}

std::tm utc_time(std::time_t t) {
  std::tm out{};
  if (gmtime_r(&t, &out) == nullptr) out = std::tm{};
  return out;
}
