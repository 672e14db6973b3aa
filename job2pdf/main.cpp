// job2pdf: renders page-description jobs, as rec2job writes them, to PDF or to
// one PNG file per page.
//
//   job2pdf [-o OUT.pdf] [--png PATTERN [--dpi N]] [--pages LIST]
//           [--compress MODE] [-j N] [--title TEXT] [--author TEXT] [--subject TEXT] [--keywords
//           TEXT]
//           [--creator TEXT] [--] [JOB...]
//
// Jobs are read in order (standard input for none or "-") and their pages go
// out one by one as they end. Exit status: 0 when every page was written
// (perhaps with the warning about clipped dots), 1 when an input or an output
// failed, 2 for a wrong command line.

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "message.h"
#include "page_list.h"
#include "platform.h"
#include "render/job_reader.h"
#include "render/out_file.h"
#include "render/pdf_writer.h"
#include "render/png_name.h"
#include "render/png_writer.h"

namespace {

constexpr std::string_view PROGRAM = "job2pdf";
constexpr const char* VERSION = JOB2PDF_VERSION;

constexpr std::string_view HELP =
    "Usage: job2pdf [-o OUT.pdf] [--png PATTERN [--dpi N]] [--pages LIST]\n"
    "               [--compress MODE] [-j N] [--title TEXT] [--author TEXT]\n"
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
    "  -j, --jobs=N         render N pages at a time, 1 to 256 (default: the\n"
    "                       processors this process may use); the files are the\n"
    "                       same for every N\n"
    "      --compress=MODE  how the PDF's page images are compressed: flate\n"
    "                       (default), flate-best (smaller, about twice the\n"
    "                       time on text pages) or jbig2 (lossless, some 60%\n"
    "                       of flate's size on text, slower on dense bands)\n"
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
  int jobs_threads = 0;                           // --jobs; 0 for the usable processors
  std::vector<const char*> jobs;
};

// The modes of --compress, by name.
constexpr std::pair<std::string_view, compress_mode> COMPRESS_MODES[] = {
    {"flate", compress_mode::flate},
    {"flate-best", compress_mode::flate_best},
    {"jbig2", compress_mode::jbig2},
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
      o.dpi = parse_small_number("--dpi", value("--dpi"), FULL_DPI, "a resolution");
      o.dpi_given = true;
    } else if (is("--jobs")) {
      o.jobs_threads =
          parse_small_number("--jobs", value("--jobs"), MAX_THREADS, "a number of threads");
    } else if (is("-j")) {
      o.jobs_threads =
          parse_small_number("--jobs", value("-j"), MAX_THREADS, "a number of threads");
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
  png_scratch png;                       // for the blank page's file
  std::vector<unsigned char> png_blank;  // the PNG file of a blank page, once made
  std::int64_t page = 0;                 // pages read
  std::int64_t written = 0;              // of them, pages written (--pages)
  clip_report clipped;
};

// An input descriptor of the reader's own, closed when it goes out of scope.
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

// One page on its way from the reader through a compressor to the writer,
// or the end of the input: its pages, and the message of the error that
// ended it (empty when the input ended well).
struct page_slot {
  std::vector<unsigned char> bits;  // RASTER_BYTES
  page_raster raster;
  bool end = false;
  std::int64_t number = 0;         // pages read before this one
  std::string error;               // with `end`
  page_stream pdf;                 // the compressed mask, with a PDF
  bool pdf_ok = true;              // false when zlib ran out of memory
  std::vector<unsigned char> png;  // the PNG file, with --png; empty for a blank page
  std::string png_error;           // libpng's complaint
};

// The jobs, read one page at a time.
struct page_source {
  const options* opt = nullptr;
  std::vector<char> input = std::vector<char>(JOB_BUFFER_SIZE);
  std::size_t next_job = 0;
  owned_fd own{-1};
  job_reader reader;
  bool open = false;  // `reader` reads the current job
  std::int64_t pages = 0;
};

