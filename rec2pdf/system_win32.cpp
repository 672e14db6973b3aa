// rec2pdf's system layer on Windows: the wide calls, names converted from
// and to UTF-8.
#include "system.h"

#include <fcntl.h>
#include <io.h>
#include <cerrno>

#include <windows.h>

namespace {

std::wstring wide(const std::string& s) {
  // With length -1 the count includes the terminating null, which pop_back drops below. When the
  // conversion fails, n is 0 and the one placeholder character is dropped instead, giving an empty
  // string.
  int n = MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, nullptr, 0);
  std::wstring w(n > 0 ? static_cast<std::size_t>(n) : 1, L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, w.data(), n);
  w.pop_back();
  return w;
}

std::string narrow(const wchar_t* w) {
  int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
  std::string s(n > 0 ? static_cast<std::size_t>(n) : 1, '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, w, -1, s.data(), n, nullptr, nullptr);
  s.pop_back();
  return s;
}

// Must run before another Windows call replaces the last error. The callers compare against ENOENT
// and EEXIST, so make_folders depends on these mappings.
int errno_of_last() {
  switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
      return EACCES;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
      return ENOSPC;
    default:
      // transient_error counts EIO as worth trying again, so an error not listed here that reaches
      // it through make_folders makes the file a candidate for a retry.
      return EIO;
  }
}

// FILETIME's 100-nanosecond steps from 1601 as nanoseconds from 1970.
std::int64_t unix_ns(FILETIME t) {
  // FILETIME comes as two 32-bit halves, joined here before the arithmetic. A value 10000000 steps
  // past the 1970 mark gives 1000000000 ns, one second.
  ULARGE_INTEGER u{};
  u.LowPart = t.dwLowDateTime;
  u.HighPart = t.dwHighDateTime;
  return (static_cast<std::int64_t>(u.QuadPart) - 116444736000000000LL) * 100;
}

// One argument as the C runtime's parser of a command line reads it back.
void append_quoted(std::wstring& line, const std::wstring& arg) {
  if (!line.empty()) line += L' ';
  // Quoted even without spaces, so that an empty argument survives as "".
  line += L'"';
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are special to the parser just before a quote, so they are held back until the
    // next character is known. Before a quote they are doubled and one more escapes it: one
    // backslash and a quote become three and the quote. Before other characters they go out
    // unchanged.
    line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(2 * backslashes, L'\\');
  line += L'"';
}

volatile LONG stop_flag = 0;

// Windows calls this on a thread of its own, hence the interlocked write. TRUE says the event is
// handled, so that Ctrl+C does not go on to the default handler, which ends the process.
BOOL WINAPI note_stop(DWORD) {
  InterlockedExchange(&stop_flag, 1);
  return TRUE;
}

}  // namespace

file_info info_of(const std::string& path) {
  file_info f;
  WIN32_FILE_ATTRIBUTE_DATA d{};
  if (GetFileAttributesExW(wide(path).c_str(), GetFileExInfoStandard, &d) == 0) return f;
  f.exists = true;
  f.folder = (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  f.regular = !f.folder;
  // The high half is widened before the shift; sizes of 4 GiB and more need it.
  f.size = static_cast<std::int64_t>((static_cast<unsigned long long>(d.nFileSizeHigh) << 32) |
                                     d.nFileSizeLow);
  f.mtime_ns = unix_ns(d.ftLastWriteTime);
  return f;
}

int list_folder(const std::string& path, std::vector<std::string>& names) {
  names.clear();
  WIN32_FIND_DATAW d{};
  HANDLE h = FindFirstFileW(wide(path + "\\*").c_str(), &d);
  if (h == INVALID_HANDLE_VALUE) return errno_of_last();
  // FindFirstFileW has already delivered the first entry, so the body runs before the next is
  // asked for.
  do {
    std::string name = narrow(d.cFileName);
    if (name != "." && name != "..") names.push_back(std::move(name));
  } while (FindNextFileW(h, &d) != 0);
  FindClose(h);
  return 0;
}

int open_append(const std::string& path) {
  // Binary mode keeps the C runtime from turning "\n" into "\r\n".
  return _wopen(wide(path).c_str(), _O_WRONLY | _O_CREAT | _O_APPEND | _O_BINARY, 0666);
}

int make_folders(const std::string& path) {
  if (path.empty()) return 0;
  if (CreateDirectoryW(wide(path).c_str(), nullptr) != 0) return 0;
  int e = errno_of_last();
  if (e == EEXIST) return info_of(path).folder ? 0 : ENOTDIR;
  if (e != ENOENT) return e;
  // Either separator may end the parent's name. The parent is made first, then this folder is
  // tried again; one that has appeared meanwhile is accepted.
  std::size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos || slash == 0) return ENOENT;
  e = make_folders(path.substr(0, slash));
  if (e != 0) return e;
  return CreateDirectoryW(wide(path).c_str(), nullptr) != 0 ||
                 GetLastError() == ERROR_ALREADY_EXISTS
             ? 0
             : errno_of_last();
}

int run_program(const std::vector<std::string>& args, int& status) {
  std::wstring line;
  for (const std::string& a : args)
    append_quoted(line, wide(a));
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // CreateProcessW may write into the command line, so it gets the string's own buffer. With no
  // application name given, the program is taken from the first quoted argument.
  if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                     &pi) == 0)
    return errno_of_last();
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  // Exit codes are unsigned 32-bit values; one above 0x7FFFFFFF comes out negative.
  status = static_cast<int>(code);
  return 0;
}

void take_stop_requests() {
  SetConsoleCtrlHandler(note_stop, TRUE);
}

bool stop_requested() {
  return stop_flag != 0;
}

void sleep_ms(int ms) {
  Sleep(static_cast<DWORD>(ms));
}

double clock_seconds() {
  LARGE_INTEGER f{};
  LARGE_INTEGER t{};
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&t);
  return static_cast<double>(t.QuadPart) / static_cast<double>(f.QuadPart);
}
