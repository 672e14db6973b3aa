/*
 * Shares input files among the tasks of a job array and sums up what the tasks did. A task finds
 * its index in the environment, takes its part of the files, and has a manifest name and part
 * lines made for it here. The report later finds the manifests by that same name pattern, reads
 * the part lines back to see which parts ended, and merges the entries into totals. The name and
 * line formats are therefore shared by the functions that write them and the one that reads them.
 */
#include "array.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <numeric>
#include <queue>
#include <tuple>

#include "manifest.h"
#include "message.h"
#include "platform.h"
#include "system.h"

namespace {

// The number that `s` is, all digits and at most 18 of them; -1 otherwise.
std::int64_t digits_value(std::string_view s) {
  // Eighteen digits stay below the largest 64-bit value, so the sum below cannot overflow.
  if (s.empty() || s.size() > 18) return -1;
  std::int64_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

// The number after `"KEY":` in a manifest line; -1 when it is not there.
std::int64_t member_number(std::string_view line, std::string_view key) {
  // With both quotes and the colon in the search, `part` does not match a longer key such as
  // "parts". A space or a minus sign after the colon leaves no digits, which gives -1.
  std::string k = "\"" + std::string(key) + "\":";
  std::size_t at = line.find(k);
  if (at == std::string_view::npos) return -1;
  at += k.size();
  std::size_t end = at;
  while (end < line.size() && line[end] >= '0' && line[end] <= '9')
    ++end;
  return digits_value(line.substr(at, end - at));
}

void put_out(std::string& out, std::string_view s) {
  put_shown(s, [&](std::string_view piece) { out.append(piece); });
}

// "0-4,7,9-10"
std::string index_ranges(const std::vector<std::int64_t>& indices) {
  std::string out;
  for (std::size_t i = 0; i < indices.size();) {
    std::size_t j = i;
    // Extends the run while the next index is one higher, so the indices must come in ascending
    // order.
    while (j + 1 < indices.size() && indices[j + 1] == indices[j] + 1)
      ++j;
    if (!out.empty()) out += ',';
    out += std::to_string(indices[i]);
    if (j > i) out += "-" + std::to_string(indices[j]);
    i = j + 1;
  }
  return out;
}

}  // namespace

// Appends to `text` without clearing it; what was read before an error stays there.
int read_all(int fd, std::string& text) {
  std::vector<char> buf(1 << 16);
  long n = 0;
  while ((n = read_some(fd, buf.data(), buf.size())) > 0)
    text.append(buf.data(), static_cast<std::size_t>(n));
  return n < 0 ? errno : 0;
}

int read_text_file(const std::string& path, std::string& text) {
  int fd = open_input(path.c_str());
  if (fd < 0) return errno;
  int e = read_all(fd, text);
  close_fd(fd);
  return e;
}

// Empty entries are dropped and the last one needs no end mark: "a\n\nb" gives "a" and "b". With
// `nul` set, an entry may itself hold a line feed.
std::vector<std::string> list_entries(std::string_view text, bool nul) {
  std::vector<std::string> entries;
  char end = nul ? '\0' : '\n';
  while (!text.empty()) {
    std::size_t at = text.find(end);
    std::string_view entry = text.substr(0, at);
    if (!entry.empty()) entries.emplace_back(entry);
    if (at == std::string_view::npos) break;
    text.remove_prefix(at + 1);
  }
  return entries;
}

// Gives the index counted from 0, -1 when none of the variables is set, or -2 when the one found
// holds no usable number. The first variable set in table order decides, even if its value is bad,
// and `name` receives it for the caller.
std::int64_t engine_task_index(std::string& name) {
  static constexpr std::pair<const char*, int> VARIABLES[] = {
      {"SLURM_ARRAY_TASK_ID", 0},       {"SGE_TASK_ID", 1},
      {"PBS_ARRAY_INDEX", 0},           {"JOB_COMPLETION_INDEX", 0},
      {"AWS_BATCH_JOB_ARRAY_INDEX", 0},
  };
  for (const auto& [variable, first] : VARIABLES) {
    const char* v = std::getenv(variable);
    if (v == nullptr) continue;
    name = variable;
    std::int64_t n = digits_value(v);
    // With a first index of 1, "3" gives 2, while "0" and "undefined" give -2.
    return n < first ? -2 : n - first;
  }
  return -1;
}

// Gives the largest file left to the part with the fewest bytes so far. Sizes 7, 5, 4 and 3 in two
// parts go 7 to part 0, 5 and 4 to part 1, then 3 to part 0: 10 bytes against 9. Each task works
// out the whole split by itself, so all must pass the same files and the same `parts`, which must
// be at least 1.
std::vector<input_file> part_of(const std::vector<input_file>& files, std::int64_t part,
                                std::int64_t parts) {
  std::vector<std::size_t> order(files.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (files[a].info.size != files[b].info.size) return files[a].info.size > files[b].info.size;
    // Equal sizes are ordered by path, so the split does not hang on the order in which the files
    // were listed.
    return files[a].path < files[b].path;
  });
  // Each part's bytes and files so far, and its index: the least comes first.
  using load = std::tuple<std::int64_t, std::int64_t, std::int64_t>;
  std::vector<load> start;
  start.reserve(static_cast<std::size_t>(parts));
  for (std::int64_t p = 0; p < parts; ++p)
    start.emplace_back(0, 0, p);
  std::priority_queue<load, std::vector<load>, std::greater<>> least(std::greater<>{},
                                                                     std::move(start));
  std::vector<char> mine(files.size(), 0);
  for (std::size_t i : order) {
    auto [bytes, count, p] = least.top();
    least.pop();
    if (p == part) mine[i] = 1;
    // The file count settles ties in bytes, so files of size 0 are spread out instead of all going
    // to one part.
    least.emplace(bytes + files[i].info.size, count + 1, p);
  }
  // The part keeps the order of `files`, not the order by size.
  std::vector<input_file> taken;
  for (std::size_t i = 0; i < files.size(); ++i)
    if (mine[i] != 0) taken.push_back(files[i]);
  return taken;
}