// Reads the next page that --pages selects into `s`, or the end of the input.
void read_next(page_source& src, page_slot& s) {
  s.end = false;
  s.error.clear();
  s.raster.bits = s.bits.data();
  for (;;) {
    if (!src.open) {
      if (src.next_job == src.opt->jobs.size()) break;
      const char* job = src.opt->jobs[src.next_job++];
      std::string_view name = job;
      bool standard_input = name == "-";
      src.own = owned_fd(standard_input ? -1 : open_input(job));
      if (!standard_input && src.own.fd < 0) {
        s.error = std::string(name) + ": cannot open: " + std::strerror(errno);
        break;
      }
      src.reader = fd_job_reader(name, standard_input ? 0 : src.own.fd, src.input.data());
      src.open = true;
    }
    read_status status = read_page(src.reader, s.raster);
    if (status == read_status::page) {
      ++src.pages;
      if (!page_selected(src.opt->pages, src.pages)) continue;
      s.number = src.pages - 1;
      return;
    }
    if (status == read_status::error) {
      s.error = src.reader.error;
      break;
    }
    src.open = false;
    src.own = owned_fd(-1);
  }
  s.end = true;
  s.number = src.pages;
  src.own = owned_fd(-1);
}

// What a compressing thread keeps from page to page.
struct compress_scratch {
  page_compressor pdf;
  png_scratch png;
};

// Compresses the page in `s` for the PDF and encodes its PNG file, as the
// options ask. A blank page is left for the writer, which has its bytes.
void compress_slot(const run& r, page_slot& s, compress_scratch& c) {
  if (s.end) return;
  s.png.clear();
  s.png_error.clear();
  if (r.want_pdf) {
    c.pdf.mode = r.opt.compress;
    s.pdf_ok = compress_page(c.pdf, s.raster, s.pdf);
  }
  bool blank = r.want_pdf ? s.pdf.blank : raster_blank(s.raster);
  if (r.opt.png != nullptr && !blank) s.png_error = encode_png(s.png, s.raster, r.opt.dpi, c.png);
}

// Writes page `r.page + 1`, encoded in `s`, as a PNG file. Returns false
// after saying why.
bool put_png(run& r, page_slot& s) {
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
  std::string why = s.png_error;
  bool blank = why.empty() && s.png.empty();
  if (blank && r.png_blank.empty()) why = encode_png(r.png_blank, s.raster, r.opt.dpi, r.png);
  if (why.empty()) {
    const std::vector<unsigned char>& bytes = blank ? r.png_blank : s.png;
    e = write_all(file.fd, bytes.data(), bytes.size());
    if (e != 0) why = std::strerror(e);
  }
  if (why.empty()) {
    e = commit_staged(file);
    if (e == 0) return true;
    why = std::strerror(e);
  }
  if (blank) r.png_blank.clear();
  say(std::string(name) + ": cannot write: " + why);
  return false;
}

void stop_png_series(const run& r) {
  if (r.opt.png == nullptr) return;
  std::string written = describe_pages(r.opt.pages, r.page);
  say("the PNG series stops at page " + std::to_string(r.page + 1) + ": " + written +
      (written.substr(0, 6) == "pages " ? " were written" : " was written"));
}

enum class put_result { more, done, failed };

// Writes the page in `s`, or ends the input. Says what failed.
put_result put_slot(run& r, page_slot& s) {
  r.page = s.number;
  if (s.end) {
    if (!s.error.empty()) {
      say(s.error);
      stop_png_series(r);
      return put_result::failed;
    }
    return put_result::done;
  }
  if (r.want_pdf) {
    if (!s.pdf_ok || !pdf_page_stream(r.pdf, s.pdf)) {
      say(r.pdf.error != nullptr ? r.pdf.error : "cannot compress a page: out of memory");
      return put_result::failed;
    }
    out_flush(r.pdf_out);  // the page goes out before the next is waited for
  }
  if (r.opt.png != nullptr && !put_png(r, s)) {
    stop_png_series(r);
    return put_result::failed;
  }
  ++r.page;
  ++r.written;
  note_clipped(r.clipped, r.page, s.raster.clipped_bands);
  if (r.pdf_out.error != 0) return put_result::failed;
  return put_result::more;
}

// The pages in flight between the reader, the compressing threads and the
// writer: a ring of slots, each free (the reader's), read (waiting for a
// compressor or being compressed) or done (waiting for the writer), taken in
// the order of the pages.
struct pipeline {
  std::mutex lock;
  // Each waits on its own: the reader for a free slot, the compressors for
  // a page, the writer for a compressed one.
  std::condition_variable slot_free;
  std::condition_variable page_read;
  std::condition_variable page_done;
  std::vector<page_slot> slots;
  std::uint64_t read = 0;     // slots the reader has filled
  std::uint64_t taken = 0;    // of them, slots a compressor has taken
  std::vector<bool> done;     // by slot: compressed, for the writer
  std::uint64_t written = 0;  // slots the writer has finished with
  bool stop = false;          // the writer wants no more
};

