/*
 * Buffers bytes on their way to a descriptor, and stages a file under a temporary name that takes
 * the final one only in commit_staged. The first write error stays in the out_file, and later
 * bytes are dropped. Without a commit, the destructor closes and removes the temporary file.
 */
#include "render/out_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform.h"

void out_put(out_file& f, const void* data, std::size_t n) {
  // Counts bytes still in the buffer too, since the PDF writer records this as each object's
  // position.
  f.offset += n;
  const auto* p = static_cast<const unsigned char*>(data);
  while (n > 0) {
    if (f.len == f.cap && !out_flush(f)) return;
    // With cap 8, len 6 and n 5, this copies 2, then 3 after a flush.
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
  int e = find_output(name, s.final_name, sizeof s.final_name);
  if (e == OUTPUT_STREAM) {
    s.fd = open_output_stream(name);
    return s.fd < 0 ? errno : 0;
  }
  if (e != 0) return e;
  s.fd = create_temp_beside(s.final_name, s.temp_name, sizeof s.temp_name);
  if (s.fd >= 0) return 0;
  e = errno;
  // Refused, though the file opens for writing: the folder is what refuses.
  if (e == EACCES) {
    int fd = open_output_stream(s.final_name);
    if (fd >= 0) {
      close_fd(fd);
      return FOLDER_NOT_WRITABLE;
    }
  }
  return e;
}

std::string open_staged_error(std::string_view name, int e) {
  if (e == FOLDER_NOT_WRITABLE)
    return std::string(name) + ": cannot replace it: its folder is not writable";
  return std::string(name) + ": cannot create: " + std::strerror(e);
}

int commit_staged(staged_file& s) {
  int e = close_fd(s.fd);
  s.fd = -1;
  if (s.temp_name[0] == '\0') return e;  // a device
  // Skipped when closing failed, so the final name is left alone.
  if (e == 0) e = replace_file(s.temp_name, s.final_name);
  if (e != 0) remove_file(s.temp_name);
  // Keeps the destructor from removing the name again.
  s.temp_name[0] = '\0';
  return e;
}

staged_file::~staged_file() {
  if (fd >= 0) close_fd(fd);
  if (temp_name[0] != '\0') remove_file(temp_name);
}
