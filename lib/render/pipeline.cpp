#include "render/pipeline.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "platform.h"
#include "render/job_reader.h"
#include "render/png_name.h"
#include "render/text_layer.h"
#include "stream_check.h"

namespace {

void note_clipped(clip_report& c, std::int64_t page, long long bands) {
  if (bands == 0) return;
  c.bands += bands;
  if (!c.pages.empty() && c.pages.back().second == page - 1)
    c.pages.back().second = page;
  else
    c.pages.emplace_back(page, page);
}

// A page raster with bits of its own, made on first use.
struct page_store {
  std::vector<unsigned char> bits;
  page_raster raster;
};

page_raster& raster_of(page_store& p) {
  if (p.bits.empty()) {
    p.bits.resize(RASTER_BYTES);
    p.raster.bits = p.bits.data();
  }
  return p.raster;
}

// One run: its options, what the writer keeps, and the result so far.
struct run {
  const render_options& opt;
  png_scratch png;                       // for the blank page's file
  page_store blank;                      // its raster
  std::vector<unsigned char> png_blank;  // the PNG file of a blank page, once made
  render_result result;                  // `pages`: the page being written, or pages read
  std::string plain;                     // a page's words for the sidecar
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

// A page's bytes when no more are held as text: more than the densest page
// takes (every dot of the sheet in bands is some 1.4 MB of text). A page that
// does not end within them is read as one thread reads it.
constexpr std::size_t PAGE_TEXT_MAX = std::size_t{4} << 20;
// Bytes asked of an input at a time, for a page's text.
constexpr std::size_t READ_SIZE = std::size_t{64} * 1024;
constexpr std::size_t NO_TEXT = SIZE_MAX;

// The error of input `name`, which failed before its first page, its first
// `n` bytes at `head`: a command record stream (as the core's rule judges
// streams) is told as one, with what reads it; anything else keeps the
// reader's error.
void name_a_stream(std::string& error, std::string_view name, const char* head, std::size_t n) {
  stream_look look =
      look_at_stream(reinterpret_cast<const unsigned char*>(head), std::min(n, STREAM_LOOK_BYTES));
  if (look.verdict == stream_verdict::stream)
    error = std::string(name) +
            ": a command record stream, not a job: convert it with rec2pdf, or with rec2job "
            "first";
}

// What the result says when an allocation failed, on any thread.
constexpr const char* OUT_OF_MEMORY = "cannot render the pages: out of memory";

// One page on its way from the reader through a page thread to the writer,
// or the end of the input: its pages, and the message of the error that
// ended it (empty when the input ended well). A page comes compressed, or as
// its text for the page thread to read, draw on a raster of its own and
// compress; then its error is the one that reading it found.
struct page_slot {
  bool end = false;
  std::int64_t number = 0;         // pages read before this one
  std::string error;               // with `end`, or from reading `text`
  bool selected = true;            // to be written, not only read (--pages)
  std::size_t text = NO_TEXT;      // which of the texts holds the page's bytes
  std::size_t text_size = 0;       // how many
  job_scan from;                   // where their reader starts
  std::string_view name;           // their input's
  std::int64_t clipped_bands = 0;  // the raster's
  page_stream pdf;                 // the compressed mask, with a PDF
  bool pdf_ok = true;              // false when the compressor ran out of memory
  std::vector<unsigned char> png;  // the PNG file, with --png; empty for a blank page
  std::string png_error;           // libpng's complaint
  page_text words;                 // the recognised words, with options.text
  std::string text_error;          // why they could not be recognised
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
  // The current input's first bytes, read before its reader starts, which
  // tell a stream from a job when it fails before its first page.
  std::vector<char> head = std::vector<char>(STREAM_LOOK_BYTES);
  std::size_t head_size = 0;
  std::string_view name;
  std::int64_t pages_before = 0;  // `pages` when the current input opened
};

// Reads the next page that the options select onto `page`, or the end of
// the input into `s`.
void read_next(page_source& src, page_slot& s, page_raster& page) {
  s.end = false;
  s.error.clear();
  for (;;) {
    if (!src.open) {
      if (src.next_job == src.opt->inputs.size()) break;
      const job_input& job = src.opt->inputs[src.next_job++];
      src.own = owned_fd(job.path != nullptr ? open_input(job.path) : -1);
      if (job.path != nullptr && src.own.fd < 0) {
        s.error = std::string(job.name) + ": cannot open: " + std::strerror(errno);
        break;
      }
      int fd = job.path != nullptr ? src.own.fd : job.fd;
      // One read, as the reader's first would be: a pipe is not waited on
      // for more than it holds.
      long n = read_some(fd, src.head.data(), src.head.size());
      src.head_size = n > 0 ? static_cast<std::size_t>(n) : 0;
      src.reader = fd_job_reader(job.name, fd, src.input.data(), src.head.data(), src.head_size);
      src.name = job.name;
      src.pages_before = src.pages;
      src.open = true;
    }
    read_status status = read_page(src.reader, page);
    if (status == read_status::page) {
      ++src.pages;
      if (!page_selected(src.opt->pages, src.pages)) continue;
      s.number = src.pages - 1;
      return;
    }
    if (status == read_status::error) {
      s.error = src.reader.error;
      if (src.pages == src.pages_before)
        name_a_stream(s.error, src.name, src.head.data(), src.head_size);
      break;
    }
    src.open = false;
    src.own = owned_fd(-1);
  }
  s.end = true;
  s.number = src.pages;
  src.own = owned_fd(-1);
}

// What a compressing thread keeps from page to page; its compressor is freed
// however the thread ends.
struct compress_scratch {
  page_compressor pdf;
  png_scratch png;
  text_scratch text;  // the thread's recognition engine

