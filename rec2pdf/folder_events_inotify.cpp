// Arrivals in a folder through Linux's inotify. Only IN_CLOSE_WRITE (a
// writer closed the file) and IN_MOVED_TO (a file renamed into the folder)
// count: a file still being written, or only made, is not taken.
#include "folder_events.h"

#include <cerrno>
#include <cstring>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

bool open_events(folder_events& e, const std::string& folder) {
  e.fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (e.fd < 0) return false;
  if (inotify_add_watch(e.fd, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_ONLYDIR) < 0) {
    close_events(e);
    return false;
  }
  return true;
}

void wait_events(folder_events& e, int ms, std::vector<std::string>& names, bool& overflow) {
  pollfd p{e.fd, POLLIN, 0};
  if (poll(&p, 1, ms) <= 0) return;
  alignas(inotify_event) char buf[64 * 1024];
  for (;;) {
    ssize_t n = read(e.fd, buf, sizeof buf);
    if (n <= 0) return;
    for (ssize_t at = 0; at < n;) {
      inotify_event ev{};
      std::memcpy(&ev, buf + at, sizeof ev);
      if ((ev.mask & IN_Q_OVERFLOW) != 0) overflow = true;
      if ((ev.mask & IN_ISDIR) == 0 && ev.len > 0 &&
          (ev.mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) != 0)
        names.emplace_back(buf + at + sizeof ev);
      at += static_cast<ssize_t>(sizeof ev + ev.len);
    }
  }
}

void close_events(folder_events& e) {
  if (e.fd >= 0) close(e.fd);
  e.fd = -1;
}
