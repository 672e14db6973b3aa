/*
 * Builds output names from a pattern and recognises names to be left alone. check_pattern and
 * expand_pattern share walk_pattern, so the two agree on what a pattern means: the first throws
 * the pieces away, the second joins them and makes each folder part acceptable to the file system.
 * expand_pattern ignores the walk's error, so a pattern has to pass check_pattern first.
 * Everything here works on the text of names and does not touch the disk.
 */
#include "names.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <ctime>

#include "platform.h"

namespace {

// field_text must have a branch for each name here; one without would come out as the time of day.
constexpr std::array<std::string_view, 8> FIELDS = {"stem", "name", "dir", "pages",
                                                    "date", "time", "n",   "sum"};

bool is_separator(char c) {
#ifdef _WIN32
  return c == '/' || c == '\\';
#else
  return c == '/';
#endif
}

// Lowers only `s`, so `end` must be given in lower case.
bool ends_with_nocase(std::string_view s, std::string_view end) {
  if (s.size() < end.size()) return false;
  for (std::size_t i = 0; i < end.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[s.size() - end.size() + i])) != end[i])
      return false;
  return true;
}

// One field's text for `f`; slashes in it would make folders, so they go.
std::string field_text(std::string_view field, const name_fields& f) {
  std::string_view name = name_of(f.path);
  if (field == "name") return std::string(name);
  if (field == "stem") {
    // The last dot counts, and a leading one does not: "a.tar.gz" gives "a.tar", while ".profile"
    // stays whole.
    std::size_t dot = name.find_last_of('.');
    return std::string(dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot));
  }
  if (field == "dir") {
    std::string_view folder = folder_of(f.path);
    // Without its last slash the folder can go through name_of: "in/day/a.rec" gives "in/day/",
    // then "day".
    if (!folder.empty()) folder.remove_suffix(1);
    return std::string(name_of(folder));
  }
  if (field == "pages" || field == "n") return std::to_string(field == "n" ? f.number : f.pages);
  if (field == "sum") return std::string(f.sha256.substr(0, 12));
  std::time_t t = static_cast<std::time_t>(f.mtime_ns / 1000000000);
  // Rounds down as mtime_text does, so that a time just before 1970 keeps its own date.
  if (f.mtime_ns < 0 && f.mtime_ns % 1000000000 != 0) --t;
  std::tm tm = utc_time(t);
  char text[32];
  if (field == "date")
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday);
  else
    std::snprintf(text, sizeof text, "%02d%02d%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
  return text;
}

// Walks `pattern`, handing each piece of literal text and each field to `out`.
// Returns what is wrong, or empty.
template <typename Out>
std::string walk_pattern(std::string_view pattern, Out out) {
  for (std::size_t i = 0; i < pattern.size();) {
    char c = pattern[i];
    // Doubled braces are tested before fields, so "{{n}}" yields the literal text "{n}".
    if ((c == '{' || c == '}') && i + 1 < pattern.size() && pattern[i + 1] == c) {
      out(std::string_view(&pattern[i], 1), false);
      i += 2;
    } else if (c == '{') {
      std::size_t close = pattern.find('}', i);
      if (close == std::string_view::npos) return "a '{' without its '}'";
      std::string_view field = pattern.substr(i + 1, close - i - 1);
      if (std::find(FIELDS.begin(), FIELDS.end(), field) == FIELDS.end())
        return "'{" + std::string(field) +
               "}' is none of {stem}, {name}, {dir}, {pages}, {date}, {time}, {n}, {sum}";
      out(field, true);
      i = close + 1;
    } else if (c == '}') {
      return "a '}' without its '{'";
    } else {
      out(pattern.substr(i, 1), false);
      ++i;
    }
  }
  return {};
}

}  // namespace

std::string check_pattern(std::string_view pattern) {
  if (pattern.empty()) return "the pattern is empty";
  if (is_separator(pattern.back())) return "the pattern ends in a slash";
  if (is_separator(pattern.front())) return "the pattern begins with a slash";
  return walk_pattern(pattern, [](std::string_view, bool) {});
}

