// The job writer: job and page lines on the output stream, the pen, and the
// progress log.
//
// A job is one header line ("sttjob c " and the page header), a page break for
// every form feed (the end of a page and the header of the next), and the job
// end line. The log of one file is its start line, the markers of its pages on
// one line ("[1] [2] [3]"), and its end line.
//
// The log may be the output stream itself (both standard streams on one file);
// it is then written in call order with the job text. When `log_each_call` is
// set (the log is a terminal) every log call reaches the terminal at once. Once
// the output has failed the log takes nothing more, so that it ends where the
// output did.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "geometry.h"
#include "pen_rules.h"
#include "text_stream.h"

static_assert(PAGE_ORIGIN_Y == 81840, "the page header text below spells it out");
// The end of a page and the header of the next, as every form feed writes it.
inline constexpr std::string_view PAGE_BREAK =
    "endpage 1\r\nsttpage p a4 unitdef i trnsl 0 81840 setcp 0 0\r\n";
// The log's marker between pages, before the new page's number.
inline constexpr std::string_view PAGE_MARKER = "] [";

struct job_writer {
  text_stream* out = nullptr;
  text_stream* log = nullptr;
  bool log_each_call = false;  // set before begin_job
  pen_position pen;
  pen_position saved_pen;  // set by every band start; kept across pages and files
  std::int32_t page_number = 0;
  // The log's marker and a page number in decimal (at most 11 characters,
  // "-2147483648"), kept up by counting in text rather than converting. The
  // number shown is page_number: the text's number plus page_steps, which are
  // added to its last digit as the marker is copied out (see page_break).
  char page_marker[16] = {']', ' ', '['};
  int page_text_size = 0;
  int page_steps = 0;
  int inline_steps = 0;  // the most page_steps may grow to inline
};

void begin_job(job_writer& w, std::string_view name);
// Sets the page number, and its text with it; begin_job sets 1.
void set_page_number(job_writer& w, std::int32_t n);
void end_job(job_writer& w, std::string_view name);

// The page break in every case the inline form below leaves to it. Returns
// false once the output has failed.
bool page_break_slow(job_writer& w);

// A form feed: the page break in the job, the next page number in the log,
// the pen at the page's start. Returns false once the output has failed.
//
// Form feeds can be most of a stream, so the common case is written out here,
// where the command loop sees it: the output has not failed, both buffers have
// room without a flush (the output's for the log's part too, as the log may
// be the output itself), the log is not a terminal, and the number's last
// digit goes up by one with no carry, sign or wrap (inline_steps, worked
// out on the general path). The marker text is then copied out as it stands
// and its last digit raised in the log's buffer: the text in the writer
// changes only every tenth page, so that the 16-byte load of it never waits
// for a one-byte store just made to it (a store the processor cannot forward
// to a wider load; see bench/README.md).
inline bool page_break(job_writer& w) {
  text_stream& out = *w.out;
  text_stream& log = *w.log;
  if (w.page_steps == w.inline_steps || out.error != 0 ||
      out.cap - out.len < PAGE_BREAK.size() + sizeof w.page_marker ||
      log.cap - log.len < sizeof w.page_marker)
    return page_break_slow(w);
  ++w.page_number;
  int steps = ++w.page_steps;
  std::memcpy(out.buf + out.len, PAGE_BREAK.data(), PAGE_BREAK.size());
  out.len += PAGE_BREAK.size();
  char* at = log.buf + log.len;
  std::memcpy(at, w.page_marker, sizeof w.page_marker);
  std::size_t size = PAGE_MARKER.size() + static_cast<std::size_t>(w.page_text_size);
  at[size - 1] = static_cast<char>(at[size - 1] + steps);
  log.len += size;
  page_start(w.pen);
  return true;
}
