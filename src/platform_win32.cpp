// The platform layer on Windows, through the C runtime's descriptors.

#include "platform.h"

#include <cerrno>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#include <winternl.h>

// The C runtime must not expand wildcards in the arguments: "*.DAT" is a file
// name like any other.
extern "C" {
int _dowildcard = 0;
}

void prepare_standard_streams() {
  _setmode(0, _O_BINARY);
  _setmode(1, _O_BINARY);
  _setmode(2, _O_BINARY);
}

namespace {

// A descriptor for the same file above 2, or -1. _dup takes the lowest free
// number, so the low ones are held until it gives one above them.
int move_above_standard(int fd) {
  int held[3];
  int n = 0;
  int high = fd;
  while (high >= 0 && high <= 2) {
    held[n++] = high;
    high = _dup(fd);
  }
  int error = errno;
  for (int i = 0; i < n; ++i)
    _close(held[i]);
  errno = error;
  return high;
}

}  // namespace

int open_input(const char* name) {
  int fd = _open(name, _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    // Windows refuses to open a directory with "Permission denied".
    int error = errno;
    struct _stat64 st {};
    if (error == EACCES && _stat64(name, &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFDIR)
      error = EISDIR;
    errno = error;
    return -1;
  }
  if (fd <= 2 && (fd = move_above_standard(fd)) < 0) return -1;
  struct _stat64 st {};
  if (_fstat64(fd, &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFDIR) {
    _close(fd);
    errno = EISDIR;
    return -1;
  }
  return fd;
}

void close_fd(int fd) {
  _close(fd);
}

long long file_size(int fd) {
  struct _stat64 st {};
  if (_fstat64(fd, &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG) return -1;
  return static_cast<long long>(st.st_size);
}

long read_some(int fd, void* buf, std::size_t n) {
  if (n > 0x40000000) n = 0x40000000;
  return _read(fd, buf, static_cast<unsigned>(n));
}

int write_all(int fd, const void* buf, std::size_t n) {
  const char* p = static_cast<const char*>(buf);
  while (n > 0) {
    unsigned part = n > 0x40000000 ? 0x40000000u : static_cast<unsigned>(n);
    int r = _write(fd, p, part);
    if (r < 0) return errno != 0 ? errno : EIO;
    if (r == 0) return EIO;
    p += r;
    n -= static_cast<std::size_t>(r);
  }
  return 0;
}

static HANDLE handle_of(int fd) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

bool is_terminal(int fd) {
  DWORD mode = 0;
  HANDLE h = handle_of(fd);
  return h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) != 0;
}

// The file's index on its volume (its inode under wine), or 0.
static unsigned long long file_index(HANDLE h) {
  using query_fn = LONG(WINAPI*)(HANDLE, IO_STATUS_BLOCK*, void*, ULONG, ULONG);
  static const auto query = reinterpret_cast<query_fn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationFile")));
  constexpr ULONG file_internal_information = 6;
  IO_STATUS_BLOCK status{};
  LARGE_INTEGER index{};
  if (query == nullptr || query(h, &status, &index, sizeof index, file_internal_information) < 0)
    return 0;
  return static_cast<unsigned long long>(index.QuadPart);
}

bool same_stream(int a, int b) {
  HANDLE ha = handle_of(a);
  HANDLE hb = handle_of(b);
  if (ha == INVALID_HANDLE_VALUE || hb == INVALID_HANDLE_VALUE) return false;
  if (ha == hb) return true;
  // Windows 10 compares the kernel objects themselves: this covers handles
  // duplicated by the shell, pipes included.
  using compare_fn = BOOL(WINAPI*)(HANDLE, HANDLE);
  if (HMODULE k = GetModuleHandleW(L"kernelbase.dll")) {
    auto compare = reinterpret_cast<compare_fn>(
        reinterpret_cast<void*>(GetProcAddress(k, "CompareObjectHandles")));
    if (compare != nullptr && compare(ha, hb)) return true;
  }
  DWORD type = GetFileType(ha);
  if (type != GetFileType(hb)) return false;
  if (type == FILE_TYPE_CHAR) return is_terminal(a) && is_terminal(b);
  if (type != FILE_TYPE_DISK && type != FILE_TYPE_PIPE) return false;
  // Separate handles to one file or pipe (wine opens one per descriptor).
  unsigned long long ia = file_index(ha);
  if (ia == 0 || ia != file_index(hb)) return false;
  BY_HANDLE_FILE_INFORMATION va{};
  BY_HANDLE_FILE_INFORMATION vb{};
  if (type == FILE_TYPE_DISK && GetFileInformationByHandle(ha, &va) &&
      GetFileInformationByHandle(hb, &vb))
    return va.dwVolumeSerialNumber == vb.dwVolumeSerialNumber;
  return true;
}