std::string expand_pattern(std::string_view pattern, const name_fields& f) {
  std::string raw;
  walk_pattern(pattern, [&](std::string_view piece, bool field) {
    if (!field) {
      // walk_pattern hands over literal text one character at a time, so piece[0] is the whole
      // piece. On Windows a backslash becomes '/', the only separator the split below looks for.
      raw += is_separator(piece[0]) ? '/' : piece[0];
      return;
    }
    std::string text = field_text(piece, f);
    // Only slashes of the pattern itself may make folders, so those inside a field's text are
    // replaced before the split.
    for (char& ch : text)
      if (is_separator(ch)) ch = '_';
    raw += text;
  });
  std::string out;
  std::size_t from = 0;
  for (;;) {
    std::size_t slash = raw.find('/', from);
    // With no slash left the count is huge, and substr stops at the end of the text.
    out += safe_name_part(std::string_view(raw).substr(from, slash - from));
    if (slash == std::string::npos) return out;
    out += '/';
    from = slash + 1;
  }
}

std::string safe_name_part(std::string_view part) {
  std::string s(part);
  for (char& c : s) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f || std::string_view("\"*/:<>?\\|").find(c) != std::string_view::npos)
      c = '_';
  }
  if (s.empty() || s == "." || s == "..") return "_";
  if (s.back() == '.' || s.back() == ' ') s.back() = '_';
  // Cut at the first dot, since an extension does not free a device name: "con.tar.gz" becomes
  // "_con.tar.gz".
  std::string base = s.substr(0, s.find('.'));
  for (char& c : base)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  bool device =
      base == "CON" || base == "PRN" || base == "AUX" || base == "NUL" ||
      (base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) &&
       base[3] >= '1' && base[3] <= '9');
  return device ? "_" + s : s;
}

std::string numbered_name(std::string_view name, int k) {
  if (k == 0) return std::string(name);
  std::string_view part = name_of(name);
  std::size_t dot = part.find_last_of('.');
  // Measured from the last part, so a dot in a folder is not taken: with k = 2, "out.d/a" gives
  // "out.d/a-2" and "out/a.b.pdf" gives "out/a.b-2.pdf".
  std::size_t at =
      dot == std::string_view::npos || dot == 0 ? name.size() : name.size() - part.size() + dot;
  return std::string(name.substr(0, at)) + "-" + std::to_string(k) + std::string(name.substr(at));
}

std::string_view folder_of(std::string_view path) {
  std::size_t i = path.size();
  while (i > 0 && !is_separator(path[i - 1]))
    --i;
  return path.substr(0, i);
}

// Takes what folder_of leaves, so the two always join up to `path`; both are views into it and
// last no longer than its text.
std::string_view name_of(std::string_view path) {
  return path.substr(folder_of(path).size());
}

bool passed_over_name(std::string_view name) {
  return name.empty() || name[0] == '.' || name.back() == '~' || ends_with_nocase(name, ".part") ||
         ends_with_nocase(name, ".tmp");
}

bool left_out_of_walk(std::string_view name) {
  return passed_over_name(name) || ends_with_nocase(name, ".pdf") ||
         ends_with_nocase(name, ".log") || ends_with_nocase(name, ".err");
}

bool leftover_temp_name(std::string_view name) {
  // Nine is the least: two dots, six letters or digits and one character of NAME. It also keeps
  // the indexes below in range.
  if (name.size() < 9 || name[0] != '.' || name[name.size() - 7] != '.') return false;
  for (char c : name.substr(name.size() - 6))
    if (std::isalnum(static_cast<unsigned char>(c)) == 0) return false;
  std::string_view middle = name.substr(1, name.size() - 8);
  if (ends_with_nocase(middle, ".pdf") || ends_with_nocase(middle, ".log") ||
      ends_with_nocase(middle, ".err"))
    return true;
  if (middle.size() < 9 || middle[middle.size() - 9] != '~') return false;
  return std::all_of(middle.end() - 8, middle.end(),
                     [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}
