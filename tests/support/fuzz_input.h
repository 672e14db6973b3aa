// How the fuzz targets read their input as one run of streams.
//
// The first byte chooses one stream or two (converted in one run, so that the
// record buffer and the saved pen carry over) and how the input arrives (in
// place, or in small chunks as from a pipe); the next two bytes, with two
// streams, where the rest splits. Inputs under three bytes are none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct fuzz_run {
  std::vector<std::string> files;
  std::vector<std::string> names;  // "A.DAT", "B.DAT"
  std::size_t chunk = 0;           // 0: in place
};

inline bool decode_fuzz_input(const std::uint8_t* data, std::size_t size, fuzz_run& run) {
  if (size < 3) return false;
  static const std::size_t chunks[] = {0, 1, 2, 3, 5, 8, 64, 4099};
  bool two = (data[0] & 1) != 0;
  run.chunk = chunks[(data[0] >> 1) & 7];
  std::size_t split = static_cast<std::size_t>(data[1] | data[2] << 8);
  std::string rest(reinterpret_cast<const char*>(data + 3), size - 3);
  if (two) {
    split = rest.empty() ? 0 : split % (rest.size() + 1);
    run.files = {rest.substr(0, split), rest.substr(split)};
    run.names = {"A.DAT", "B.DAT"};
  } else {
    run.files = {rest};
    run.names = {"A.DAT"};
  }
  return true;
}
