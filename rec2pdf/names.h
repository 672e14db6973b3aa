// Output names: the --name pattern and its fields, the characters a file
// system refuses, the -1, -2, ... that keep a name from overwriting, and the
// leftover temporary files of a run that was killed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// What a pattern's fields stand for, for one input.
struct name_fields {
  std::string_view path;  // the input's path
  std::int64_t mtime_ns = 0;
  std::int64_t number = 0;  // {n}: the input's number in the run, from 1
  std::string_view sha256;  // {sum}: its first 12 hexadecimal digits
  std::int64_t pages = 0;   // {pages}
};

// Empty when `pattern` is a valid --name pattern, else what is wrong: the
// fields are {stem}, {name}, {dir}, {pages}, {date}, {time}, {n} and {sum};
// "{{" and "}}" are a brace; slashes make folders below the output folder.
std::string check_pattern(std::string_view pattern);

// The pattern with the fields filled in, each part between slashes made
// safe (safe_name_part).
std::string expand_pattern(std::string_view pattern, const name_fields& f);

// `part`, one name in a folder, with what Windows or POSIX refuses replaced
// by '_': the characters " * / : < > ? \ | and the control characters, a
// dot or space at the end; a device name (CON, PRN, AUX, NUL, COM1-COM9,
// LPT1-LPT9, with or without an extension, in any case) gets a '_' in front;
// an empty name, "." and ".." become "_".
std::string safe_name_part(std::string_view part);

// `name` with "-K" before its extension (the last dot of its last part), or
// at its end when it has none; `name` itself for K = 0.
std::string numbered_name(std::string_view name, int k);

// The folder part of `path`, its last slash included ("" for a bare name).
std::string_view folder_of(std::string_view path);
// The part after the last slash (or backslash on Windows).
std::string_view name_of(std::string_view path);

// Whether `name` (of a file in a folder) is one a hot folder or a folder
// walk leaves alone: it begins with a dot, or ends in ".part", ".tmp" or "~".
bool passed_over_name(std::string_view name);
// The same, and the names of what rec2pdf writes (ending in ".pdf", ".log"
// or ".err", any case): those a folder walk leaves alone.
bool left_out_of_walk(std::string_view name);

// Whether `name` is a temporary file as create_temp_beside names them for
// the PDF files and logs of rec2pdf: "." NAME "." and six letters or digits,
// NAME ending in ".pdf", ".log" or ".err" (any case), or cut short with "~"
// and eight hexadecimal digits.
bool leftover_temp_name(std::string_view name);
