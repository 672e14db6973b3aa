// rec2pdf's command line, as parsed (main.cpp) and used by the batch and the
// hot folder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "render/form.h"
#include "render/pdf_writer.h"

struct text_engines;  // render/text_layer.h

struct options {
  std::vector<std::string> inputs;  // FILE|DIR...
  std::string out;                  // -d, --out; empty: beside each input
  bool recursive = false;           // -r
  std::string pattern = "{stem}.pdf";
  bool replace = false;
  bool log = false;
  bool force = false;
  bool check = false;  // --check: judge the inputs as streams, convert nothing
  bool quiet = false;
  bool progress = false;
  std::string manifest;  // a file, or a folder of part manifests
  bool manifest_folder = false;
  // An array job's task: --files-from LIST (-0: NUL-separated), --shard
  // PART/PARTS (PART from 0; PARTS 0 when not given), --report DIR.
  std::string files_from;
  bool nul = false;
  std::int64_t part = 0;
  std::int64_t parts = 0;
  std::string report;
  // Each output flushed to the disk with its folder before it counts as
  // done: when something is told so (a manifest line, an input moved).
  bool sync = false;
  int jobs = 0;  // -j; 0 for the usable processors
  compress_mode compress = compress_mode::flate;
  // --title, --author, --subject, --keywords, --creator, as job2pdf's
  std::vector<std::pair<std::string_view, std::string>> metadata;
  // The PDF's creation time: SOURCE_DATE_EPOCH, or -1 for the input's
  // modification time, so that the same input makes the same bytes.
  long long created = -1;
  // --form, --form-pages, --offset, --no-pdfa and --text, as job2pdf's. The
  // form is read once, before any file is converted (main.cpp), and is only
  // read after that: the files converted side by side share it.
  std::string form_file;  // empty for none
  form_rule form_pages;
  bool form_pages_given = false;
  double offset_x = 0;  // millimetres
  double offset_y = 0;
  bool offset_given = false;
  bool pdfa = true;
  pdf_form form;
  const char* text = nullptr;       // the languages; null for no text layer
  text_engines* engines = nullptr;  // with text: the engines every file's pages take and give back
  // The hot folder
  std::string watch;
  std::string done;
  std::string failed;
  double settle = -1;  // seconds; -1 when not given
  double poll = 0;     // seconds between listings; 0 for the system's word
  std::string print_queue;
  std::string exec_program;
};
