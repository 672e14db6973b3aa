// job2pdf: renders page-description jobs, as rec2job writes them, to PDF or to
// one PNG file per page.
//
//   job2pdf [-o OUT.pdf] [--png PATTERN [--dpi N]] [--pages LIST]
//           [--compress MODE] [-j N] [--title TEXT] [--author TEXT] [--subject TEXT] [--keywords
//           TEXT]
//           [--creator TEXT] [--text[=LANGS] [--sidecar FILE]] [--] [JOB...]
//
// Jobs are read in order (standard input for none or "-") and their pages go
// out one by one as they end, through the page pipeline (render/pipeline.h);
// this file is the command line: its options, messages and exit status.
// Exit status: 0 when every page was written (perhaps with the warning about
// clipped dots), 1 when an input or an output failed, 2 for a wrong command
// line.

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "message.h"
#include "page_list.h"
#include "platform.h"
#include "render/form.h"
#include "render/out_file.h"
#include "render/pdf_writer.h"
#include "render/pipeline.h"
#include "render/png_name.h"
#include "render/png_writer.h"
#include "render/text_layer.h"

namespace {

constexpr std::string_view PROGRAM = "job2pdf";
constexpr const char* VERSION = JOB2PDF_VERSION;

constexpr std::string_view HELP =
    "Usage: job2pdf [-o OUT.pdf] [--png PATTERN [--dpi N]] [--pages LIST]\n"
    "               [--compress MODE] [-j N] [--title TEXT] [--author TEXT]\n"
    "               [--subject TEXT] [--keywords TEXT] [--creator TEXT]\n"
    "               [--text[=LANGS] [--sidecar FILE]]\n"
    "               [--form FORM.pdf [--form-pages RULE] [--offset DX,DY]] [--no-pdfa]\n"
    "               [--] [JOB...]\n"
    "Render page-description jobs (as rec2job writes them) to PDF or PNG.\n"
    "\n"
    "With no JOB, or when JOB is -, read standard input. All pages of all jobs\n"
    "go into one PDF/A-1b file, on standard output unless -o names a file.\n"
    "\n"
    "  -o, --output=FILE    write the PDF to FILE; it appears only when every\n"
    "                       page rendered\n"
    "      --png=PATTERN    write each page as a PNG file named by PATTERN, which\n"
    "                       holds one %d (width allowed: %03d) for the page's\n"
    "                       number from 1; no PDF then unless -o is given\n"
    "      --dpi=N          PNG resolution, 1 to 240 (default 240: one pixel a\n"
    "                       dot, 1-bit); below 240 the pages are 8-bit grey\n"
    "      --pages=LIST     write only these pages, numbered over all jobs from 1:\n"
    "                       numbers and ranges such as 2-5,8,10- (and -3)\n"
    "  -j, --jobs=N         render N pages at a time, 1 to 256 (default: the\n"
    "                       processors this process may use); the files are the\n"
    "                       same for every N\n"
    "      --compress=MODE  how the PDF's page images are compressed: flate\n"
    "                       (default), flate-best (a tenth smaller on text,\n"
    "                       half as long again) or jbig2 (lossless, some 60%\n"
    "                       of flate's size on text, slower on dense bands)\n"
    "      --title=TEXT     the PDF's title (default: the first JOB's file name,\n"
    "                       or \"standard input\")\n"
    "      --author=TEXT, --subject=TEXT, --keywords=TEXT, --creator=TEXT\n"
    "                       the PDF's author, subject, keywords and creating\n"
    "                       program; TEXT is UTF-8\n"
    "      --text[=LANGS]   add an invisible text layer of the words recognised\n"
    "                       on each page, in LANGS (default eng; several as\n"
    "                       deu+eng), so that the PDF can be searched; the\n"
    "                       words are recognised, not read from the job, and\n"
    "                       may be wrong\n"
    "      --sidecar=FILE   with --text, write the words as plain text to FILE,\n"
    "                       a form feed after each page\n"
    "      --form=FORM.pdf  draw a page of FORM.pdf under each page, as on\n"
    "                       pre-printed paper; a page of another size is scaled\n"
    "                       to fit and centred\n"
    "      --form-pages=RULE  which form page goes under which page: first\n"
    "                       (default) or N for that page under all, A,B for A\n"
    "                       under the first and B under the rest, odd-even (1\n"
    "                       under odd pages, 2 under even), cycle (in turn)\n"
    "      --offset=DX,DY   move the marks DX mm right and DY mm down against\n"
    "                       the form (-100 to 100 each)\n"
    "      --no-pdfa        write plain PDF, not PDF/A-1b: for a form with\n"
    "                       transparency, fonts not embedded or CMYK colour\n"
    "      --help           show this help and exit\n"
    "      --version        show the version and exit\n"
    "\n"
    "Exit status: 0 when all pages were written, 1 when an input or output\n"
    "failed, 2 for a wrong command line.\n";

void say(const std::string& line) {
  ::say(PROGRAM, {line});
}

[[noreturn]] void usage_error(const std::string& what) {
  say(what);
  say("Try 'job2pdf --help' for more information.");
  std::exit(2);
}

// Writes a fixed text to standard output and exits: status 0, or 1 with a
// message when it cannot be written (a full disk, a closed descriptor).
[[noreturn]] void show_and_exit(std::string_view text) {
  int error = write_all(1, text.data(), text.size());
  if (error != 0) {
    say(std::string("standard output: cannot write: ") + std::strerror(error));
    std::exit(1);
  }
  std::exit(0);
}

struct options {
  const char* output = nullptr;  // -o
  const char* png = nullptr;     // --png
  int dpi = FULL_DPI;
  bool dpi_given = false;
  std::vector<page_range> pages;  // --pages; empty for all
  const char* pages_text = nullptr;
  // --title, --author, --subject, --keywords, --creator
  std::vector<std::pair<std::string_view, const char*>> metadata;
  compress_mode compress = compress_mode::flate;  // --compress
  int jobs_threads = 0;                           // --jobs; 0 for the usable processors
  const char* text = nullptr;                     // --text: its languages
  text_engines* engines = nullptr;                // with text: the run's engines, kept
  const char* sidecar = nullptr;                  // --sidecar
  const char* form = nullptr;                     // --form
  form_rule form_pages;                           // --form-pages
  bool form_pages_given = false;
  double offset_x = 0;  // --offset, in millimetres
  double offset_y = 0;
  bool offset_given = false;
  bool pdfa = true;  // --no-pdfa
  std::vector<const char*> jobs;
};

// The most threads --jobs takes: each holds two pages in memory.
constexpr int MAX_THREADS = 256;

// A whole number from 1 to `max`, of at most three digits, for `option`;
// a usage error naming `what` it must be otherwise.
int parse_small_number(std::string_view option, std::string_view v, int max,
                       std::string_view what) {
  int n = 0;
  bool ok = !v.empty() && v.size() <= 3;
  for (char c : v) {
    if (c < '0' || c > '9') ok = false;
    n = n * 10 + (c - '0');
  }
  if (!ok || n < 1 || n > max)
    usage_error(std::string(option) + ": '" + std::string(v) + "' is not " + std::string(what) +
                " from 1 to " + std::to_string(max));
  return n;
}

options parse(int argc, char** argv) {
  options o;
  bool only_jobs = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (only_jobs || a == "-" || a.empty() || a[0] != '-') {
      o.jobs.push_back(argv[i]);
      continue;
    }
    if (a == "--") {
      only_jobs = true;
      continue;
    }
    if (a == "--help") show_and_exit(HELP);
    if (a == "--version") show_and_exit(std::string(PROGRAM) + " " + VERSION + "\n");
    // The option's value: joined (-oX, --opt=X) or the next argument.
    auto value = [&](std::string_view name) -> const char* {
      if (a.size() > name.size()) return argv[i] + name.size() + (name[1] == '-' ? 1 : 0);
      if (i + 1 == argc) usage_error("option '" + std::string(name) + "' needs a value");
      return argv[++i];
    };
    auto is = [&](std::string_view name) {
      if (a == name) return true;
      if (name[1] == '-')
        return a.size() > name.size() && a.substr(0, name.size()) == name && a[name.size()] == '=';
      return a.substr(0, name.size()) == name;
    };
    if (is("-o")) {
      o.output = value("-o");
    } else if (is("--output")) {
      o.output = value("--output");
    } else if (is("--png")) {
      o.png = value("--png");
    } else if (is("--dpi")) {
      o.dpi = parse_small_number("--dpi", value("--dpi"), FULL_DPI, "a resolution");
      o.dpi_given = true;
    } else if (is("--jobs")) {
      o.jobs_threads =
          parse_small_number("--jobs", value("--jobs"), MAX_THREADS, "a number of threads");
    } else if (is("-j")) {
      o.jobs_threads =
          parse_small_number("--jobs", value("-j"), MAX_THREADS, "a number of threads");
    } else if (a == "--text") {
      o.text = TEXT_DEFAULT_LANGUAGES;
    } else if (a.substr(0, 7) == "--text=") {
      o.text = argv[i] + 7;
      if (!text_languages_ok(o.text))
        usage_error("--text: '" + std::string(o.text) +
                    "' is not language names such as eng or deu+eng");
    } else if (is("--sidecar")) {
      o.sidecar = value("--sidecar");
    } else if (is("--compress")) {
      if (std::string why = compress_mode_of(value("--compress"), o.compress); !why.empty())
        usage_error("--compress: " + why);
    } else if (is("--pages")) {
      o.pages_text = value("--pages");
      if (!parse_page_list(o.pages_text, o.pages))
        usage_error("--pages: '" + std::string(o.pages_text) +
                    "' is not a list of pages such as 2-5,8,10-");
    } else if (is("--form-pages")) {
      const char* v = value("--form-pages");
      if (!parse_form_rule(v, o.form_pages))
        usage_error("--form-pages: '" + std::string(v) +
                    "' is not first, a page number N, A,B, odd-even or cycle");
      o.form_pages_given = true;
    } else if (is("--form")) {
      o.form = value("--form");
    } else if (is("--offset")) {
      const char* v = value("--offset");
      if (!parse_form_offset(v, o.offset_x, o.offset_y))
        usage_error("--offset: '" + std::string(v) +
                    "' is not DX,DY in millimetres, each from -100 to 100, such as 1.5,-2");
      o.offset_given = true;
    } else if (a == "--no-pdfa") {
      o.pdfa = false;
    } else if (auto m = std::find_if(std::begin(METADATA_OPTIONS), std::end(METADATA_OPTIONS), is);
               m != std::end(METADATA_OPTIONS)) {
      const char* v = value(*m);
      if (!metadata_text_ok(v))
        usage_error(std::string(*m) + ": the text is not UTF-8, or holds control characters");
      o.metadata.emplace_back(*m, v);
    } else {
      usage_error("unrecognized option '" + std::string(a) + "'");
    }
  }
  if (o.output != nullptr && *o.output == '\0') usage_error("-o: the file name is empty");
  if (o.dpi_given && o.png == nullptr) usage_error("--dpi goes with --png");
  if (o.png != nullptr && !valid_png_pattern(o.png))
    usage_error("--png: '" + std::string(o.png) +
                "' must hold exactly one %d, with an optional width such as %03d");
  if (o.sidecar != nullptr && o.text == nullptr) usage_error("--sidecar goes with --text");
  if (o.sidecar != nullptr && *o.sidecar == '\0') usage_error("--sidecar: the file name is empty");
  if (o.text != nullptr && !text_layer_built())
    usage_error(
        "--text: this build of job2pdf has no text layer (it was built without"
        " libtesseract)");
  if (o.form != nullptr && *o.form == '\0') usage_error("--form: the file name is empty");
  if (o.form == nullptr && o.form_pages_given) usage_error("--form-pages goes with --form");
  if (o.form == nullptr && o.offset_given) usage_error("--offset goes with --form");
  if (o.form != nullptr && o.png != nullptr && o.output == nullptr)
    usage_error("--form draws under the PDF's pages, not the PNG files: name the PDF with -o");
  if (o.jobs.empty()) o.jobs.push_back("-");
  if (o.jobs_threads == 0) o.jobs_threads = std::clamp(usable_processors(), 1, MAX_THREADS);
  return o;
}