  compress_scratch() = default;
  compress_scratch(const compress_scratch&) = delete;
  compress_scratch& operator=(const compress_scratch&) = delete;
  ~compress_scratch() {
    compressor_free(pdf);
    text_scratch_free(text);
  }
};

// Compresses `page` into `s` for the PDF and encodes its PNG file, as the
// options ask. A blank page is left for the writer, which has its bytes.
void compress_slot(const run& r, page_slot& s, const page_raster& page, compress_scratch& c) {
  if (s.end) return;
  s.clipped_bands = page.clipped_bands;
  s.png.clear();
  s.png_error.clear();
  if (r.opt.pdf != nullptr) {
    c.pdf.mode = r.opt.pdf->mode;
    s.pdf_ok = compress_page(c.pdf, page, s.pdf);
  }
  bool blank = r.opt.pdf != nullptr ? s.pdf.blank : raster_blank(page);
  if (r.opt.png != nullptr && !blank) s.png_error = encode_png(s.png, page, r.opt.dpi, c.png);
  s.text_error.clear();
  if (r.opt.text != nullptr) {
    c.text.pool = r.opt.engines;
    recognise_page(c.text, r.opt.text, page, s.words, s.text_error);
  }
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
    error = open_staged_error(name, e);
    return false;
  }
  // Every blank page has the same file: it is made once.
  std::string why = s.png_error;
  bool blank = why.empty() && s.png.empty();
  if (blank && r.png_blank.empty())
    why = encode_png(r.png_blank, raster_of(r.blank), r.opt.dpi, r.png);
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
  if (!s.error.empty()) {
    res.error = s.error;
    res.png_stopped = r.opt.png != nullptr;
    return put_result::failed;
  }
  if (s.end) return put_result::done;
  if (!s.selected) return put_result::more;
  if (!s.text_error.empty()) {
    res.error = s.text_error;
    return put_result::failed;
  }
  if (pdf_writer* pdf = r.opt.pdf) {
    if (!s.pdf_ok || !pdf_page_text(*pdf, s.pdf, r.opt.text != nullptr ? &s.words : nullptr)) {
      res.error = pdf->error != nullptr ? pdf->error : "cannot compress a page: out of memory";
      return put_result::failed;
    }
    out_flush(*pdf->out);  // the page goes out before the next is waited for
  }
  if (r.opt.png != nullptr && !put_png(r, s)) {
    res.png_stopped = true;
    return put_result::failed;
  }
  if (out_file* side = r.opt.sidecar) {
    r.plain.clear();
    append_plain_text(s.words, r.plain);
    r.plain += '\f';
    out_put(*side, r.plain.data(), r.plain.size());
  }
  ++res.pages;
  ++res.written;
  note_clipped(res.clipped, res.pages, s.clipped_bands);
  if (r.opt.pdf != nullptr && r.opt.pdf->out->error != 0) return put_result::failed;
  return put_result::more;
}

// Reads every job and writes its pages, on one thread. False after setting
// what failed.
bool render_serial(run& r) {
  page_source src;
  src.opt = &r.opt;
  page_slot s;
  page_store page;
  compress_scratch c;
  put_result result;
  do {
    read_next(src, s, raster_of(page));
    compress_slot(r, s, page.raster, c);
  } while ((result = put_slot(r, s)) == put_result::more);
  return result == put_result::done;
}

// On several threads a job is read apart from its pages. The reader passes
// its words (scan_job) and hands each page's bytes, as text, to the page
// threads, which read and draw the page, then compress it; the writer (the
// caller's thread) writes the pages in their order. What the scan cannot
// pass, and the end of each input, the reader reads on its own, as one
// thread does, and hands over compressed.
//
// The pages in flight: a ring of slots, each free (the reader's), read
// (waiting for a page thread or being drawn and compressed) or done (waiting
// for the writer), taken in the order of the pages; and the texts, threads +
// 2 of them, each given back as soon as its page is drawn, so that the page
// threads never wait for the reader while it fills the next.
struct pipeline {
  std::mutex lock;
  // Each waits on its own: the reader for a free slot, a free text or every
  // text read; the page threads for a page; the writer for a compressed one.
  std::condition_variable reader_wait;
  std::condition_variable page_read;
  std::condition_variable page_done;
  std::vector<page_slot> slots;
  std::uint64_t read = 0;     // slots the reader has filled
  std::uint64_t taken = 0;    // of them, slots a page thread has taken
  std::vector<bool> done;     // by slot: compressed, for the writer
  std::uint64_t written = 0;  // slots the writer has finished with
  std::vector<std::vector<char>> texts;
  std::vector<std::size_t> free_texts;
  std::uint64_t unread = 0;    // texts handed over and not read yet
  bool failed = false;         // reading a text failed: the reader reads no more
  bool stop = false;           // the writer wants no more
  bool out_of_memory = false;  // an allocation failed on some thread: every thread stops
};

// Tells the reader and the page threads to end.
void stop_pipeline(pipeline& p) {
  {
    std::lock_guard<std::mutex> hold(p.lock);
    p.stop = true;
  }
  p.reader_wait.notify_all();
  p.page_read.notify_all();
}

// Ends the run after an allocation failed on this thread: every thread
// stops, the writer too, and render_threaded fails as memory ran out.
void stop_out_of_memory(pipeline& p) {
  {
    std::lock_guard<std::mutex> hold(p.lock);
    p.out_of_memory = true;
    p.stop = true;
  }
  p.reader_wait.notify_all();
  p.page_read.notify_all();
  p.page_done.notify_all();
}

// The reader's: the next slot once it is free, or null when the run is over.
page_slot* next_slot(pipeline& p) {
  std::unique_lock<std::mutex> hold(p.lock);
  p.reader_wait.wait(hold,
                     [&] { return p.stop || p.failed || p.read - p.written < p.slots.size(); });
  if (p.stop || p.failed) return nullptr;
  page_slot& s = p.slots[p.read % p.slots.size()];
  s.end = false;
  s.error.clear();
  s.selected = true;
  s.text = NO_TEXT;
  return &s;
}

// Hands the next slot, `s`, on: to the page threads, or for the end to the
// writer.
void hand_on(pipeline& p, const page_slot& s) {
  std::lock_guard<std::mutex> hold(p.lock);
  ++p.read;
  if (s.text != NO_TEXT) ++p.unread;
  if (s.end) {
    // Nothing to draw: every page thread ends, the writer takes it.
    p.page_read.notify_all();
    p.page_done.notify_one();
  } else {
    p.page_read.notify_one();
  }
}

// The end of the input in the next slot, with the error that ended it.
void hand_on_end(pipeline& p, std::int64_t pages, std::string error) {
  page_slot* s = next_slot(p);
  if (s == nullptr) return;
  s->end = true;
  s->error = std::move(error);
  s->number = pages;
  hand_on(p, *s);
}

// A free text, or NO_TEXT when the run is over.
std::size_t take_text(pipeline& p) {
  std::unique_lock<std::mutex> hold(p.lock);
  p.reader_wait.wait(hold, [&] { return p.stop || p.failed || !p.free_texts.empty(); });
  if (p.stop || p.failed) return NO_TEXT;
  std::size_t t = p.free_texts.back();
  p.free_texts.pop_back();
  return t;
}

void give_back(pipeline& p, std::size_t text) {
  std::lock_guard<std::mutex> hold(p.lock);
  p.free_texts.push_back(text);
}

// Waits until every text handed over has been read. False when one failed,
// or the run is over.
bool all_read(pipeline& p) {
  std::unique_lock<std::mutex> hold(p.lock);
  p.reader_wait.wait(hold, [&] { return p.stop || p.failed || p.unread == 0; });
  return !p.stop && !p.failed;
}

// What the reader keeps from input to input.
struct page_splitter {
  const run* r = nullptr;
  std::int64_t pages = 0;
  // For the pages it reads on its own, as one thread does.
  std::vector<char> input = std::vector<char>(JOB_BUFFER_SIZE);
  page_store page;
  compress_scratch compress;
};

// Reads input `name` with read_page on this thread, from the `size` bytes at
// `first` on (where `from` stands) and then from `fd` (none when -1), and
// hands its pages on compressed; `at_start` when `first` is the input's
// start. True when the input ended well.
bool read_rest(pipeline& p, page_splitter& sp, std::string_view name, int fd, const char* first,
               std::size_t size, const job_scan& from, bool at_start) {
  job_reader r = fd < 0 ? memory_job_reader(name, first, size, sp.input.data())
                        : fd_job_reader(name, fd, sp.input.data(), first, size);
  resume_at(r, from);
  std::int64_t pages_before = sp.pages;
  for (;;) {
    page_slot* s = next_slot(p);
    if (s == nullptr) return false;
    read_status status;
    page_raster& page = raster_of(sp.page);
    while ((status = read_page(r, page)) == read_status::page &&
           !page_selected(sp.r->opt.pages, ++sp.pages)) {
    }
    if (status == read_status::end) return true;
    if (status == read_status::error) {
      s->end = true;
      s->error = r.error;
      if (at_start && sp.pages == pages_before) name_a_stream(s->error, name, first, size);
    }
    s->number = status == read_status::page ? sp.pages - 1 : sp.pages;
    compress_slot(*sp.r, *s, page, sp.compress);
    hand_on(p, *s);
    if (status == read_status::error) return false;
  }
}

// Reads input `name` on `fd`: each page's bytes go on as text, until the
// scan stops; the rest read_rest reads. True when the input ended well.
bool split_input(pipeline& p, page_splitter& sp, std::string_view name, int fd) {
  std::size_t t = take_text(p);
  if (t == NO_TEXT) return false;
  job_scan scan;
  job_scan from;         // where the text starts
  std::size_t have = 0;  // bytes in the text
  std::size_t at = 0;    // where the scan stands in it
  bool at_end = false;   // the input has ended
  bool at_start = true;  // the text holds the input's start: no page is handed on
  for (;;) {
    std::vector<char>& text = p.texts[t];
    scan_status status = scan_job(scan, text.data(), have, at_end, at);
    if (status == scan_status::page) {
      page_slot* s = next_slot(p);
      std::size_t next = s != nullptr ? take_text(p) : NO_TEXT;
      if (next == NO_TEXT) {
        give_back(p, t);
        return false;
      }
      // The bytes after the page start the next text.
      std::vector<char>& rest = p.texts[next];
      std::size_t left = have - at;
      if (rest.size() < left + READ_SIZE) rest.resize(left + READ_SIZE);
      std::memcpy(rest.data(), text.data() + at, left);
      s->selected = page_selected(sp.r->opt.pages, ++sp.pages);
      s->number = sp.pages - 1;
      s->text = t;
      s->text_size = at;
      s->from = from;
      s->name = name;
      hand_on(p, *s);
      t = next;
      have = left;
      at = 0;
      from = scan;
      at_start = false;
      continue;
    }
    if (status == scan_status::more && have < PAGE_TEXT_MAX) {
      if (text.size() < have + READ_SIZE) text.resize(have + READ_SIZE);
      long n = read_some(fd, text.data() + have, READ_SIZE);
      if (n > 0) have += static_cast<std::size_t>(n);
      at_end = n == 0;
      // After a read error read_page reads again, and fails as on one thread.
      if (n >= 0) continue;
    }
    bool ok = read_rest(p, sp, name, at_end ? -1 : fd, text.data(), have, from, at_start);
    give_back(p, t);
    return ok;
  }
}

void read_inputs(pipeline& p, page_splitter& sp) {
  const std::vector<job_input>& inputs = sp.r->opt.inputs;
  for (const job_input& job : inputs) {
    // The next input is opened once every page before it has been read well,
    // as on one thread.
    if (&job != &inputs.front() && !all_read(p)) return;
    owned_fd own(job.path != nullptr ? open_input(job.path) : -1);
    if (job.path != nullptr && own.fd < 0) {
      hand_on_end(p, sp.pages, std::string(job.name) + ": cannot open: " + std::strerror(errno));
      return;
    }
    if (!split_input(p, sp, job.name, job.path != nullptr ? own.fd : job.fd)) return;
  }
  hand_on_end(p, sp.pages, {});
}

void reader_thread(pipeline& p, page_splitter& sp) {
  try {
    read_inputs(p, sp);
  } catch (const std::bad_alloc&) {
    stop_out_of_memory(p);
  }
}

// Reads the page in `s` from its text onto `page` and gives the text back.
// False when reading fails, with the error in `s`.
bool read_text(pipeline& p, page_slot& s, page_raster& page) {
  const std::vector<char>& text = p.texts[s.text];
  job_reader r = memory_job_reader(s.name, text.data(), s.text_size, nullptr);
  resume_at(r, s.from);
  bool ok = read_page(r, page) == read_status::page;
  if (!ok) s.error = r.error;
  {
    std::lock_guard<std::mutex> hold(p.lock);
    p.free_texts.push_back(s.text);
    --p.unread;
    if (!ok) p.failed = true;
  }
  p.reader_wait.notify_one();
  return ok;
}

void draw_pages(pipeline& p, const run& r, page_store& page, compress_scratch& c) {
  for (;;) {
    std::unique_lock<std::mutex> hold(p.lock);
    p.page_read.wait(hold, [&] { return p.stop || p.taken < p.read; });
    if (p.stop) break;
    std::size_t i = p.taken % p.slots.size();
    page_slot& s = p.slots[i];
    bool end = s.end;
    if (!end) ++p.taken;  // the end stays, for every page thread to see
    hold.unlock();
    if (end) break;
    // A page the reader read on its own comes compressed.
    if (s.text != NO_TEXT && read_text(p, s, raster_of(page)) && s.selected)
      compress_slot(r, s, page.raster, c);
    hold.lock();
    p.done[i] = true;
    p.page_done.notify_one();
  }
}

void page_thread(pipeline& p, const run& r) {
  page_store page;
  compress_scratch c;
  try {
    draw_pages(p, r, page, c);
  } catch (const std::bad_alloc&) {
    stop_out_of_memory(p);
  }
}

// Stops the threads of `pool` and waits for them.
void end_threads(pipeline& p, std::vector<std::thread>& pool) {
  stop_pipeline(p);
  for (std::thread& t : pool)
    t.join();
}

// The same on `threads` page threads, a reader and the writer (this thread).
// False after setting what failed, which is what one thread would have
// found first. Throws std::bad_alloc, once every thread has ended, when an
// allocation failed on any of them.
bool render_threaded(run& r, int threads) {
  pipeline p;
  p.slots.resize(2 * static_cast<std::size_t>(threads));
  p.done.resize(p.slots.size());
  p.texts.resize(static_cast<std::size_t>(threads) + 2);
  for (std::size_t t = 0; t < p.texts.size(); ++t)
    p.free_texts.push_back(t);
  page_splitter sp;
  sp.r = &r;
  std::vector<std::thread> pool;
  pool.reserve(static_cast<std::size_t>(threads) + 1);
  try {
    for (int t = 0; t < threads; ++t)
      pool.emplace_back(page_thread, std::ref(p), std::cref(r));
    pool.emplace_back(reader_thread, std::ref(p), std::ref(sp));
  } catch (const std::system_error&) {
    // No threads here (a system out of them, or a build without): the pages
    // go on one thread, none having been read.
    end_threads(p, pool);
    return render_serial(r);
  } catch (const std::bad_alloc&) {
    end_threads(p, pool);
    throw;
  }
  put_result result = put_result::more;
  try {
    while (result == put_result::more) {
      std::size_t i = p.written % p.slots.size();
      {
        std::unique_lock<std::mutex> hold(p.lock);
        p.page_done.wait(hold, [&] {
          return p.out_of_memory || (p.written < p.read && (p.done[i] || p.slots[i].end));
        });
        if (p.out_of_memory) break;
      }
      result = put_slot(r, p.slots[i]);
      std::lock_guard<std::mutex> hold(p.lock);
      p.done[i] = false;
      ++p.written;
      p.reader_wait.notify_one();
    }
  } catch (const std::bad_alloc&) {
    stop_out_of_memory(p);
  }
  end_threads(p, pool);
  if (p.out_of_memory) throw std::bad_alloc();
  return result == put_result::done;
}

}  // namespace

render_result render_pages(const render_options& options) {
  run r{options, {}, {}, {}, {}, {}};
  try {
    r.result.ok = options.threads > 1 && THREADS_AVAILABLE ? render_threaded(r, options.threads)
                                                           : render_serial(r);
  } catch (const std::bad_alloc&) {
    // Every thread has ended and its memory is back: the message fits.
    r.png_blank = {};
    r.result.ok = false;
    r.result.error = OUT_OF_MEMORY;
    r.result.png_stopped = options.png != nullptr;
  }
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
