#include "out_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform.h"

void out_put(out_file& f, const void* data, std::size_t n) {
  f.offset += n;
  const auto* p = static_cast<const unsigned char*>(data);
  while (n > 0) {
    if (f.len == f.cap && !out_flush(f)) return;
    std::size_t k = std::min(n, f.cap - f.len);
    std::memcpy(f.buf + f.len, p, k);
    f.len += k;
    p += k;
    n -= k;
  }
}

bool out_flush(out_file& f) {
  if (f.error == 0 && f.len > 0) f.error = write_all(f.fd, f.buf, f.len);
  f.len = 0;
  return f.error == 0;
}

int open_staged(staged_file& s, const char* name) {
  std::size_t n = std::strlen(name);
  if (n >= STAGED_NAME_MAX) return ENAMETOOLONG;
  std::memcpy(s.final_name, name, n + 1);
  // The temporary name: a hidden file beside the final one.
  const char* slash = std::strrchr(name, '/');
  std::size_t dir = slash == nullptr ? 0 : static_cast<std::size_t>(slash - name) + 1;
  std::snprintf(s.temp_name, sizeof s.temp_name, "%.*s.%s.XXXXXX", static_cast<int>(dir), name,
                name + dir);
  s.fd = mkstemp(s.temp_name);
  if (s.fd < 0) return errno;
  // Started with a standard descriptor closed, the file would take its
  // number, and a message meant for that stream would land in the file.
  if (s.fd <= 2) {
    int high = fcntl(s.fd, F_DUPFD_CLOEXEC, 3);
    int e = errno;
    close(s.fd);
    s.fd = high;
    if (high < 0) {
      unlink(s.temp_name);
      return e;
    }
  }
  mode_t mask = umask(0);
  umask(mask);
  if (fchmod(s.fd, 0666 & ~mask) != 0) {
    int e = errno;
    discard_staged(s);
    return e;
  }
  return 0;
}

int commit_staged(staged_file& s) {
  int e = 0;
  if (close(s.fd) != 0) e = errno;
  s.fd = -1;
  if (e == 0 && rename(s.temp_name, s.final_name) != 0) e = errno;
  if (e != 0) unlink(s.temp_name);
  return e;
}

void discard_staged(staged_file& s) {
  if (s.fd >= 0) close(s.fd);
  s.fd = -1;
  unlink(s.temp_name);
}
