// The platform layer on Windows, through the C runtime's descriptors.

#include "platform.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#include <winternl.h>

#include "temp_name.h"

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

int close_fd(int fd) {
  return _close(fd) == 0 ? 0 : errno;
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

int terminal_columns(int fd) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  HANDLE h = handle_of(fd);
  if (h == INVALID_HANDLE_VALUE || GetConsoleScreenBufferInfo(h, &info) == 0) return 0;
  return info.srWindow.Right - info.srWindow.Left + 1;
}

int usable_processors() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) == 0 || process == 0) return 1;
  int n = 0;
  for (; process != 0; process &= process - 1)
    ++n;
  return n;
}

// Windows has no name for standard input that a program can open.
const char* const STANDARD_INPUT_NAME = nullptr;
const char FOLDER_SEPARATOR = '\\';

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

namespace {

// `name`, UTF-8, as the UTF-16 that the wide calls take. False when it is not
// UTF-8.
bool wide_name(const char* name, std::wstring& out) {
  int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, nullptr, 0);
  if (n <= 0) return false;
  out.assign(static_cast<std::size_t>(n), L'\0');
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, out.data(), n) != n)
    return false;
  out.pop_back();  // the terminator, which the string holds anyway
  return true;
}

// The errno value closest to a Windows error code.
int errno_of(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_CURRENT_DIRECTORY:
      return EACCES;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
      return EINVAL;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    default:
      return EIO;
  }
}

}  // namespace

namespace {

// The length of the folder part of `name`: up to its last slash or
// backslash, or a drive's colon ("C:NAME").
std::size_t folder_length(const char* name) {
  std::size_t dir = 0;
  for (std::size_t i = 0; name[i] != '\0'; ++i)
    if (name[i] == '/' || name[i] == '\\' || (i == 1 && name[i] == ':')) dir = i + 1;
  return dir;
}

}  // namespace

int find_output(const char* name, char* file, std::size_t size) {
  std::size_t n = std::strlen(name);
  if (n == 0) return ENOENT;
  if (n >= size) return ENAMETOOLONG;
  std::wstring wide;
  if (!wide_name(name, wide)) return EINVAL;
  struct _stat64 st {};
  if (_wstat64(wide.c_str(), &st) == 0) {
    if ((st.st_mode & _S_IFMT) == _S_IFDIR) return EISDIR;
    if ((st.st_mode & _S_IFMT) != _S_IFREG) return OUTPUT_STREAM;
  } else {
    if (name[n - 1] == '/' || name[n - 1] == '\\') return EISDIR;
    // A new file: its folder must be there ("C:" and a root always are).
    std::size_t dir = folder_length(name);
    if (dir > 1 && name[dir - 1] != ':') {
      std::wstring folder;
      std::string part(name, dir - 1);
      if (!wide_name(part.c_str(), folder)) return EINVAL;
      if (!folder.empty() && folder.back() != L':') {
        if (_wstat64(folder.c_str(), &st) != 0) return ENOENT;
        if ((st.st_mode & _S_IFMT) != _S_IFDIR) return ENOTDIR;
      }
    }
  }
  std::memcpy(file, name, n + 1);
  return 0;
}

int open_output_stream(const char* name) {
  std::wstring wide;
  if (!wide_name(name, wide)) {
    errno = EINVAL;
    return -1;
  }
  int fd = _wopen(wide.c_str(), _O_WRONLY | _O_APPEND | _O_BINARY);
  if (fd >= 0 && fd <= 2) fd = move_above_standard(fd);
  return fd;
}