// The creation time of the PDF: SOURCE_DATE_EPOCH when set, so that the same
// jobs give the same file, otherwise now. Exits with status 1 when it is not
// a time a PDF can hold.
std::time_t creation_time() {
  const char* v = std::getenv("SOURCE_DATE_EPOCH");
  if (v == nullptr) return std::time(nullptr);
  std::string_view s = v;
  long long n = 0;
  if (!source_date_seconds(s, n)) {
    say("SOURCE_DATE_EPOCH '" + std::string(s) +
        "' is not a number of seconds from 0 to 253402300799");
    std::exit(1);
  }
  return static_cast<std::time_t>(n);
}

// The PDF and where it goes.
struct pdf_target {
  staged_file file;  // with -o
  out_file out;
  pdf_writer pdf;
};

// The inputs, each tried before anything is written, so that one that does
// not open fails the run before its output starts. A regular file is closed
// again and opened by the pipeline when it comes to it, so that any number of
// them may be given; anything else (a FIFO, a device) is read on the
// descriptor opened here, which a FIFO's writer may not see closed and opened
// again. False after saying which does not open.
struct opened_inputs {
  std::vector<job_input> inputs;
  std::vector<int> kept;  // the descriptors handed on, closed at the end

  opened_inputs() = default;
  opened_inputs(const opened_inputs&) = delete;
  opened_inputs& operator=(const opened_inputs&) = delete;
  ~opened_inputs() {
    for (int fd : kept)
      close_fd(fd);
  }
};

