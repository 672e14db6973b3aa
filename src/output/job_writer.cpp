#include "output/job_writer.h"

#include <cstring>

#include "number_text.h"

namespace {

static_assert(PAGE_ORIGIN_Y == 81840, "the page header text below spells it out");
constexpr std::string_view JOB_HEADER =
    "sttjob c sttpage p a4 unitdef i trnsl 0 81840 setcp 0 0\r\n";
constexpr std::string_view PAGE_BREAK =
    "endpage 1\r\nsttpage p a4 unitdef i trnsl 0 81840 setcp 0 0\r\n";
constexpr std::string_view JOB_END = "endpage 1 endjob\r\n";

// True while the output has not failed: after that the log takes nothing.
bool log_accepts(const job_writer& w) {
  return w.out->error == 0;
}

// A log call on a terminal is seen at once.
void log_flush_for_terminal(job_writer& w) {
  if (w.log_each_call) flush(*w.log);
}

// Sets page_text from page_number.
void format_page(job_writer& w) {
  w.page_text_size = static_cast<int>(put_integer(w.page_text, w.page_number) - w.page_text);
}

// Raises page_number by 1, with 32-bit wrap-around and no signed overflow,
// and page_text with it.
void next_page(job_writer& w) {
  std::int32_t before = w.page_number;
  w.page_number = next_page_number(before);
  if (before <= 0 || w.page_number <= 0) return format_page(w);
  // Add one in decimal: trailing nines become zeros, then a digit goes up,
  // or a new leading 1 appears.
  int i = w.page_text_size - 1;
  while (i >= 0 && w.page_text[i] == '9')
    w.page_text[i--] = '0';
  if (i >= 0) {
    ++w.page_text[i];
  } else {
    std::memmove(w.page_text + 1, w.page_text, static_cast<std::size_t>(w.page_text_size));
    w.page_text[0] = '1';
    ++w.page_text_size;
  }
}

// Writes `prefix` and the page number to the log.
void log_page(job_writer& w, std::string_view prefix) {
  if (!log_accepts(w)) return;
  char* p = reserve(*w.log, prefix.size() + sizeof w.page_text);
  std::memcpy(p, prefix.data(), prefix.size());
  std::memcpy(p + prefix.size(), w.page_text, sizeof w.page_text);
  advance(*w.log, p + prefix.size() + w.page_text_size);
  log_flush_for_terminal(w);
}

}  // namespace

void begin_job(job_writer& w, std::string_view name) {
  put(*w.out, JOB_HEADER);
  page_start(w.pen);
  if (log_accepts(w)) {
    put(*w.log, "Convert Start : ");
    put_text(*w.log, name);
    put(*w.log, "\r\n");
    log_flush_for_terminal(w);
  }
  set_page_number(w, 1);
  log_page(w, "[");
}

void set_page_number(job_writer& w, std::int32_t n) {
  w.page_number = n;
  format_page(w);
}

void page_break(job_writer& w) {
  put(*w.out, PAGE_BREAK);
  page_start(w.pen);
  next_page(w);
  log_page(w, "] [");
}

void end_job(job_writer& w, std::string_view name) {
  put(*w.out, JOB_END);
  if (!log_accepts(w)) return;
  put(*w.log, "]\r\nConvert End   : ");
  put_text(*w.log, name);
  put(*w.log, "\r\n");
  // A finished file's log is written out even when the log is not a terminal.
  flush(*w.log);
}
