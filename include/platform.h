// The few system services the programs need, the same on POSIX systems and on
// Windows: raw binary reads and writes on descriptors, opening an input file,
// telling where the standard streams go, output files that appear whole (a
// temporary file beside the final name, renamed over it) or are written
// straight into a device, and the calendar.
//
// Names are UTF-8 on Windows, as the programs' manifest makes them.
#pragma once

#include <cstddef>
#include <ctime>

// Puts the standard streams in binary mode where text and binary differ. A
// closed standard stream stays closed: its name opens nothing, and writes to a
// closed standard output fail with "Bad file descriptor". Where standard input
// or output is a pipe, the pipe is enlarged (on Linux to 1 MiB, or the
// system's pipe-max-size if that is less; left as it is where refused), so
// that a whole buffer goes through without waiting on the other end.
void prepare_standard_streams();

// Opens `name` for binary reading. Returns a descriptor above 2, even when a
// standard descriptor is closed, so that no write meant for a standard stream
// reaches an input file. Returns -1 with errno set when it does not open, and
// with errno EISDIR when it is a directory. A pipe (/dev/stdin, a FIFO) is
// enlarged as prepare_standard_streams enlarges standard input.
int open_input(const char* name);
// Closes `fd`. Returns 0, or the system's error number (some file systems
// report a failed write only here).
int close_fd(int fd);
// The size in bytes of the regular file open on `fd`; -1 for anything else (a
// pipe, a terminal, a device).
long long file_size(int fd);

// Reads up to `n` bytes; returns the count, 0 at the end of the data, -1 on an
// error. Retries interrupted calls.
long read_some(int fd, void* buf, std::size_t n);

// Writes all `n` bytes. Returns 0, or the system's error number.
int write_all(int fd, const void* buf, std::size_t n);

// True when descriptors `a` and `b` lead to the same file, pipe or device.
bool same_stream(int a, int b);
// True when `fd` is a terminal (a console on Windows).
bool is_terminal(int fd);
// The width in columns of the terminal (console) on `fd`; 0 when it is none
// or does not say.
int terminal_columns(int fd);
// The processors this process may run on, as nproc counts them (its
// affinity mask); 1 where the system does not say.
int usable_processors();
// Whether this build can start threads: the WebAssembly build has none (nor
// the exceptions a failed start would throw).
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
inline constexpr bool THREADS_AVAILABLE = false;
#else
inline constexpr bool THREADS_AVAILABLE = true;
#endif
// The name that opens standard input as a file ("/dev/stdin"), or null
// where there is none.
extern const char* const STANDARD_INPUT_NAME;
// The byte that separates the folders of a path as the system writes them:
// '/' on POSIX, '\\' on Windows (where '/' separates them too). Where it is
// the separator it is in no file's name, so a path shows it as it is.
extern const char FOLDER_SEPARATOR;

// Where the output named `name` goes, found before anything is written:
// 0 with the name of the regular file to write (through create_temp_beside)
// in `file`, of `size` bytes: `name`, or the file that its symbolic links lead
// to, which need not exist yet. OUTPUT_STREAM when `name` exists and is
// neither a regular file nor a folder (a device, a FIFO, a socket) or names
// an open descriptor (/dev/stdout): the output goes straight into it, opened
// by open_output_stream. Otherwise the system's error number: EISDIR for a
// folder or a new name ending in a slash, ENOENT or ENOTDIR when its folder is
// not there (ENOENT for an empty name too), ENAMETOOLONG when it does not fit.
int find_output(const char* name, char* file, std::size_t size);
inline constexpr int OUTPUT_STREAM = -1;
// Opens `name`, which find_output called a stream, for writing as it is:
// nothing is created or replaced, and a file is appended to. Returns a
// descriptor above 2, or -1 with errno set.
int open_output_stream(const char* name);

// Creates a new, empty file for binary writing beside `name`: in its folder,
// named "." NAME "." and six letters or digits that no file there has yet (a
// NAME too long for that is cut, and a "~" and eight hexadecimal digits
// added), with the permission bits of the regular file `name` when there is
// one, or else those that creating `name` would give (on POSIX 0666 less the
// umask). A regular file `name` that this process could not open for writing
// (read-only to it, or on Windows marked read-only) is not replaced: EACCES.
// On POSIX the new file takes every mode bit of the one it replaces, and its
// owner and group where the process may give them (root may). Writes the
// temporary name to `temp`, of `size` bytes. Returns a descriptor above 2, or
// -1 with errno set (ENAMETOOLONG when the name does not fit), no file created
// and `temp` empty. On POSIX the file is removed when any signal whose default
// action ends the program ends it before replace_file or remove_file is called
// with it (not SIGKILL, which cannot be caught).
int create_temp_beside(const char* name, char* temp, std::size_t size);
// Renames `from` to `to`, replacing any file named `to` in one step: a reader
// of `to` finds the old file or the new one. Returns 0 or the error number.
int replace_file(const char* from, const char* to);
// Renames `from` to `to` unless something named `to` exists: EEXIST then,
// and nothing changes. Returns 0 or the error number. Like replace_file, it
// ends the temporary file's removal on a signal.
int rename_new(const char* from, const char* to);
// Removes the file `name`. Returns 0 or the system's error number.
int remove_file(const char* name);
// Removes a temporary file that create_temp_beside made, in this run or one
// that was killed, unless a live process still holds it (another program
// writing into the same folder): EBUSY then. Returns 0 or the error number.
int remove_abandoned_temp(const char* name);
// How many temporary files of create_temp_beside may exist at once in a
// process (EMFILE beyond): its programs bound the files they write side by
// side by it.
inline constexpr int LIVE_TEMPS_MAX = 256;

// Writes what the system holds of the file open on `fd` through to the disk.
// Returns 0 or the system's error number.
int sync_file(int fd);
// The same for the entries of the folder `name` (a file renamed into it);
// 0 where the system keeps a folder's entries without being asked (Windows).
int sync_folder(const char* name);

// The UTC calendar time of `t`; all zero when it has none.
std::tm utc_time(std::time_t t);
