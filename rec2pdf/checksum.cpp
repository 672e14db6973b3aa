/*
 * Hashes a file piece by piece through the caller's buffer, so that memory use does not grow with
 * the file's size.
 */
#include "checksum.h"

#include <cerrno>
#include <cstdint>

#include <sha2.h>

#include "platform.h"

int file_sha256(const char* path, unsigned char* buf, std::string& hex) {
  hex.clear();
  int fd = open_input(path);
  if (fd < 0) return errno;
  SHA2_CTX ctx;
  SHA256Init(&ctx);
  long n = 0;
  while ((n = read_some(fd, buf, CHECKSUM_BUFFER_SIZE)) > 0)
    SHA256Update(&ctx, buf, static_cast<std::size_t>(n));
  // Saved at once, as closing the file may change errno before it is returned.
  int error = n < 0 ? errno : 0;
  close_fd(fd);
  std::uint8_t digest[SHA256_DIGEST_LENGTH];
  SHA256Final(digest, &ctx);
  if (error != 0) return error;
  static const char digits[] = "0123456789abcdef";
  for (std::uint8_t d : digest) {
    hex += digits[d >> 4];
    hex += digits[d & 15];
  }
  return 0;
}