bool open_inputs(const options& o, opened_inputs& in) {
  for (const char* job : o.jobs) {
    std::string_view name = job;
    if (name == "-") {
      in.inputs.push_back({name, nullptr, 0});
      continue;
    }
    int fd = open_input(job);
    if (fd < 0) {
      say(std::string(name) + ": cannot open: " + std::strerror(errno));
      return false;
    }
    if (file_size(fd) >= 0) {
      close_fd(fd);
      in.inputs.push_back({name, job, 0});
    } else {
      in.kept.push_back(fd);
      in.inputs.push_back({name, nullptr, fd});
    }
  }
  return true;
}

// Reads every job and writes its pages, to `pdf` unless it is null. False
// after saying what failed; otherwise `clipped` tells the pages with clipped
// bands.
bool render(const options& o, const opened_inputs& in, pdf_writer* pdf, out_file* sidecar,
            clip_report& clipped) {
  render_options ro;
  ro.inputs = in.inputs;
  ro.pages = o.pages;
  ro.threads = o.jobs_threads;
  ro.pdf = pdf;
  ro.png = o.png;
  ro.dpi = o.dpi;
  ro.text = o.text;
  ro.engines = o.engines;
  ro.sidecar = sidecar;
  render_result r = render_pages(ro);
  if (!r.error.empty()) say(r.error);
  if (r.png_stopped) {
    std::string written = describe_pages(o.pages, r.pages);
    say("the PNG series stops at page " + std::to_string(r.pages + 1) + ": " + written +
        (written.substr(0, 6) == "pages " ? " were written" : " was written"));
  }
  if (!r.ok) return false;
  if (r.pages == 0) {
    for (const char* job : o.jobs)
      say(std::string(job) + ": no pages in the input");
    return false;
  }
  if (r.written == 0) {
    say("--pages: '" + std::string(o.pages_text) + "' names no page of the input, which has " +
        std::to_string(r.pages) + (r.pages == 1 ? " page" : " pages"));
    return false;
  }
  clipped = std::move(r.clipped);
  return true;
}

