// What rec2pdf asks of the system beyond the core's platform layer: folders
// listed and made, a file's size and time, programs run with an argument
// vector, stop requests, sleeping and a clock. system_posix.cpp or
// system_win32.cpp, chosen by the build; names are UTF-8 on Windows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct file_info {
  bool exists = false;
  bool folder = false;
  bool regular = false;
  std::int64_t size = 0;
  std::int64_t mtime_ns = 0;  // the modification time, nanoseconds since 1970 (UTC)
};

// What `path` is, following symbolic links; `exists` false when it is not
// there (or not reachable).
file_info info_of(const std::string& path);

// The names in the folder `path`, "." and ".." left out, in no order.
// Returns 0 or the system's error number.
int list_folder(const std::string& path, std::vector<std::string>& names);

// Opens `path` for appending, made when missing (0666 less the umask).
// Returns a descriptor, or -1 with errno set.
int open_append(const std::string& path);

// Makes the folder `path` and those above it that are missing. Returns 0 or
// the system's error number.
int make_folders(const std::string& path);

// Runs `args[0]`, found on PATH, with `args` as its argument vector (no
// shell), its standard input closed to it, and waits for it. Returns 0 with
// the exit status in `status` (128 + the signal's number when one ended
// it), or the system's error number when it did not start.
int run_program(const std::vector<std::string>& args, int& status);

// From now on SIGINT and SIGTERM (on Windows Ctrl+C and Ctrl+Break and the
// console's closing) ask the program to stop instead of ending it:
// stop_requested() turns true, and a wait in sleep_ms or folder_events ends
// early.
void take_stop_requests();
bool stop_requested();

void sleep_ms(int ms);
// Seconds on a clock that never goes back.
double clock_seconds();
