// rec2pdf's system layer on POSIX systems.
#include "system.h"

#include <cerrno>
#include <csignal>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

file_info info_of(const std::string& path) {
  file_info f;
  struct stat st {};
  // A failed stat, whatever the reason, leaves the defaults in place: the caller sees a path that
  // does not exist and gets no error number.
  if (stat(path.c_str(), &st) != 0) return f;
  f.exists = true;
  f.folder = S_ISDIR(st.st_mode);
  f.regular = S_ISREG(st.st_mode);
  f.size = static_cast<std::int64_t>(st.st_size);
  // Widened before the multiplication so that it is done in 64 bits: 2 s and 5 ns give 2000000005.
  f.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return f;
}

int list_folder(const std::string& path, std::vector<std::string>& names) {
  names.clear();
  DIR* d = opendir(path.c_str());
  if (d == nullptr) return errno;
  // readdir returns null both at the end and on failure; errno, zeroed beforehand, tells the two
  // apart.
  errno = 0;
  while (const dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  // Taken before closedir, which can set errno itself. After a read error the names found so far
  // stay in the list.
  int error = errno;
  closedir(d);
  return error;
}

int open_append(const std::string& path) {
  return open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
}

int make_folders(const std::string& path) {
  if (path.empty()) return 0;
  if (mkdir(path.c_str(), 0777) == 0) return 0;
  if (errno == EEXIST) return info_of(path).folder ? 0 : ENOTDIR;
  if (errno != ENOENT) return errno;
  // A parent is missing: the part before the last slash is made first, then mkdir is tried again.
  // With only "a" there, "a/b/c" fails, the inner call makes "a/b", and the second mkdir makes
  // "c".
  std::size_t slash = path.find_last_of('/', path.size() - 1);
  if (slash == std::string::npos || slash == 0) return ENOENT;
  int e = make_folders(path.substr(0, slash));
  if (e != 0) return e;
  // EEXIST counts as success: another process may have made the folder meanwhile, or the path ends
  // in a slash, as "a/b/", and the inner call for "a/b" made it.
  return mkdir(path.c_str(), 0777) == 0 || errno == EEXIST ? 0 : errno;
}

// `args` must hold at least the program's name. The vector built here borrows the strings of
// `args` and needs the null at its end.
int run_program(const std::vector<std::string>& args, int& status) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (const std::string& a : args)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The child starts with the default handling of the stop signals.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  posix_spawnattr_setsigdefault(&attr, &set);
  sigemptyset(&set);
  posix_spawnattr_setsigmask(&attr, &set);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = 0;
  int e = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (e != 0) return e;
  int w = 0;
  // A stop signal handled by note_stop breaks this wait with EINTR. Waiting again lets the child
  // finish and be reaped, so that `status` is filled.
  while (waitpid(pid, &w, 0) < 0)
    if (errno != EINTR) return errno;
  // An exit with 3 gives 3; a child ended by SIGTERM (15) gives 143.
  status = WIFEXITED(w) ? WEXITSTATUS(w) : 128 + WTERMSIG(w);
  // posix_spawnp reports a program not found as exit status 127 of the
  // child on some systems.
  return 0;
}

namespace {

// The type a signal handler may portably write. Nothing sets it back to 0, so a request stays in
// force.
volatile std::sig_atomic_t stop_flag = 0;

extern "C" void note_stop(int) {
  stop_flag = 1;
}

}  // namespace

void take_stop_requests() {
  struct sigaction act {};
  act.sa_handler = note_stop;
  sigemptyset(&act.sa_mask);
  // No SA_RESTART: a wait in poll or nanosleep ends at once.
  sigaction(SIGINT, &act, nullptr);
  sigaction(SIGTERM, &act, nullptr);
}

bool stop_requested() {
  return stop_flag != 0;
}

void sleep_ms(int ms) {
  // Split because tv_nsec must stay below one second: 1500 ms is 1 s and 500000000 ns.
  timespec t{ms / 1000, static_cast<long>(ms % 1000) * 1000000};
  nanosleep(&t, nullptr);
}

double clock_seconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}