int create_temp_beside(const char* name, char* temp, std::size_t size) {
  std::size_t dir = folder_length(name);
  int prefix = temp_name_prefix(name, dir, temp, size);
  // A read-only file is not replaced, as a redirection could not write it
  // (MoveFileExW would refuse it too, or, under some emulations, drop the
  // attribute with the file).
  std::wstring wide_final;
  if (wide_name(name, wide_final)) {
    DWORD attributes = GetFileAttributesW(wide_final.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
        (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
      temp[0] = '\0';
      errno = EACCES;
      return -1;
    }
  }
  static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static unsigned long long count = 0;
  int error = prefix < 0 || static_cast<std::size_t>(prefix) + 6 >= size ? ENAMETOOLONG : EEXIST;
  // The six letters from the clock, the process and a count; another try
  // when that name is taken.
  for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    auto v = static_cast<unsigned long long>(now.QuadPart) ^
             (static_cast<unsigned long long>(GetCurrentProcessId()) << 40) ^
             (++count * 0x9E3779B97F4A7C15ULL);
    for (int k = 0; k < 6; ++k, v /= 62)
      temp[prefix + k] = letters[v % 62];
    temp[prefix + 6] = '\0';
    std::wstring wide;
    if (!wide_name(temp, wide)) {
      error = EINVAL;
      break;
    }
    // No security attributes: the file takes those a new file in the folder
    // inherits, as `name` would.
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      error = errno_of(GetLastError());
      continue;
    }
    int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(h), _O_BINARY);
    if (fd < 0) {
      error = errno;
      CloseHandle(h);
    } else if (fd <= 2 && (fd = move_above_standard(fd)) < 0) {
      error = errno;
    } else {
      return fd;
    }
    DeleteFileW(wide.c_str());
    break;
  }
  temp[0] = '\0';
  errno = error;
  return -1;
}

int replace_file(const char* from, const char* to) {
  std::wstring wide_from;
  std::wstring wide_to;
  if (!wide_name(from, wide_from) || !wide_name(to, wide_to)) return EINVAL;
  if (MoveFileExW(wide_from.c_str(), wide_to.c_str(), MOVEFILE_REPLACE_EXISTING) == 0)
    return errno_of(GetLastError());
  return 0;
}

int rename_new(const char* from, const char* to) {
  std::wstring wide_from;
  std::wstring wide_to;
  if (!wide_name(from, wide_from) || !wide_name(to, wide_to)) return EINVAL;
  if (MoveFileExW(wide_from.c_str(), wide_to.c_str(), 0) == 0) return errno_of(GetLastError());
  return 0;
}

int sync_file(int fd) {
  return FlushFileBuffers(handle_of(fd)) != 0 ? 0 : errno_of(GetLastError());
}

int sync_folder(const char*) {
  return 0;
}

// A temporary file still open in the process writing it cannot be removed
// (it was created without FILE_SHARE_DELETE), so the plain removal is safe.
int remove_abandoned_temp(const char* name) {
  return remove_file(name);
}

int remove_file(const char* name) {
  std::wstring wide;
  if (!wide_name(name, wide)) return EINVAL;
  return DeleteFileW(wide.c_str()) != 0 ? 0 : errno_of(GetLastError());
}

// Through FILETIME, which runs to the year 30827: the C runtime's gmtime
// stops at 3000, and a PDF date runs to 9999.
std::tm utc_time(std::time_t t) {
  std::tm out{};
  // FILETIME counts 100-nanosecond steps from 1601.
  constexpr long long from_1601 = 11644473600LL;
  constexpr long long most = 0x7FFFFFFFFFFFFFFFLL / 10000000 - from_1601;
  auto seconds = static_cast<long long>(t);
  if (seconds < -from_1601 || seconds > most) return out;
  ULARGE_INTEGER ticks{};
  ticks.QuadPart = static_cast<unsigned long long>(seconds + from_1601) * 10000000ULL;
  FILETIME file_time{ticks.LowPart, ticks.HighPart};
  SYSTEMTIME st{};
  if (FileTimeToSystemTime(&file_time, &st) == 0) return out;
  static const int days_before[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  int year = st.wYear;
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  out.tm_year = year - 1900;
  out.tm_mon = st.wMonth - 1;
  out.tm_mday = st.wDay;
  out.tm_hour = st.wHour;
  out.tm_min = st.wMinute;
  out.tm_sec = st.wSecond;
  out.tm_wday = st.wDayOfWeek;
  out.tm_yday = days_before[st.wMonth - 1] + st.wDay - 1 + (leap && st.wMonth > 2 ? 1 : 0);
  return out;
}
