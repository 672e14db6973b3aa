#include "to_pdf.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string_view>

#include "checksum.h"
#include "convert.h"
#include "input_stream.h"
#include "message.h"
#include "names.h"
#include "platform.h"
#include "render/out_file.h"
#include "render/pipeline.h"
#include "stream_check.h"
#include "text_stream.h"

namespace {

constexpr std::size_t PDF_BUFFER_SIZE = std::size_t{256} * 1024;

void fail(file_outcome& out, std::string reason, int error = 0) {
  out.status = file_status::failed;
  out.reason = std::move(reason);
  out.transient = transient_error(error);
}

std::string error_text(int e) {
  return std::strerror(e);
}

// The first bytes of the file open on `fd`, up to `size`; -1 on a read error.
long read_head(int fd, unsigned char* buf, std::size_t size) {
  std::size_t have = 0;
  while (have < size) {
    long n = read_some(fd, buf + have, size - have);
    if (n < 0) return -1;
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  }
  return static_cast<long>(have);
}

// The bands of a job: one image line each.
int count_bands(const char* path, unsigned char* buf, std::int64_t& bands) {
  bands = 0;
  int fd = open_input(path);
  if (fd < 0) return errno;
  constexpr std::string_view word = "\nimage ";
  std::size_t keep = 0;  // bytes of the last read kept before the next
  long n = 0;
  while ((n = read_some(fd, buf + keep, CHECKSUM_BUFFER_SIZE - keep)) > 0) {
    std::string_view text(reinterpret_cast<const char*>(buf), keep + static_cast<std::size_t>(n));
    for (std::size_t at = text.find(word); at != std::string_view::npos;
         at = text.find(word, at + 1))
      ++bands;
    keep = std::min(word.size() - 1, text.size());
    std::memmove(buf, text.data() + text.size() - keep, keep);
  }
  int e = n < 0 ? errno : 0;
  close_fd(fd);
  return e;
}

// A temporary file's lock (create_temp_beside) lasts while its descriptor
// is open: the job and the PDF stay open until they are read back and put
// in place, so that another task's sweep of the same folder never takes
// them. Windows removes no open file, and renames none: there they close.
#ifdef _WIN32
constexpr bool KEEP_OPEN = false;
#else
constexpr bool KEEP_OPEN = true;
#endif

// Ends the writing of a staged file, its bytes first flushed to the disk
// when `sync`; its temporary name is kept for the rename, and its
// descriptor (KEEP_OPEN) until the staged file goes.
int finish_staged(staged_file& s, bool sync) {
  int e = sync ? sync_file(s.fd) : 0;
  if (KEEP_OPEN) return e;
  int c = close_fd(s.fd);
  s.fd = -1;
  return e != 0 ? e : c;
}

// Puts the staged file `s` in place as `name` or, unless `replace`, the
// first of name-1, name-2, ... not taken; a taken name whose file has the
// very bytes (`sha256`) is this file already, made by a run that stopped
// before it said so: it is kept and the new one dropped. Returns 0 with the
// name in `placed`, or the error number.
int place(staged_file& s, const std::string& name, bool replace, const std::string& sha256,
          unsigned char* scratch, std::string& placed) {
  for (int k = 0;; ++k) {
    placed = numbered_name(name, k);
    int e = replace ? replace_file(s.temp_name, placed.c_str())
                    : rename_new(s.temp_name, placed.c_str());
    if (e == 0) {
      s.temp_name[0] = '\0';
      return 0;
    }
    if (e != EEXIST || replace) return e;
    std::string there;
    if (file_sha256(placed.c_str(), scratch, there) == 0 && there == sha256) return 0;
  }
}

}  // namespace

worker_buffers::worker_buffers()
    : input(INPUT_BUFFER_SIZE),
      job(OUTPUT_BUFFER_SIZE),
      log(LOG_BUFFER_SIZE),
      pdf(PDF_BUFFER_SIZE),
      scratch(std::max(CHECKSUM_BUFFER_SIZE, STREAM_LOOK_BYTES)) {}