// Ends the PDF: the page tree and the table when every page rendered, then
// the last write and, for a file, its rename to `output`. Returns false after
// saying what failed, or when `rendered` is; a file not renamed goes with `t`.
// A run that fails before its first page writes nothing: the file's start,
// still in the buffer, is dropped, so that standard output gets no part of a
// PDF that never had a page.
bool end_pdf(pdf_target& t, bool rendered, std::string_view output) {
  if (rendered && !pdf_end(t.pdf)) {
    say(t.pdf.error);
    rendered = false;
  }
  if (!rendered && t.pdf.pages == 0) t.out.len = 0;
  pdf_free(t.pdf);
  bool to_file = output != "-";
  std::string shown_name = to_file ? std::string(output) : "standard output";
  if (!out_flush(t.out)) {
    say(shown_name + ": cannot write: " + std::strerror(t.out.error));
    return false;
  }
  if (!rendered || !to_file) return rendered;
  int e = commit_staged(t.file);
  if (e != 0) say(shown_name + ": cannot write: " + std::strerror(e));
  return e == 0;
}

// The whole run but for the failed allocation that main catches.
int run(int argc, char** argv) {
  options o = parse(argc, argv);
  // The engine that loads the languages, as they are checked, reads the
  // first page.
  text_engines engines;
  if (o.text != nullptr) {
    limit_engine_threads(argv);
    std::string missing = text_languages_missing(o.text, engines);
    o.engines = &engines;
    if (!missing.empty()) {
      say(missing);
      return 1;
    }
  }
  std::string_view output = o.output == nullptr ? "-" : o.output;
  bool want_pdf = o.output != nullptr || o.png == nullptr;
  std::time_t created = want_pdf ? creation_time() : 0;

  // The form is read before any output is made: a bad one leaves none.
  pdf_form form;
  if (want_pdf && o.form != nullptr) {
    std::string error;
    std::vector<std::string> warnings;
    bool read = read_form(o.form, o.form, o.form_pages, o.pdfa, form, error, warnings);
    for (const std::string& w : warnings)
      say(std::string(o.form) + ": " + w);
    if (!read) {
      say(error);
      return 1;
    }
    if (o.offset_given) form_offset(form, o.offset_x, o.offset_y);
  }

  pdf_target t;
  std::vector<unsigned char> out_buffer(std::size_t{1} << 20);
  t.out.buf = out_buffer.data();
  t.out.cap = out_buffer.size();
  // A PNG series that cannot start (a folder, a missing folder) stops here,
  // before anything is read.
  char first_png[STAGED_NAME_MAX];
  if (o.png != nullptr && format_png_name(first_png, sizeof first_png, o.png, 1)) {
    char file[STAGED_NAME_MAX];
    int e = find_output(first_png, file, sizeof file);
    if (e != 0 && e != OUTPUT_STREAM) {
      say(std::string(first_png) + ": cannot create: " + std::strerror(e));
      return 1;
    }
  }
  if (want_pdf) {
    if (output == "-") {
      if (is_terminal(1))
        usage_error(
            "will not write a PDF to a terminal; name a file with -o or redirect the output");
      t.out.fd = 1;
    } else {
      int e = open_staged(t.file, o.output);
      if (e != 0) {
        say(open_staged_error(output, e) +
            (e == FOLDER_NOT_WRITABLE
                 ? "; write through a redirection (job2pdf > " + std::string(output) + ")"
                 : ""));
        return 1;
      }
      t.out.fd = t.file.fd;
    }
    std::string producer = std::string(PROGRAM) + " " + VERSION;
    std::string_view first = o.jobs[0];
    std::string title = first == "-" ? "standard input"
                                     : metadata_text(first.substr(first.find_last_of("/\\") + 1));
    pdf_info info = pdf_info_of(o.metadata, title, producer, created);
    t.pdf.mode = o.compress;
    t.pdf.text_layer = o.text != nullptr;
    t.pdf.pdfa = o.pdfa;
    if (o.form != nullptr) t.pdf.form = &form;
    pdf_begin(t.pdf, t.out, info);
  }

  // The sidecar, staged as the PDF is: it appears when every page rendered.
  staged_file side_file;
  out_file side;
  std::vector<unsigned char> side_buffer;
  if (o.sidecar != nullptr) {
    int e = open_staged(side_file, o.sidecar);
    if (e != 0) {
      say(open_staged_error(o.sidecar, e));
      return 1;
    }
    side_buffer.resize(std::size_t{64} << 10);
    side.buf = side_buffer.data();
    side.cap = side_buffer.size();
    side.fd = side_file.fd;
  }

  opened_inputs in;
  if (!open_inputs(o, in)) return 1;
  clip_report clipped;
  bool ok =
      render(o, in, want_pdf ? &t.pdf : nullptr, o.sidecar != nullptr ? &side : nullptr, clipped);
  if (want_pdf) ok = end_pdf(t, ok, output);
  if (o.sidecar != nullptr && ok) {
    int e = out_flush(side) ? commit_staged(side_file) : side.error;
    if (e != 0) {
      say(std::string(o.sidecar) + ": cannot write: " + std::strerror(e));
      ok = false;
    }
  }
  if (!ok) return 1;
  std::string warning = clipped_warning(clipped);
  if (!warning.empty()) say(warning);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  prepare_standard_streams();
  // An allocation that fails anywhere ends the run here, the temporary file of
  // -o removed as the stack unwinds: a message, status 1, no file.
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    say("out of memory");
    return 1;
  }
}
