// The name of a temporary output file, the same on every platform: in the
// folder of the final name, "." NAME "." and six letters or digits. A NAME so
// long that the whole would pass 255 bytes keeps its first bytes (never half
// of a UTF-8 character), then "~" and eight hexadecimal digits of a hash of the
// whole NAME, so that every temporary name fits in a folder entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

inline constexpr std::size_t TEMP_NAME_ENTRY_MAX = 255;  // bytes in a folder entry

// Writes the temporary name for `name`, whose name part starts at
// `name + dir`, without its six letters, to `out` of `size` bytes. Returns
// its length, or -1 when it does not fit.
inline int temp_name_prefix(const char* name, std::size_t dir, char* out, std::size_t size) {
  const char* part = name + dir;
  std::size_t len = std::strlen(part);
  constexpr std::size_t dots_and_six = 2 + 6;
  int n = 0;
  if (len + dots_and_six <= TEMP_NAME_ENTRY_MAX) {
    n = std::snprintf(out, size, "%.*s.%s.", static_cast<int>(dir), name, part);
  } else {
    std::uint32_t hash = 2166136261U;  // FNV-1a
    for (std::size_t i = 0; i < len; ++i)
      hash = (hash ^ static_cast<unsigned char>(part[i])) * 16777619U;
    std::size_t keep = TEMP_NAME_ENTRY_MAX - dots_and_six - 9;  // 9: "~" and the hash
    while (keep > 0 && (static_cast<unsigned char>(part[keep]) & 0xC0) == 0x80)
      --keep;
    n = std::snprintf(out, size, "%.*s.%.*s~%08lx.", static_cast<int>(dir), name,
                      static_cast<int>(keep), part, static_cast<unsigned long>(hash));
  }
  return n < 0 || static_cast<std::size_t>(n) >= size ? -1 : n;
}