bool transient_error(int e) {
  switch (e) {
    case ENOSPC:
    case ENOMEM:
    case EIO:
    case EMFILE:
    case ENFILE:
    case EAGAIN:
#ifdef EDQUOT
    case EDQUOT:
#endif
      return true;
    default:
      return false;
  }
}

bool checksum_input(const input_file& in, worker_buffers& b, file_outcome& out) {
  int e = file_sha256(in.path.c_str(), b.scratch.data(), out.sha256);
  if (e == 0) return true;
  fail(out, "cannot read: " + error_text(e), e);
  return false;
}

void convert_to_pdf(const options& o, const input_file& in, int threads, worker_buffers& b,
                    file_outcome& out) {
  int fd = open_input(in.path.c_str());
  if (fd < 0) {
    int e = errno;
    return fail(out, "cannot open: " + error_text(e), e);
  }
  long head = read_head(fd, b.scratch.data(), STREAM_LOOK_BYTES);
  if (head < 0) {
    int e = errno;
    close_fd(fd);
    return fail(out, "cannot read: " + error_text(e), e);
  }
  stream_look look = look_at_stream(b.scratch.data(), static_cast<std::size_t>(head));
  if (look.verdict != stream_verdict::stream && !o.force) {
    close_fd(fd);
    char why[128];
    stream_look_text(look, why, sizeof why);
    return fail(out, std::string("not a command record stream: ") + why);
  }

  name_fields fields{in.path, in.info.mtime_ns, in.number, out.sha256, 0};
  std::string first_name = in.out_folder + expand_pattern(o.pattern, fields);
  std::string folder(folder_of(first_name));
  if (int e = make_folders(folder.empty() ? folder : folder.substr(0, folder.size() - 1)); e != 0) {
    close_fd(fd);
    return fail(out, folder + ": cannot make the folder: " + error_text(e), e);
  }

  // The job, spooled beside the PDF.
  staged_file spool;
  if (int e = open_staged(spool, first_name.c_str()); e != 0) {
    close_fd(fd);
    return fail(out, first_name + ": cannot create: " + error_text(e), e);
  }
  staged_file log_file;
  std::string log_name = first_name;
  text_stream job = fd_stream(spool.fd, b.job.data(), b.job.size());
  b.log_text.clear();
  text_stream log = memory_stream(&b.log_text, b.log.data(), b.log.size());
  input_stream stream =
      fd_input_after(b.scratch.data(), static_cast<std::size_t>(head), fd, b.input.data());
  int read_error = convert_stream(stream, in.path, job, log);
  flush(job);
  if (read_error != 0) return fail(out, "cannot read: " + error_text(read_error), read_error);
  if (job.error != 0)
    return fail(
        out,
        std::string(folder_of(first_name)) + ": cannot write the job: " + error_text(job.error),
        job.error);
  if (int e = finish_staged(spool, false); e != 0)
    return fail(out, first_name + ": cannot write the job: " + error_text(e), e);
  if (int e = count_bands(spool.temp_name, b.scratch.data(), out.bands); e != 0)
    return fail(out, "cannot read the job: " + error_text(e), e);

  // The PDF, as job2pdf makes it.
  staged_file pdf_file;
  if (int e = open_staged(pdf_file, first_name.c_str()); e != 0)
    return fail(out, first_name + ": cannot create: " + error_text(e), e);
  out_file pdf_out;
  pdf_out.fd = pdf_file.fd;
  pdf_out.buf = b.pdf.data();
  pdf_out.cap = b.pdf.size();
  std::string title = metadata_text(name_of(in.path));
  std::string producer = std::string("job2pdf ") + REC2PDF_VERSION;
  std::time_t created = o.created >= 0 ? static_cast<std::time_t>(o.created)
                                       : static_cast<std::time_t>(in.info.mtime_ns / 1000000000);
  pdf_info info = pdf_info_of(o.metadata, title, producer, created);
  pdf_writer pdf;
  pdf.mode = o.compress;
  pdf.text_layer = o.text != nullptr;
  pdf.pdfa = o.pdfa;
  if (!o.form_file.empty()) pdf.form = &o.form;
  pdf_begin(pdf, pdf_out, info);
  render_options ro;
  ro.inputs.push_back(job_input{in.path, spool.temp_name, 0});
  ro.threads = threads;
  ro.text = o.text;
  ro.engines = o.engines;
  ro.pdf = &pdf;
  render_result r = render_pages(ro);
  bool ok = r.ok && pdf_end(pdf);
  std::string why = !r.error.empty() ? r.error : pdf.error != nullptr ? pdf.error : "";
  pdf_free(pdf);
  out_flush(pdf_out);
  if (pdf_out.error != 0)
    return fail(out, first_name + ": cannot write: " + error_text(pdf_out.error), pdf_out.error);
  if (!ok) {
    bool memory = why.find("out of memory") != std::string::npos;
    return fail(out, why, memory ? ENOMEM : 0);
  }
  if (int e = finish_staged(pdf_file, o.sync); e != 0)
    return fail(out, first_name + ": cannot write: " + error_text(e), e);
  out.pages = r.pages;
  if (int e = file_sha256(pdf_file.temp_name, b.scratch.data(), out.output_sha256); e != 0)
    return fail(out, first_name + ": cannot read back: " + error_text(e), e);

  fields.pages = r.pages;
  std::string name = in.out_folder + expand_pattern(o.pattern, fields);
  if (int e = place(pdf_file, name, o.replace, out.output_sha256, b.scratch.data(), out.output);
      e != 0)
    return fail(out, name + ": cannot write: " + error_text(e), e);

  // The log beside it, as `rec2job FILE 2> LOG` keeps it.
  if (o.log) {
    std::string_view pdf_name = out.output;
    if (pdf_name.size() > 4 && (pdf_name.substr(pdf_name.size() - 4) == ".pdf"))
      pdf_name.remove_suffix(4);
    log_name = std::string(pdf_name) + ".log";
    int e = open_staged(log_file, log_name.c_str());
    if (e == 0) e = write_all(log_file.fd, b.log_text.data(), b.log_text.size());
    if (e == 0) e = finish_staged(log_file, o.sync);
    if (e == 0) e = replace_file(log_file.temp_name, log_name.c_str());
    if (e == 0) log_file.temp_name[0] = '\0';
    if (e != 0) return fail(out, log_name + ": cannot write: " + error_text(e), e);
  }
  std::string placed_folder(folder_of(out.output));
  if (int e = o.sync ? sync_folder(placed_folder.empty() ? "." : placed_folder.c_str()) : 0; e != 0)
    return fail(out, placed_folder + ": cannot flush: " + error_text(e), e);
  file_info placed = info_of(out.output);
  out.output_size = placed.size;
  out.status = file_status::done;
}

void remove_leftovers(const std::string& folder) {
  std::vector<std::string> names;
  if (list_folder(folder.empty() ? "." : folder, names) != 0) return;
  for (const std::string& n : names)
    if (leftover_temp_name(n)) remove_abandoned_temp((folder + n).c_str());
}

int check_streams(const std::vector<std::string>& files) {
  std::vector<unsigned char> head(STREAM_LOOK_BYTES);
  int status = 0;
  for (const std::string& name : files) {
    int fd = open_input(name.c_str());
    long n = fd < 0 ? -1 : read_head(fd, head.data(), head.size());
    int e = errno;
    if (fd >= 0) close_fd(fd);
    if (n < 0) {
      say("rec2pdf", {name, fd < 0 ? ": cannot open: " : ": cannot read: ", error_text(e)});
      status = 1;
      continue;
    }
    stream_look look = look_at_stream(head.data(), static_cast<std::size_t>(n));
    if (look.verdict == stream_verdict::stream) continue;
    char why[128];
    stream_look_text(look, why, sizeof why);
    say("rec2pdf", {name, ": not a command record stream: ", why});
    status = 1;
  }
  return status;
}
