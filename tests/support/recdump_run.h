// recdump run in memory, for its tests and its fuzz target: the scanner's
// bands and pages over a run of streams, and the whole output of a run in any
// mode; and for the tests, the records of a run, a run's output from named
// files, the lines of a text and the worked example.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report.h"
#include "scanner.h"
#include "support/job_lines.h"

struct recdump_buffers {
  unsigned char input[INPUT_BUFFER_SIZE];
  char output[OUTPUT_BUFFER_SIZE];
};

inline input_stream open_memory(const std::string& data, recdump_buffers& b, std::size_t chunk) {
  return memory_input(reinterpret_cast<const unsigned char*>(data.data()), data.size(), b.input,
                      chunk);
}

// The scanner's image lines and pages over `files`, read as one run, in the
// form read_job_lines gives rec2job's.
inline job_lines scanned_job_lines(const std::vector<std::string>& files, recdump_buffers& b,
                                   std::size_t chunk) {
  job_lines j;
  scanner s;
  for (std::size_t i = 0; i < files.size(); ++i) {
    input_stream in = open_memory(files[i], b, chunk);
    begin_file(s, static_cast<std::int32_t>(i));
    j.bands.emplace_back();
    j.pages.push_back(1);
    record_view v;
    while (next_record(s, in, v)) {
      if (v.kind == command::is) j.bands.back().push_back({v.band_at.x, v.band_at.y, v.count});
      if (v.kind == command::ff) ++j.pages.back();
    }
  }
  return j;
}

// recdump's whole output for `files` (none: the argument does not open, "No
// such file or directory"), named by `names`, as one run in `mode`, its lines
// `width` columns wide, showing the records `choice` chooses (none: all),
// with runs of records alike listed whole when `all`, in colour when
// `color`, each record's bytes under it when `bytes`, every record's line by
// the general way when `cell_by_cell`.
inline std::string recdump_output(const std::vector<std::optional<std::string>>& files,
                                  const std::vector<std::string>& names, report_mode mode,
                                  recdump_buffers& b, std::size_t chunk = 0, std::size_t width = 80,
                                  const record_choice* choice = nullptr, bool all = false,
                                  bool color = false, bool bytes = false,
                                  bool cell_by_cell = false) {
  std::string text;
  text_stream out = memory_stream(&text, b.output, OUTPUT_BUFFER_SIZE);
  std::vector<const char*> name_list;
  for (const auto& n : names)
    name_list.push_back(n.c_str());
  scanner s;
  // One report for every call: its code tables are made once.
  static report r;
  r.out = &out;
  r.mode = mode;
  r.names = name_list.data();
  r.width = width;
  r.choice = choice;
  r.all = all;
  r.color = color;
  r.bytes = bytes;
  r.cell_by_cell = cell_by_cell;
  report_begin_run(r);
  for (std::size_t i = 0; i < files.size(); ++i) {
    auto file = static_cast<std::int32_t>(i);
    if (!files[i]) {
      report_skipped(r, file, "No such file or directory");
      continue;
    }
    input_stream in = open_memory(*files[i], b, chunk);
    dump_file(r, s, in, file, static_cast<long long>(files[i]->size()));
  }
  report_end_run(r);
  flush(out);
  return text;
}

struct input_file {
  std::string name;
  std::optional<std::string> data;  // none: the argument does not open
};

inline recdump_buffers& scratch() {
  static auto b = std::make_unique<recdump_buffers>();
  return *b;
}

// The records of `files`, read as one run; one list per file.
inline std::vector<std::vector<record_view>> scan(const std::vector<std::string>& files,
                                                  std::size_t chunk = 0) {
  std::vector<std::vector<record_view>> all;
  scanner s;
  for (std::size_t i = 0; i < files.size(); ++i) {
    input_stream in = open_memory(files[i], scratch(), chunk);
    begin_file(s, static_cast<std::int32_t>(i));
    all.emplace_back();
    record_view v;
    while (next_record(s, in, v))
      all.back().push_back(v);
  }
  return all;
}

// recdump's whole output for `files`, as one run.
inline std::string dump(const std::vector<input_file>& files, report_mode mode,
                        std::size_t width = 80, bool all = false) {
  std::vector<std::optional<std::string>> data;
  std::vector<std::string> names;
  for (const auto& f : files) {
    data.push_back(f.data);
    names.push_back(f.name);
  }
  return recdump_output(data, names, mode, scratch(), 0, width, nullptr, all);
}

inline std::vector<std::string> lines_of(const std::string& text, std::string_view end = "\n") {
  std::vector<std::string> lines;
  std::size_t at = 0;
  for (std::size_t e; (e = text.find(end, at)) != std::string::npos; at = e + end.size())
    lines.push_back(text.substr(at, e - at));
  return lines;
}

inline const std::string WORKED_EXAMPLE =
    std::string("SS 00010IS 00003\x00\xFF\x81LF IE FF DW XY ", 34) + "IS 00002\x12\xAB" +
    "SS   -3 ";
