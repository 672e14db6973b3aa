#include "output/job_writer.h"

#include <cstring>

#include "decimal_digits.h"
#include "message.h"
#include "number_text.h"

namespace {

constexpr std::string_view JOB_HEADER =
    "sttjob c sttpage p a4 unitdef i trnsl 0 81840 setcp 0 0\r\n";
constexpr std::string_view JOB_END = "endpage 1 endjob\r\n";

// True while the output has not failed: after that the log takes nothing.
bool log_accepts(const job_writer& w) {
  return w.out->error == 0;
}

// A log call on a terminal is seen at once.
void log_flush_for_terminal(job_writer& w) {
  if (w.log_each_call) flush(*w.log);
}

// A file's name in the log: as it is, as stored logs and their readers have
// it, but on a terminal shown as messages show it, its control characters
// escaped (as ls quotes names only on a terminal).
void put_name(job_writer& w, std::string_view name) {
  if (!w.log_each_call) {
    put_text(*w.log, name);
    return;
  }
  put_shown(name, [&w](std::string_view part) { put(*w.log, part); });
}

// The page number's text, after the marker.
char* page_text(job_writer& w) {
  return w.page_marker + PAGE_MARKER.size();
}

// Sets the page number's text from page_number.
void format_page(job_writer& w) {
  w.page_text_size = static_cast<int>(put_integer(page_text(w), w.page_number) - page_text(w));
}

// Adds the steps taken inline to the text's last digit.
void settle_page_text(job_writer& w) {
  char& last = page_text(w)[w.page_text_size - 1];
  last = static_cast<char>(last + w.page_steps);
  w.page_steps = 0;
}

// The form feeds page_break may take inline from here: until the last digit
// would carry, or the number would pass 2^31 - 1; none for a number below 1 or
// a log on a terminal.
void count_inline_steps(job_writer& w) {
  w.inline_steps = 0;
  if (w.log_each_call || w.page_number <= 0) return;
  int digit_room = '9' - page_text(w)[w.page_text_size - 1];
  std::int32_t to_max = INT32_MAX - w.page_number;
  w.inline_steps = to_max < digit_room ? static_cast<int>(to_max) : digit_room;
}

// Raises page_number by 1, with 32-bit wrap-around and no signed overflow,
// and its text with it.
void next_page(job_writer& w) {
  std::int32_t before = w.page_number;
  w.page_number = next_page_number(before);
  if (before <= 0 || w.page_number <= 0) return format_page(w);
  // Add one in decimal, or a new leading 1 when every digit was a nine.
  char* text = page_text(w);
  auto size = static_cast<std::size_t>(w.page_text_size);
  if (!add_to_last_digit(text, 0, size, 1)) {
    std::memmove(text + 1, text, size);
    text[0] = '1';
    ++w.page_text_size;
  }
}

// Writes `prefix` and the page number to the log.
void log_page(job_writer& w, std::string_view prefix) {
  if (!log_accepts(w)) return;
  constexpr std::size_t text_room = sizeof w.page_marker - PAGE_MARKER.size();
  char* p = reserve(*w.log, prefix.size() + text_room);
  std::memcpy(p, prefix.data(), prefix.size());
  std::memcpy(p + prefix.size(), page_text(w), text_room);
  advance(*w.log, p + prefix.size() + w.page_text_size);
  log_flush_for_terminal(w);
}

}  // namespace

void begin_job(job_writer& w, std::string_view name) {
  put(*w.out, JOB_HEADER);
  page_start(w.pen);
  if (log_accepts(w)) {
    put(*w.log, "Convert Start : ");
    put_name(w, name);
    put(*w.log, "\r\n");
    log_flush_for_terminal(w);
  }
  set_page_number(w, 1);
  log_page(w, "[");
}

void set_page_number(job_writer& w, std::int32_t n) {
  w.page_number = n;
  w.page_steps = 0;
  format_page(w);
  count_inline_steps(w);
}

bool page_break_slow(job_writer& w) {
  put(*w.out, PAGE_BREAK);
  page_start(w.pen);
  settle_page_text(w);
  next_page(w);
  if (log_accepts(w)) {
    char* p = reserve(*w.log, sizeof w.page_marker);
    std::memcpy(p, w.page_marker, sizeof w.page_marker);
    advance(*w.log, p + PAGE_MARKER.size() + w.page_text_size);
    log_flush_for_terminal(w);
  }
  count_inline_steps(w);
  return w.out->error == 0;
}

void end_job(job_writer& w, std::string_view name) {
  put(*w.out, JOB_END);
  if (!log_accepts(w)) return;
  put(*w.log, "]\r\nConvert End   : ");
  put_name(w, name);
  put(*w.log, "\r\n");
  // A finished file's log is written out even when the log is not a terminal.
  flush(*w.log);
}
