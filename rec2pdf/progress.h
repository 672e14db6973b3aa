// The progress line on standard error: files done of the total, pages, the
// input read a second and the time left, redrawn in place on a terminal
// (at most ten times a second), or a line every few seconds elsewhere when
// asked for with --progress.
#pragma once

#include <cstdint>

struct progress_counts {
  std::int64_t files = 0;  // taken: done, failed or skipped
  std::int64_t pages = 0;
  std::int64_t bytes = 0;  // of the inputs taken
};

struct progress_line {
  bool on = false;
  bool terminal = false;
  double start = 0;
  double last = -1;  // when it was drawn
  std::int64_t total_files = 0;
  std::int64_t total_bytes = 0;
  bool drawn = false;  // a line stands open on the terminal
};

// Whether to show it: --progress, or standard error a terminal; never with
// --quiet.
progress_line start_progress(bool asked, bool quiet, std::int64_t files, std::int64_t bytes);
// Draws it when it is time (or `now_anyway`).
void draw_progress(progress_line& p, const progress_counts& c, bool now_anyway = false);
// Clears it off the terminal, so that a message takes the line.
void clear_progress(progress_line& p);
// The last state, ended with a line feed.
void end_progress(progress_line& p, const progress_counts& c);
