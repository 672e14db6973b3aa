/*
 * Places a band on the sheet's dot grid from its pen position, and tests whether it covers the one
 * dot that parse_dot reads from text.
 */
#include "dot_at.h"

#include <charconv>

#include "render/page_raster.h"

band_dots dots_of_band(pen_position at, std::uint32_t count) {
  // The pen holds whole numbers of units, multiples of DOT_PITCH.
  auto x = static_cast<std::int64_t>(at.x);
  auto y = static_cast<std::int64_t>(at.y);
  // The pen's y grows upwards but rows count downwards, hence the subtraction: with the origin 78
  // dots down and 30 units a dot, y -300 gives top 88.
  return {x / DOT_PITCH, (SHEET_HEIGHT_UNITS - (PAGE_ORIGIN_Y + y)) / DOT_PITCH, count};
}

bool covers_dot(const record_view& v, std::int64_t run_page, const dot_query& q) {
  if (v.kind != command::is || run_page != q.page) return false;
  band_dots d = dots_of_band(v.band_at, v.count);
  return q.x >= d.left && q.x < d.left + d.width && q.y >= d.top && q.y < d.top + BAND_ROWS;
}

namespace {

// A decimal number of at least one digit at the start of `text`, which is
// left past it.
bool number(std::string_view& text, std::int64_t& out) {
  const char* end = text.data() + text.size();
  auto [p, error] = std::from_chars(text.data(), end, out);
  if (error != std::errc() || p == text.data() || out < 0) return false;
  text.remove_prefix(static_cast<std::size_t>(p - text.data()));
  return true;
}

}  // namespace

bool parse_dot(std::string_view text, dot_query& out) {
  dot_query q;
  // from_chars accepts a minus sign and reads "-0" as 0, which the negative test in number lets
  // through, so the first character must be a digit.
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  if (!number(text, q.page) || q.page < 1 || text.empty() || text[0] != ':') return false;
  text.remove_prefix(1);
  if (text.empty() || text[0] < '0' || text[0] > '9' || !number(text, q.x)) return false;
  if (text.empty() || text[0] != ',') return false;
  text.remove_prefix(1);
  if (text.empty() || text[0] < '0' || text[0] > '9' || !number(text, q.y) || !text.empty())
    return false;
  // A failed parse leaves `out` untouched.
  out = q;
  return true;
}
