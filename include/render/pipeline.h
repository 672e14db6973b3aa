// The page pipeline: jobs read in order, and each of their pages drawn,
// compressed and written, in the order of the pages, to one PDF and to PNG
// files, on as many threads as asked.
//
// A run holds no state outside its own call: several may run at once, each
// with a PDF and threads of its own. The pages written, the files and what
// the result says are the same for every number of threads; nothing is
// written after a page that failed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "page_list.h"
#include "render/pdf_writer.h"
#include "render/png_writer.h"

struct text_engines;  // render/text_layer.h

// One job: a file opened when the run comes to it, or a descriptor that stays
// the caller's.
struct job_input {
  std::string_view name;       // as messages name it
  const char* path = nullptr;  // the file to open; nullptr to read `fd`
  int fd = 0;                  // without `path`
};

struct render_options {
  std::vector<job_input> inputs;  // read one after another, as one series of pages
  std::vector<page_range>
      pages;                  // the pages to write, numbered over all inputs from 1; empty for all
  int threads = 1;            // pages drawn and compressed at a time
  pdf_writer* pdf = nullptr;  // begun (pdf_begin); each page goes to it, and out to its file
  const char* png = nullptr;  // the PNG files' name pattern (png_name.h), when wanted
  int dpi = FULL_DPI;         // of the PNG files
  // The text layer (text_layer.h): the languages to recognise each page's
  // words in, on the page threads, or null for none. The PDF's writer then
  // has text_layer set.
  const char* text = nullptr;
  out_file* sidecar = nullptr;  // with `text`: the words as plain text, a form feed after each page
  text_engines* engines = nullptr;  // with `text`: the engines to take, and give back; or none kept
};

// Pages with clipped bands, as ranges of page numbers.
struct clip_report {
  long long bands = 0;
  std::vector<std::pair<std::int64_t, std::int64_t>> pages;
};

struct render_result {
  bool ok = false;  // every input read to its end and every page written
  // What failed, as a message says it; empty when nothing did, or when the
  // PDF's output failed (its out_file holds the error).
  std::string error;
  bool png_stopped = false;  // the PNG series stopped at page `pages + 1`
  std::int64_t pages = 0;    // pages read: all when ok, those before the failure otherwise
  std::int64_t written = 0;  // of them, pages written (options.pages)
  clip_report clipped;       // of the pages written
};

// Reads every input and writes its pages. An allocation that fails, on any
// of its threads, ends the run as a failure ("...: out of memory"), once
// every thread has ended.
render_result render_pages(const render_options& options);

// The warning about clipped bands ("warning: 3 bands clipped at the sheet's
// edge, on pages 1-2, 5"); empty when none were.
std::string clipped_warning(const clip_report& c);
