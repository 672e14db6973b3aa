// job2pdf: renders page-description jobs, as rec2job writes them, to PDF or to
// one PNG file per page.
//
//   job2pdf [-o OUT.pdf] [--png PATTERN [--dpi N]] [--pages LIST]
//           [--compress MODE] [--title TEXT] [--author TEXT] [--subject TEXT] [--keywords TEXT]
//           [--creator TEXT] [--] [JOB...]
//
// Jobs are read in order (standard input for none or "-") and their pages go
// out one by one as they end. Exit status: 0 when every page was written
// (perhaps with the warning about clipped dots), 1 when an input or an output
// failed, 2 for a wrong command line.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "job_reader.h"
#include "message.h"
#include "out_file.h"
#include "page_list.h"
#include "pdf_writer.h"
#include "platform.h"
#include "png_name.h"
#include "png_writer.h"

namespace {

constexpr std::string_view PROGRAM = "job2pdf";
constexpr const char* VERSION = JOB2PDF_VERSION;

constexpr std::string_view HELP =
    "Usage: job2pdf [-o OUT.pdf] [--png PATTERN [--dpi N]] [--pages LIST]\n"
    "               [--compress MODE] [--title TEXT] [--author TEXT]\n"
    "               [--subject TEXT] [--keywords TEXT] [--creator TEXT] [--] [JOB...]\n"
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
    "      --compress=MODE  how the PDF's page images are compressed: flate\n"
    "                       (default) or flate-best (smaller, about twice the\n"
    "                       time on text pages)\n"
    "      --title=TEXT     the PDF's title (default: the first JOB's file name,\n"
    "                       or \"standard input\")\n"
    "      --author=TEXT, --subject=TEXT, --keywords=TEXT, --creator=TEXT\n"
    "                       the PDF's author, subject, keywords and creating\n"
    "                       program; TEXT is UTF-8\n"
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
  std::vector<const char*> jobs;
};

// The modes of --compress, by name.
constexpr std::pair<std::string_view, compress_mode> COMPRESS_MODES[] = {
    {"flate", compress_mode::flate},
    {"flate-best", compress_mode::flate_best},
};

compress_mode parse_compress(std::string_view v) {
  for (const auto& [name, mode] : COMPRESS_MODES)
    if (name == v) return mode;
  std::string names;
  for (const auto& m : COMPRESS_MODES)
    names += (names.empty() ? "" : ", ") + std::string(m.first);
  usage_error("--compress: '" + std::string(v) + "' is not one of " + names);
}

// The options that set a PDF information entry.
constexpr std::string_view METADATA_OPTIONS[] = {"--title", "--author", "--subject", "--keywords",
                                                 "--creator"};

// The value of a metadata option, or `fallback` when it is not given.
std::string_view metadata_value(const options& o, std::string_view name,
                                std::string_view fallback = {}) {
  for (const auto& [n, v] : o.metadata)
    if (n == name) fallback = v;
  return fallback;
}

int parse_dpi(std::string_view v) {
  int n = 0;
  bool ok = !v.empty() && v.size() <= 3;
  for (char c : v) {
    if (c < '0' || c > '9') ok = false;
    n = n * 10 + (c - '0');
  }
  if (!ok || n < 1 || n > FULL_DPI)
    usage_error("--dpi: '" + std::string(v) + "' is not a resolution from 1 to 240");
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
    if (a == "--help") {
      write_all(1, HELP.data(), HELP.size());
      std::exit(0);
    }
    if (a == "--version") {
      std::string v = std::string(PROGRAM) + " " + VERSION + "\n";
      write_all(1, v.data(), v.size());
      std::exit(0);
    }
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
      o.dpi = parse_dpi(value("--dpi"));
      o.dpi_given = true;
    } else if (is("--compress")) {
      o.compress = parse_compress(value("--compress"));
    } else if (is("--pages")) {
      o.pages_text = value("--pages");
      if (!parse_page_list(o.pages_text, o.pages))
        usage_error("--pages: '" + std::string(o.pages_text) +
                    "' is not a list of pages such as 2-5,8,10-");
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
  if (o.jobs.empty()) o.jobs.push_back("-");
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
  bool ok = !s.empty() && s.size() <= 12;
  for (char c : s) {
    if (c < '0' || c > '9') ok = false;
    n = n * 10 + (c - '0');
  }
  // A PDF date has four digits for the year: at most the end of 9999.
  if (!ok || n > 253402300799LL) {
    say("SOURCE_DATE_EPOCH '" + std::string(s) +
        "' is not a number of seconds from 0 to 253402300799");
    std::exit(1);
  }
  return static_cast<std::time_t>(n);
}

