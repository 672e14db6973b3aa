// A file's whole contents, for the tests that read back what a program wrote.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

inline std::string file_bytes(const char* name) {
  std::ifstream f(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}
