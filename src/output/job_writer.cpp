#include "job_writer.h"

#include <cstring>

#include "number_text.h"

namespace {

static_assert(PAGE_ORIGIN_Y == 81840, "the page header text below spells it out");
constexpr std::string_view JOB_HEADER =
    "sttjob c sttpage p a4 unitdef i trnsl 0 81840 setcp 0 0\r\n";
constexpr std::string_view PAGE_BREAK =
    "endpage 1\r\nsttpage p a4 unitdef i trnsl 0 81840 setcp 0 0\r\n";
constexpr std::string_view JOB_END = "endpage 1 endjob\r\n";

bool log_open(const job_writer& w) {
  return w.out->error == 0;
}

void log_done(job_writer& w) {
  if (w.log_each_call) flush(*w.log);
}

// Writes `prefix` and the page number to the log.
void log_page(job_writer& w, std::string_view prefix) {
  if (!log_open(w)) return;
  char* p = reserve(*w.log, prefix.size() + 11);
  std::memcpy(p, prefix.data(), prefix.size());
  advance(*w.log, put_integer(p + prefix.size(), w.page_number));
  log_done(w);
}

}  // namespace

void begin_job(job_writer& w, std::string_view name) {
  put(*w.out, JOB_HEADER);
  w.pen = {};
  if (log_open(w)) {
    put(*w.log, "Convert Start : ");
    put_text(*w.log, name);
    put(*w.log, "\r\n");
    log_done(w);
  }
  w.page_number = 1;
  log_page(w, "[");
}

void page_break(job_writer& w) {
  put(*w.out, PAGE_BREAK);
  w.pen = {};
  // 32-bit wrap-around, without signed overflow.
  w.page_number = static_cast<std::int32_t>(static_cast<std::uint32_t>(w.page_number) + 1u);
  log_page(w, "] [");
}

void end_job(job_writer& w, std::string_view name) {
  put(*w.out, JOB_END);
  if (!log_open(w)) return;
  put(*w.log, "]\r\nConvert End   : ");
  put_text(*w.log, name);
  put(*w.log, "\r\n");
  // A finished file's log is written out even when the log is not a terminal.
  flush(*w.log);
}