// Pages with clipped bands, as ranges of page numbers.
struct clip_report {
  long long bands = 0;
  std::vector<std::pair<std::int64_t, std::int64_t>> pages;
};

void note_clipped(clip_report& c, std::int64_t page, long long bands) {
  if (bands == 0) return;
  c.bands += bands;
  if (!c.pages.empty() && c.pages.back().second == page - 1)
    c.pages.back().second = page;
  else
    c.pages.emplace_back(page, page);
}

void warn_clipped(const clip_report& c) {
  if (c.bands == 0) return;
  std::string text = "warning: " + std::to_string(c.bands) + (c.bands == 1 ? " band" : " bands") +
                     " clipped at the sheet's edge, on page" +
                     (c.pages.size() == 1 && c.pages[0].first == c.pages[0].second ? " " : "s ");
  for (std::size_t i = 0; i < c.pages.size(); ++i) {
    if (i > 0) text += ", ";
    text += std::to_string(c.pages[i].first);
    if (c.pages[i].second != c.pages[i].first) {
      text += '-';
      text += std::to_string(c.pages[i].second);
    }
  }
  say(text);
}

struct run {
  options opt;
  bool want_pdf = false;
  staged_file pdf_file;  // with -o
  out_file pdf_out;
  pdf_writer pdf;
  png_scratch png;
  std::vector<unsigned char> png_bytes;  // the page's PNG file
  std::vector<unsigned char> png_blank;  // that of a blank page, once made
  std::int64_t page = 0;                 // pages read
  std::int64_t written = 0;              // of them, pages written (--pages)
  clip_report clipped;
};

// An input descriptor of render's own, closed when it goes out of scope.
struct owned_fd {
  int fd = -1;

  explicit owned_fd(int f) : fd(f) {}
  owned_fd(owned_fd&& o) noexcept : fd(std::exchange(o.fd, -1)) {}
  owned_fd& operator=(owned_fd&& o) noexcept {
    std::swap(fd, o.fd);
    return *this;
  }
  owned_fd(const owned_fd&) = delete;
  owned_fd& operator=(const owned_fd&) = delete;
  ~owned_fd() {
    if (fd >= 0) close_fd(fd);
  }
};

// Writes page `r.page + 1` as a PNG file. Returns false after saying why.
bool put_png(run& r, const page_raster& page) {
  char name[STAGED_NAME_MAX];
  if (!format_png_name(name, sizeof name, r.opt.png, r.page + 1)) {
    say("--png: the name of page " + std::to_string(r.page + 1) + " is too long");
    return false;
  }
  staged_file file;
  int e = open_staged(file, name);
  if (e != 0) {
    say(std::string(name) + ": cannot create: " + std::strerror(e));
    return false;
  }
  // Every blank page has the same file: it is made once.
  std::string why;
  bool blank = raster_blank(page);
  if (!blank || r.png_blank.empty()) why = encode_png(r.png_bytes, page, r.opt.dpi, r.png);
  if (blank && why.empty() && r.png_blank.empty()) r.png_blank = r.png_bytes;
  if (why.empty()) {
    const std::vector<unsigned char>& bytes = blank ? r.png_blank : r.png_bytes;
    e = write_all(file.fd, bytes.data(), bytes.size());
    if (e != 0) why = std::strerror(e);
  }
  if (why.empty()) {
    e = commit_staged(file);
    if (e == 0) return true;
    why = std::strerror(e);
  }
  say(std::string(name) + ": cannot write: " + why);
  return false;
}

void stop_png_series(const run& r) {
  if (r.opt.png == nullptr) return;
  std::string written = describe_pages(r.opt.pages, r.page);
  say("the PNG series stops at page " + std::to_string(r.page + 1) + ": " + written +
      (written.substr(0, 6) == "pages " ? " were written" : " was written"));
}

