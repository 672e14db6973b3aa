// The manifest: a JSON Lines file with one line for each input a run took,
// appended once the input's outcome is final (for a PDF, once it is in
// place and flushed to the disk), and read back by the next run to pass over
// what is done.
//
// A line: {"path":..., "size":N, "mtime":"2023-11-14T22:13:20.000000000Z",
// "sha256":..., "status":"done"|"failed"|"skipped", "reason":...,
// "output":..., "output_size":N, "output_sha256":..., "pages":N, "bands":N,
// "seconds":S}. A name is a JSON string; one that is not UTF-8 has its bytes
// beside it in base64 ("path_base64", "output_base64") and, in the string,
// U+FFFD for each byte that is not part of a character. Control characters
// are JSON escapes (\n, \u001b), so any name round-trips.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "to_pdf.h"

struct manifest_entry {
  std::int64_t size = 0;
  std::string mtime;
  std::string sha256;
  std::string status;
  std::string reason;
  std::string output;
  std::string output_sha256;
  std::int64_t output_size = 0;
  std::int64_t pages = 0;
  std::int64_t bands = 0;
};

// The last line of each path in the manifest text; lines that do not parse
// (a torn last line) are passed over.
std::unordered_map<std::string, manifest_entry> read_manifest(std::string_view text);

// The line for one input, its line feed included.
std::string manifest_line(const input_file& in, const file_outcome& out);

// "2023-11-14T22:13:20.123456789Z"
std::string mtime_text(std::int64_t mtime_ns);

// The member `"KEY":"..."` for the bytes `s`, followed by
// `,"KEY_base64":"..."` when they are not UTF-8.
std::string json_name(std::string_view key, std::string_view s);