// The folder is put in front as it stands, so it must be empty or end with a separator.
std::string part_manifest_name(const std::string& folder, std::int64_t part, std::int64_t parts) {
  return folder + "part-" + std::to_string(part) + "-of-" + std::to_string(parts) + ".jsonl";
}

// Empty `counts` make a start line; otherwise they must be ready JSON members and make an end
// line. `report_parts` looks for the "end" member with a comma on both sides, so it must stay
// between other members.
std::string part_line(std::int64_t part, std::int64_t parts, std::size_t inputs,
                      const std::string& counts) {
  std::string line = "{\"part\":" + std::to_string(part) + ",\"of\":" + std::to_string(parts) +
                     ",\"inputs\":" + std::to_string(inputs);
  if (!counts.empty()) line += ",\"end\":true," + counts;
  return line + "}\n";
}

// Returns 0 when each part has finished and no input failed, 1 when a part is unfinished or an
// input failed, and 2 when no report could be made.
int report_parts(const std::string& folder) {
  std::vector<std::string> names;
  if (int e = list_folder(folder, names); e != 0) {
    say("rec2pdf", {folder, ": cannot list: ", std::strerror(e)});
    return 2;
  }
  // The parts found, by their count of parts.
  std::map<std::int64_t, std::vector<std::pair<std::int64_t, std::string>>> arrays;
  for (const std::string& n : names) {
    constexpr std::string_view HEAD = "part-";
    constexpr std::string_view TAIL = ".jsonl";
    std::string_view s = n;
    // The size test comes first so that head and tail cannot overlap and something is left between
    // them.
    if (s.size() <= HEAD.size() + TAIL.size() || s.substr(0, HEAD.size()) != HEAD ||
        s.substr(s.size() - TAIL.size()) != TAIL)
      continue;
    s = s.substr(HEAD.size(), s.size() - HEAD.size() - TAIL.size());
    std::size_t of = s.find("-of-");
    if (of == std::string_view::npos) continue;
    std::int64_t part = digits_value(s.substr(0, of));
    std::int64_t parts = digits_value(s.substr(of + 4));
    // "part-3-of-8.jsonl" gives part 3 of 8. Parts count from 0, and an index below `parts` is
    // what keeps the access to `finished` in range later.
    if (part < 0 || parts < 1 || part >= parts) continue;
    arrays[parts].emplace_back(part, n);
  }
  if (arrays.empty()) {
    say("rec2pdf", {folder, ": no part manifests (part-I-of-N.jsonl)"});
    return 2;
  }
  if (arrays.size() > 1) {
    say("rec2pdf",
        {folder, ": holds the parts of arrays of ", std::to_string(arrays.begin()->first),
         " and of ", std::to_string(std::next(arrays.begin())->first), " parts"});
    return 2;
  }
  std::int64_t parts = arrays.begin()->first;
  // A part without a manifest keeps its 0 and so is reported as unfinished.
  std::vector<char> finished(static_cast<std::size_t>(parts), 0);
  std::map<std::string, manifest_entry> inputs;
  for (const auto& [part, name] : arrays.begin()->second) {
    std::string text;
    if (int e = read_text_file(folder + name, text); e != 0) {
      say("rec2pdf", {folder, name, ": cannot read: ", std::strerror(e)});
      return 2;
    }
    // Finished when the last part line (of the last run) is an end line.
    bool ended = false;
    for (std::size_t at = 0; at < text.size();) {
      std::size_t end = text.find('\n', at);
      // A last line without its line feed was cut short and does not count.
      if (end == std::string::npos) break;
      std::string_view line(text.data() + at, end - at);
      // A later start line sets `ended` back to false, so a part that was begun again is open
      // until its new end line.
      if (line.substr(0, 8) == "{\"part\":" && member_number(line, "part") == part)
        ended = line.find(",\"end\":true,") != std::string_view::npos;
      at = end + 1;
    }
    finished[static_cast<std::size_t>(part)] = ended ? 1 : 0;
    // Keyed by path, an input found in several manifests counts once, with the entry read last.
    for (auto& [path, entry] : read_manifest(text))
      inputs[path] = std::move(entry);
  }
  std::int64_t done = 0;
  std::int64_t pages = 0;
  std::string failures;
  std::int64_t failed = 0;
  for (const auto& [path, e] : inputs) {
    // Any status other than "failed" counts as done and adds its pages.
    if (e.status == "failed") {
      ++failed;
      failures += "failed: ";
      put_out(failures, path);
      failures += ": ";
      put_out(failures, e.reason);
      failures += '\n';
    } else {
      ++done;
      pages += e.pages;
    }
  }
  std::vector<std::int64_t> open;
  // Going up from 0 gives `index_ranges` the ascending order it needs.
  for (std::int64_t p = 0; p < parts; ++p)
    if (finished[static_cast<std::size_t>(p)] == 0) open.push_back(p);
  std::string out =
      "parts: " + std::to_string(parts) +
      ", finished: " + std::to_string(parts - static_cast<std::int64_t>(open.size())) +
      "\ninputs: " + std::to_string(inputs.size()) + ", done: " + std::to_string(done) +
      ", failed: " + std::to_string(failed) + ", pages: " + std::to_string(pages) + "\n" + failures;
  if (!open.empty()) out += "unfinished: " + index_ranges(open) + "\n";
  if (int e = write_all(1, out.data(), out.size()); e != 0) {
    say("rec2pdf", {"standard output: cannot write: ", std::strerror(e)});
    return 2;
  }
  return open.empty() && failed == 0 ? 0 : 1;
}
