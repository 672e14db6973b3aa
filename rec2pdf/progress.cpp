/*
 * Shows on standard error how far a run has come. A progress_line from start_progress goes to
 * draw_progress as the counts grow, to clear_progress before a message is written, and to
 * end_progress at the close. Its `drawn` flag ties these together by telling whether an unfinished
 * line stands on the terminal.
 */
#include "progress.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "platform.h"
#include "system.h"

namespace {

std::string line_text(const progress_line& p, const progress_counts& c, double now) {
  double elapsed = now - p.start;
  double rate = elapsed > 0 ? static_cast<double>(c.bytes) / elapsed : 0;
  char text[160];
  int n = std::snprintf(text, sizeof text, "rec2pdf: %lld/%lld files, %lld pages, %.1f MB/s",
                        static_cast<long long>(c.files), static_cast<long long>(p.total_files),
                        static_cast<long long>(c.pages), rate / 1e6);
  // The estimate needs a rate: 30 MB of 120 MB after 10 s is 3 MB/s, so the remaining 90 MB read
  // "0:30 left".
  if (rate > 0 && c.files < p.total_files && n > 0) {
    long long left = std::llround(static_cast<double>(p.total_bytes - c.bytes) / rate);
    std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), ", %lld:%02lld left",
                  left / 60, left % 60);
  }
  return text;
}

}  // namespace

progress_line start_progress(bool asked, bool quiet, std::int64_t files, std::int64_t bytes) {
  progress_line p;
  p.terminal = is_terminal(2);
  p.on = !quiet && (asked || p.terminal);
  p.start = clock_seconds();
  p.total_files = files;
  p.total_bytes = bytes;
  return p;
}

void draw_progress(progress_line& p, const progress_counts& c, bool now_anyway) {
  if (!p.on) return;
  double now = clock_seconds();
  double gap = p.terminal ? 0.1 : 5.0;
  // `last` starts at -1, so the first call draws at once.
  if (!now_anyway && p.last >= 0 && now - p.last < gap) return;
  p.last = now;
  std::string text = line_text(p, c, now);
  // The escape erases the tail of a longer line drawn before.
  text = p.terminal ? "\r" + text + "\x1b[K" : text + "\n";
  write_all(2, text.data(), text.size());
  p.drawn = p.terminal;
}

void clear_progress(progress_line& p) {
  if (!p.drawn) return;
  write_all(2, "\r\x1b[K", 4);
  p.drawn = false;
}

void end_progress(progress_line& p, const progress_counts& c) {
  if (!p.on) return;
  draw_progress(p, c, true);
  if (p.terminal) write_all(2, "\n", 1);
  p.drawn = false;
}
