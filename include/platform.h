// The few system services rec2job needs, the same on POSIX systems and on
// Windows: raw binary reads and writes on descriptors, opening an input file,
// and telling where the standard streams go.
#pragma once

#include <cstddef>

// Puts the standard streams in binary mode where text and binary differ. A
// closed standard stream stays closed: its name opens nothing, and writes to a
// closed standard output fail with "Bad file descriptor".
void prepare_standard_streams();

// Opens `name` for binary reading. Returns a descriptor above 2, even when a
// standard descriptor is closed, so that no write meant for a standard stream
// reaches an input file. Returns -1 with errno set when it does not open, and
// with errno EISDIR when it is a directory.
int open_input(const char* name);
void close_fd(int fd);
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
