// What the recdump checks read back from a job and its log: each file's image
// lines (position and byte count) and its count of page markers, from
// rec2job's output or the model's.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

struct job_band {
  double x, y;
  std::size_t count;
  bool operator==(const job_band&) const = default;
};

struct job_lines {
  std::vector<std::vector<job_band>> bands;  // for each file, in order
  std::vector<std::size_t> pages;            // for each file
};

inline job_lines read_job_lines(std::string_view out, std::string_view log) {
  job_lines j;
  for (std::size_t at = 0, e; (e = out.find("\r\n", at)) != std::string_view::npos; at = e + 2) {
    std::string line(out.substr(at, e - at));
    if (line.starts_with("sttjob")) j.bands.emplace_back();
    job_band b{};
    if (std::sscanf(line.c_str(), "image %lf %lf 30 30 %zu -8 <", &b.x, &b.y, &b.count) == 3)
      j.bands.back().push_back(b);
  }
  for (std::size_t at = 0, e; (e = log.find("\r\n", at)) != std::string_view::npos; at = e + 2) {
    std::string_view line = log.substr(at, e - at);
    if (line.starts_with("Convert Start")) j.pages.push_back(0);
    if (line.starts_with("["))
      j.pages.back() = static_cast<std::size_t>(std::count(line.begin(), line.end(), '['));
  }
  return j;
}
