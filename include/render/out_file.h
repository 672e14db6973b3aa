// Buffered binary output to a descriptor, and files that appear whole or not
// at all.
//
// An out_file counts the bytes written (the PDF's cross-reference table needs
// their offsets) and keeps the first write error; after it everything is
// dropped, so that callers check once at the end.
//
// A staged file is written under a temporary name in the folder of its final
// name and renamed to it only by commit_staged, so that a reader never sees a
// part of it; one not committed removes itself when it goes out of scope (not
// on std::exit; on a signal that ends the program the platform layer removes
// it).
// A symbolic link is followed: the file it leads to is replaced, the link
// kept. The new file keeps the permission bits of the one it replaces; a new
// name gets what creating it would have given (0666 less the umask). A name
// that leads to a device, a FIFO or a socket is written straight into, with no
// temporary file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct out_file {
  int fd = -1;
  unsigned char* buf = nullptr;
  std::size_t cap = 0;
  std::size_t len = 0;
  std::uint64_t offset = 0;  // bytes written so far, buffered ones included
  int error = 0;             // system error number of the first failed write
};

void out_put(out_file& f, const void* data, std::size_t n);
// Writes out what is buffered; false once any write has failed.
bool out_flush(out_file& f);

inline constexpr std::size_t STAGED_NAME_MAX = 4096;

struct staged_file {
  char final_name[STAGED_NAME_MAX] = {};
  char temp_name[STAGED_NAME_MAX + 16] = {};  // empty while no temporary file exists
  int fd = -1;  // the temporary file, or the device written straight into

  staged_file() = default;
  staged_file(const staged_file&) = delete;
  staged_file& operator=(const staged_file&) = delete;
  ~staged_file();
};

// open_staged's error for a file this process may write in a folder it may
// not write into: no temporary file can be made beside it, so it cannot be
// replaced, though a redirection could write into it.
inline constexpr int FOLDER_NOT_WRITABLE = -2;

// Creates the temporary file beside the file `name` leads to, or opens the
// device it names. Returns 0, FOLDER_NOT_WRITABLE, or the system's error
// number (ENAMETOOLONG for a name longer than STAGED_NAME_MAX - 1, EISDIR for
// a folder, ENOENT when the folder is not there).
int open_staged(staged_file& s, const char* name);
// The message for open_staged's error `e` on `name`: "NAME: cannot create:
// REASON", or "NAME: cannot replace it: its folder is not writable".
std::string open_staged_error(std::string_view name, int e);
// Closes it and renames it to its final name. Returns 0 or the error
// number; on an error the temporary file is removed.
int commit_staged(staged_file& s);