// Reads every job and writes its pages. False after saying what failed.
bool render(run& r, std::vector<char>& input, page_raster& page) {
  for (const char* job : r.opt.jobs) {
    std::string_view name = job;
    bool standard_input = name == "-";
    owned_fd own(standard_input ? -1 : open_input(job));
    if (!standard_input && own.fd < 0) {
      say(std::string(name) + ": cannot open: " + std::strerror(errno));
      stop_png_series(r);
      return false;
    }
    int fd = standard_input ? 0 : own.fd;
    job_reader reader = fd_job_reader(name, fd, input.data());
    read_status status;
    while ((status = read_page(reader, page)) == read_status::page) {
      if (!page_selected(r.opt.pages, r.page + 1)) {
        ++r.page;
        continue;
      }
      if (r.want_pdf) {
        if (!pdf_page(r.pdf, page)) {
          say(r.pdf.error != nullptr ? r.pdf.error : "cannot compress a page: out of memory");
          return false;
        }
        out_flush(r.pdf_out);  // the page goes out before the next is read
      }
      if (r.opt.png != nullptr && !put_png(r, page)) {
        stop_png_series(r);
        return false;
      }
      ++r.page;
      ++r.written;
      note_clipped(r.clipped, r.page, page.clipped_bands);
      if (r.pdf_out.error != 0) return false;
    }
    if (status == read_status::error) {
      say(reader.error);
      stop_png_series(r);
      return false;
    }
  }
  if (r.page == 0) {
    for (const char* job : r.opt.jobs)
      say(std::string(job) + ": no pages in the input");
    return false;
  }
  if (r.written == 0) {
    say("--pages: '" + std::string(r.opt.pages_text) + "' names no page of the input, which has " +
        std::to_string(r.page) + (r.page == 1 ? " page" : " pages"));
    return false;
  }
  return true;
}

// Ends the PDF: the page tree and the table when every page rendered, then
// the last write and, for a file, its rename to `output`. Returns false after
// saying what failed, or when `rendered` is; a file not renamed goes with `r`.
bool end_pdf(run& r, bool rendered, std::string_view output) {
  if (rendered && !pdf_end(r.pdf)) {
    say(r.pdf.error);
    rendered = false;
  }
  pdf_free(r.pdf);
  bool to_file = output != "-";
  std::string shown_name = to_file ? std::string(output) : "standard output";
  if (!out_flush(r.pdf_out)) {
    say(shown_name + ": cannot write: " + std::strerror(r.pdf_out.error));
    return false;
  }
  if (!rendered || !to_file) return rendered;
  int e = commit_staged(r.pdf_file);
  if (e != 0) say(shown_name + ": cannot write: " + std::strerror(e));
  return e == 0;
}

}  // namespace

int main(int argc, char** argv) {
  prepare_standard_streams();
  run r;
  r.opt = parse(argc, argv);
  std::string_view output = r.opt.output == nullptr ? "-" : r.opt.output;
  r.want_pdf = r.opt.output != nullptr || r.opt.png == nullptr;
  std::time_t created = r.want_pdf ? creation_time() : 0;

  std::vector<unsigned char> out_buffer(std::size_t{1} << 20);
  r.pdf_out.buf = out_buffer.data();
  r.pdf_out.cap = out_buffer.size();
  // A PNG series that cannot start (a folder, a missing folder) stops here,
  // before anything is read.
  char first_png[STAGED_NAME_MAX];
  if (r.opt.png != nullptr && format_png_name(first_png, sizeof first_png, r.opt.png, 1)) {
    char file[STAGED_NAME_MAX];
    int e = find_output(first_png, file, sizeof file);
    if (e != 0 && e != OUTPUT_STREAM) {
      say(std::string(first_png) + ": cannot create: " + std::strerror(e));
      return 1;
    }
  }
  if (r.want_pdf) {
    if (output == "-") {
      if (is_terminal(1))
        usage_error(
            "will not write a PDF to a terminal; name a file with -o or redirect the output");
      r.pdf_out.fd = 1;
    } else {
      int e = open_staged(r.pdf_file, r.opt.output);
      if (e != 0) {
        say(std::string(output) + ": cannot create: " + std::strerror(e));
        return 1;
      }
      r.pdf_out.fd = r.pdf_file.fd;
    }
    std::string producer = std::string(PROGRAM) + " " + VERSION;
    std::string_view first = r.opt.jobs[0];
    std::string title = first == "-" ? "standard input"
                                     : metadata_text(first.substr(first.find_last_of("/\\") + 1));
    pdf_info info{metadata_value(r.opt, "--title", title),
                  metadata_value(r.opt, "--author"),
                  metadata_value(r.opt, "--subject"),
                  metadata_value(r.opt, "--keywords"),
                  metadata_value(r.opt, "--creator"),
                  producer,
                  created};
    r.pdf.mode = r.opt.compress;
    pdf_begin(r.pdf, r.pdf_out, info);
  }

  std::vector<char> input(JOB_BUFFER_SIZE);
  std::vector<unsigned char> bits(RASTER_BYTES);
  page_raster page;
  page.bits = bits.data();
  bool ok = render(r, input, page);
  if (r.want_pdf) ok = end_pdf(r, ok, output);
  if (!ok) return 1;
  warn_clipped(r.clipped);
  return 0;
}
