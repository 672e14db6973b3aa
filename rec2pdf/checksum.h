// SHA-256 of files, through libmd (Debian's libmd-dev, linked statically),
// as 64 lower-case hexadecimal digits.
#pragma once

#include <cstddef>
#include <string>

// Scratch for reading a file: any size, reused from file to file.
inline constexpr std::size_t CHECKSUM_BUFFER_SIZE = std::size_t{64} * 1024;

// The checksum of the file `path`, read through `buf` (CHECKSUM_BUFFER_SIZE
// bytes), into `hex`. Returns 0 or the system's error number.
int file_sha256(const char* path, unsigned char* buf, std::string& hex);
