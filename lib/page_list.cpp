/*
 * Parses a comma-separated list of pages and page ranges, tests pages against it and puts the
 * selection into words. Ranges stay as written, even unsorted or overlapping; describe_pages
 * merges them by asking page_selected about each page in turn. An empty list selects every page,
 * so the result of parse_page_list must be checked: a failure can leave no ranges.
 */
#include "page_list.h"

#include <algorithm>

namespace {

// A page number from 1 at the front of `s`, taken off it; 0 for none.
std::int64_t take_number(std::string_view& s) {
  std::int64_t n = 0;
  std::size_t i = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    int digit = s[i] - '0';
    // Tested before multiplying, so n cannot overflow; the 0 makes the parser refuse the list.
    if (n > (INT64_MAX - digit) / 10) return 0;
    n = n * 10 + digit;
  }
  s.remove_prefix(i);
  return n;
}

}  // namespace

bool parse_page_list(std::string_view text, std::vector<page_range>& out) {
  out.clear();
  while (true) {
    std::size_t comma = text.find(',');
    std::string_view item = text.substr(0, comma);
    page_range r;
    bool from_start = !item.empty() && item[0] == '-';
    if (!from_start) {
      r.first = take_number(item);
      if (r.first == 0) return false;
      r.last = r.first;
    }
    if (!item.empty() && item[0] == '-') {
      item.remove_prefix(1);
      // "7-" runs to INT64_MAX; a lone "-" yields 0 and fails below.
      r.last = item.empty() && !from_start ? INT64_MAX : take_number(item);
      if (r.last == 0 || r.last < r.first) return false;
    }
    if (!item.empty()) return false;
    out.push_back(r);
    if (comma == std::string_view::npos) return true;
    // After a trailing comma the next item is empty and refused.
    text.remove_prefix(comma + 1);
  }
}

bool page_selected(const std::vector<page_range>& list, std::int64_t page) {
  return list.empty() || std::any_of(list.begin(), list.end(), [&](const page_range& r) {
           return page >= r.first && page <= r.last;
         });
}

std::string describe_pages(const std::vector<page_range>& list, std::int64_t last) {
  // The selected pages among 1 to `last`, as runs in order.
  std::vector<page_range> runs;
  for (std::int64_t p = 1; p <= last; ++p) {
    if (!page_selected(list, p)) continue;
    // "5,1-3,2" with last 9 gives runs 1-3 and 5: "pages 1 to 3 and 5".
    if (!runs.empty() && runs.back().last == p - 1)
      runs.back().last = p;
    else
      runs.push_back({p, p});
  }
  if (runs.empty()) return "no page";
  if (runs.size() == 1 && runs[0].first == runs[0].last)
    return "page " + std::to_string(runs[0].first);
  std::string text = "pages ";
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (i > 0) text += i + 1 == runs.size() ? " and " : ", ";
    text += std::to_string(runs[i].first);
    if (runs[i].last != runs[i].first) text += " to " + std::to_string(runs[i].last);
  }
  return text;
}
