#include "render/pipeline.h"

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform.h"
#include "render/job_reader.h"
#include "render/png_name.h"

namespace {

void note_clipped(clip_report& c, std::int64_t page, long long bands) {
  if (bands == 0) return;
  c.bands += bands;
  if (!c.pages.empty() && c.pages.back().second == page - 1)
    c.pages.back().second = page;
  else
    c.pages.emplace_back(page, page);
}

// One run: its options, what the writer keeps, and the result so far.
struct run {
  const render_options& opt;
  png_scratch png;                       // for the blank page's file
  std::vector<unsigned char> png_blank;  // the PNG file of a blank page, once made
  render_result result;                  // `pages`: the page being written, or pages read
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
  const render_options* opt = nullptr;
  std::vector<char> input = std::vector<char>(JOB_BUFFER_SIZE);
  std::size_t next_job = 0;
  owned_fd own{-1};
  job_reader reader;
  bool open = false;  // `reader` reads the current job
  std::int64_t pages = 0;
};

// Reads the next page that the options select into `s`, or the end of the
// input.
void read_next(page_source& src, page_slot& s) {
  s.end = false;
  s.error.clear();
  s.raster.bits = s.bits.data();
  for (;;) {
    if (!src.open) {
      if (src.next_job == src.opt->inputs.size()) break;
      const job_input& job = src.opt->inputs[src.next_job++];
      src.own = owned_fd(job.path != nullptr ? open_input(job.path) : -1);
      if (job.path != nullptr && src.own.fd < 0) {
        s.error = std::string(job.name) + ": cannot open: " + std::strerror(errno);
        break;
      }
      src.reader =
          fd_job_reader(job.name, job.path != nullptr ? src.own.fd : job.fd, src.input.data());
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
  if (r.opt.pdf != nullptr) {
    c.pdf.mode = r.opt.pdf->mode;
    s.pdf_ok = compress_page(c.pdf, s.raster, s.pdf);
  }
  bool blank = r.opt.pdf != nullptr ? s.pdf.blank : raster_blank(s.raster);
  if (r.opt.png != nullptr && !blank) s.png_error = encode_png(s.png, s.raster, r.opt.dpi, c.png);
}

// Writes page `r.result.pages + 1`, encoded in `s`, as a PNG file. Returns
// false with the error set.
bool put_png(run& r, page_slot& s) {
  std::int64_t page = r.result.pages + 1;
  std::string& error = r.result.error;
  char name[STAGED_NAME_MAX];
  if (!format_png_name(name, sizeof name, r.opt.png, page)) {
    error = "--png: the name of page " + std::to_string(page) + " is too long";
    return false;
  }
  staged_file file;
  int e = open_staged(file, name);
  if (e != 0) {
    error = std::string(name) + ": cannot create: " + std::strerror(e);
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
  error = std::string(name) + ": cannot write: " + why;
  return false;
}

enum class put_result { more, done, failed };

// Writes the page in `s`, or ends the input. Sets what failed.
put_result put_slot(run& r, page_slot& s) {
  render_result& res = r.result;
  res.pages = s.number;
  if (s.end) {
    if (!s.error.empty()) {
      res.error = s.error;
      res.png_stopped = r.opt.png != nullptr;
      return put_result::failed;
    }
    return put_result::done;
  }
  if (pdf_writer* pdf = r.opt.pdf) {
    if (!s.pdf_ok || !pdf_page_stream(*pdf, s.pdf)) {
      res.error = pdf->error != nullptr ? pdf->error : "cannot compress a page: out of memory";
      return put_result::failed;
    }
    out_flush(*pdf->out);  // the page goes out before the next is waited for
  }
  if (r.opt.png != nullptr && !put_png(r, s)) {
    res.png_stopped = true;
    return put_result::failed;
  }
  ++res.pages;
  ++res.written;
  note_clipped(res.clipped, res.pages, s.raster.clipped_bands);
  if (r.opt.pdf != nullptr && r.opt.pdf->out->error != 0) return put_result::failed;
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

// Reads every job and writes its pages, on one thread. False after setting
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
// thread). False after setting what failed, which is what one thread would
// have found first.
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

}  // namespace

render_result render_pages(const render_options& options) {
  run r{options, {}, {}, {}};
  page_source src;
  src.opt = &options;
  r.result.ok =
      options.threads > 1 ? render_threaded(r, src, options.threads) : render_serial(r, src);
  if (r.result.ok) r.result.pages = src.pages;
  return std::move(r.result);
}

std::string clipped_warning(const clip_report& c) {
  if (c.bands == 0) return {};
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
  return text;
}
