// Page lists as --pages takes them: comma-separated page numbers from 1 and
// ranges "A-B" (A to B), "A-" (A to the end) and "-B" (1 to B), such as
// "2-5,8,10-". job2pdf numbers pages over its whole output, all jobs in turn;
// recdump numbers them within each file, as rec2job does.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct page_range {
  std::int64_t first = 1;
  std::int64_t last = INT64_MAX;
};

// False for a list that is not of that form, or has a range running
// backwards; `out` then holds what was read so far.
bool parse_page_list(std::string_view text, std::vector<page_range>& out);
// Every page when `list` is empty.
bool page_selected(const std::vector<page_range>& list, std::int64_t page);
// The pages of `list` (all when empty) among 1 to `last`, as a phrase:
// "no page", "page 3", "pages 1 to 4", "pages 2 to 5, 8 and 10 to 12".
std::string describe_pages(const std::vector<page_range>& list, std::int64_t last);
