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
#include <string_view>

#include "geometry.h"
#include "pen_rules.h"
#include "text_stream.h"

struct job_writer {
  text_stream* out = nullptr;
  text_stream* log = nullptr;
  bool log_each_call = false;
  pen_position pen;
  pen_position saved_pen;  // set by every band start; kept across pages and files
  std::int32_t page_number = 0;
  // page_number in decimal, kept up by counting in text: a form feed then
  // costs a few byte copies rather than a conversion.
  char page_text[12] = {};
  int page_text_size = 0;
};

void begin_job(job_writer& w, std::string_view name);
// Sets the page number, and its text with it; begin_job sets 1.
void set_page_number(job_writer& w, std::int32_t n);
void page_break(job_writer& w);
void end_job(job_writer& w, std::string_view name);