// Tells the reader and the compressors to end.
void stop_pipeline(pipeline& p) {
  {
    std::lock_guard<std::mutex> hold(p.lock);
    p.stop = true;
  }
  p.slot_free.notify_all();
  p.page_read.notify_all();
}

void reader_thread(pipeline& p, page_source& src) {
  for (;;) {
    std::unique_lock<std::mutex> hold(p.lock);
    p.slot_free.wait(hold, [&] { return p.stop || p.read - p.written < p.slots.size(); });
    if (p.stop) return;
    page_slot& s = p.slots[p.read % p.slots.size()];
    hold.unlock();
    read_next(src, s);
    hold.lock();
    bool end = s.end;
    ++p.read;
    if (end) {
      // Nothing to compress: every compressor ends, the writer takes it.
      p.page_read.notify_all();
      p.page_done.notify_one();
      return;
    }
    p.page_read.notify_one();
  }
}

void compress_thread(pipeline& p, const run& r) {
  compress_scratch c;
  for (;;) {
    std::unique_lock<std::mutex> hold(p.lock);
    p.page_read.wait(hold, [&] { return p.stop || p.taken < p.read; });
    if (p.stop) break;
    std::size_t i = p.taken % p.slots.size();
    page_slot& s = p.slots[i];
    bool end = s.end;
    if (!end) ++p.taken;  // the end stays, for every compressor to see
    hold.unlock();
    if (end) break;
    compress_slot(r, s, c);
    hold.lock();
    p.done[i] = true;
    p.page_done.notify_one();
  }
  compressor_free(c.pdf);
}

// Reads every job and writes its pages, on one thread. False after saying
// what failed.
bool render_serial(run& r, page_source& src) {
  page_slot s;
  s.bits.resize(RASTER_BYTES);
  compress_scratch c;
  put_result result;
  do {
    read_next(src, s);
    compress_slot(r, s, c);
  } while ((result = put_slot(r, s)) == put_result::more);
  compressor_free(c.pdf);
  return result == put_result::done;
}

// The same on `threads` compressing threads, a reader and the writer (this
// thread). False after saying what failed; nothing is said before a page
// ahead of it would have been written on one thread.
bool render_threaded(run& r, page_source& src, int threads) {
  pipeline p;
  p.slots.resize(2 * static_cast<std::size_t>(threads));
  p.done.resize(p.slots.size());
  for (page_slot& s : p.slots)
    s.bits.resize(RASTER_BYTES);
  std::vector<std::thread> pool;
  pool.reserve(static_cast<std::size_t>(threads) + 1);
  try {
    for (int t = 0; t < threads; ++t)
      pool.emplace_back(compress_thread, std::ref(p), std::cref(r));
    pool.emplace_back(reader_thread, std::ref(p), std::ref(src));
  } catch (const std::system_error&) {
    // No threads here (a system out of them, or a build without): the pages
    // go on one thread, none having been read.
    stop_pipeline(p);
    for (std::thread& t : pool)
      t.join();
    return render_serial(r, src);
  }
  put_result result = put_result::more;
  while (result == put_result::more) {
    std::size_t i = p.written % p.slots.size();
    {
      std::unique_lock<std::mutex> hold(p.lock);
      p.page_done.wait(hold, [&] { return p.written < p.read && (p.done[i] || p.slots[i].end); });
    }
    result = put_slot(r, p.slots[i]);
    std::lock_guard<std::mutex> hold(p.lock);
    p.done[i] = false;
    ++p.written;
    p.slot_free.notify_one();
  }
  stop_pipeline(p);
  for (std::thread& t : pool)
    t.join();
  return result == put_result::done;
}

// Reads every job and writes its pages. False after saying what failed.
bool render(run& r) {
  page_source src;
  src.opt = &r.opt;
  bool ok =
      r.opt.jobs_threads > 1 ? render_threaded(r, src, r.opt.jobs_threads) : render_serial(r, src);
  if (!ok) return false;
  r.page = src.pages;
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

  bool ok = render(r);
  if (r.want_pdf) ok = end_pdf(r, ok, output);
  if (!ok) return 1;
  warn_clipped(r.clipped);
  return 0;
}
