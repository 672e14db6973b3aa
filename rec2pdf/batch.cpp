/*
 * Turns the arguments into a numbered list of inputs and converts them on threads that share one
 * cursor into that list. A worker takes the next index under the lock, converts with the lock
 * released, then takes the lock again to write the manifest line, add to the counts and call the
 * hook. A transient failure sets the shared stop flag, after which no further file is taken. When
 * a manifest is used, open_manifest has to run before run_batch, as the entries it reads decide
 * which inputs are skipped.
 */
#include "batch.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <set>
#include <system_error>
#include <thread>

#include "array.h"
#include "checksum.h"
#include "message.h"
#include "names.h"
#include "progress.h"
#include "system.h"

namespace {

// The files of `folder` (ending in a slash), and with `deep` of its folders,
// in the order of their names; `rel` is its place under the argument.
void walk(const options& o, const std::string& folder, const std::string& rel, bool deep,
          std::vector<input_file>& files) {
  std::vector<std::string> names;
  // A folder that cannot be listed stays in the list under its own path, so the run has an input
  // to account for instead of losing it.
  if (int e = list_folder(folder, names); e != 0) {
    say("rec2pdf", {folder, ": cannot list: ", std::strerror(e)});
    input_file f;
    f.path = folder;
    files.push_back(f);
    return;
  }
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) {
    std::string path = folder + n;
    file_info info = info_of(path);
    if (info.folder) {
      if (deep && !passed_over_name(n)) walk(o, path + "/", rel + n + "/", deep, files);
      continue;
    }
    if (!info.regular || left_out_of_walk(n)) continue;
    input_file f;
    f.path = path;
    // With --out=pdf, the file a/x of an argument "in" has `rel` "a/" and goes to "pdf/a/";
    // without --out it goes beside its input.
    f.out_folder = o.out.empty() ? folder : o.out + "/" + rel;
    f.info = info;
    files.push_back(std::move(f));
  }
}

// Whether the manifest says `in` is done, and its output is still the one
// it recorded: the outcome is then a skip.
bool done_before(const manifest_file* m, const input_file& in, worker_buffers& b,
                 file_outcome& out) {
  if (m == nullptr) return false;
  auto it = m->before.find(in.path);
  if (it == m->before.end()) return false;
  const manifest_entry& e = it->second;
  // Needs out.sha256, so the input must be checksummed first. A changed time alone is enough to
  // convert again. "skipped" counts like "done", because a skip carries the recorded output fields
  // forward.
  if ((e.status != "done" && e.status != "skipped") || e.size != in.info.size ||
      e.mtime != mtime_text(in.info.mtime_ns) || e.sha256 != out.sha256 || e.output.empty())
    return false;
  std::string there;
  // The PDF itself is hashed again, so one that was deleted or edited since is made anew.
  if (file_sha256(e.output.c_str(), b.scratch.data(), there) != 0 || there != e.output_sha256)
    return false;
  out.status = file_status::skipped;
  out.reason = "done before";
  out.output = e.output;
  out.output_size = e.output_size;
  out.output_sha256 = e.output_sha256;
  out.pages = e.pages;
  out.bands = e.bands;
  return true;
}

// What the workers share. `lock` guards the cursor, the counts, the progress and the writes to the
// manifest; `threads` is set before any worker starts and only read afterwards. The references
// must outlive the pool, which run_batch joins before it returns.
struct shared_run {
  shared_run(const options& opt, std::vector<input_file>& f, manifest_file* m, const file_hooks& h,
             bool stop)
      : o(opt), files(f), manifest(m), hooks(h), stop_on_request(stop) {}
  const options& o;
  std::vector<input_file>& files;
  manifest_file* manifest;
  const file_hooks& hooks;
  bool stop_on_request;
  int threads = 1;  // page threads of each file
  std::mutex lock;
  std::condition_variable changed;
  std::size_t next = 0;
  std::size_t working = 0;
  batch_counts counts;
  progress_counts shown;
  progress_line progress;
};

// One input from start to end.
void take_file(shared_run& r, const input_file& in, worker_buffers& b) {
  file_outcome out;
  double start = clock_seconds();
  if (!in.info.exists) {
    out.reason = std::string("cannot open: ") + std::strerror(ENOENT);
  } else if (checksum_input(in, b, out) && !done_before(r.manifest, in, b, out)) {
    convert_to_pdf(r.o, in, r.threads, b, out);
    // Only a fresh PDF is printed or handed to the program; a skipped one is not.
    if (out.status == file_status::done) print_and_exec(r.o, in, out);
  }
  out.seconds = clock_seconds() - start;
  // Built after print_and_exec, so that a failed print or program is what the manifest records.
  std::string line = manifest_line(in, out);
  std::lock_guard<std::mutex> hold(r.lock);
  if (r.manifest != nullptr && r.manifest->fd >= 0) {
    // Written under the lock, so lines of different workers cannot mix. A good conversion whose
    // line is lost becomes a failure, since a later run could not know of it.
    int e = write_all(r.manifest->fd, line.data(), line.size());
    if (e != 0 && out.status != file_status::failed) {
      out.status = file_status::failed;
      out.reason = "the manifest: cannot write: " + std::string(std::strerror(e));
      out.transient = transient_error(e);
    }
  }
  if (out.status == file_status::failed) {
    clear_progress(r.progress);
    say("rec2pdf", {in.path, ": ", out.reason});
    ++r.counts.failed;
    if (out.transient) {
      ++r.counts.transient;
      r.counts.stopped = true;  // the rest would fail the same way
    }
  } else {
    ++(out.status == file_status::done ? r.counts.done : r.counts.skipped);
  }
  // Failed and skipped files count here too, so the progress still reaches the totals computed at
  // the start.
  ++r.shown.files;
  r.shown.pages += out.pages;
  r.shown.bytes += in.info.size;
  // The lock is still held: calls of the hook never overlap, and a slow one holds up the other
  // workers.
  if (r.hooks.after_line) r.hooks.after_line(in, out);
}

void worker(shared_run& r) {
  worker_buffers b;
  std::unique_lock<std::mutex> hold(r.lock);
  for (;;) {
    if (r.stop_on_request && stop_requested()) r.counts.stopped = true;
    if (r.counts.stopped || r.next == r.files.size()) break;
    const input_file& in = r.files[r.next++];
    // Counted before the lock is released; otherwise run_batch could see the list used up and
    // nobody working while this file is still in hand.
    ++r.working;
    hold.unlock();
    take_file(r, in, b);
    hold.lock();
    --r.working;
    r.changed.notify_all();
  }
  r.changed.notify_all();
}

}  // namespace

int open_manifest(const std::string& path, manifest_file& m) {
  std::string text;
  // A manifest that does not exist yet counts as empty; the file is created by the open below.
  if (int e = read_text_file(path, text); e != 0 && e != ENOENT) return e;
  m.before = read_manifest(text);
  m.fd = open_append(path);
  if (m.fd < 0) return errno;
  // A line torn by a run that was killed is ended, so that the next starts
  // a line of its own.
  if (!text.empty() && text.back() != '\n') return write_all(m.fd, "\n", 1);
  return 0;
}

void remove_leftovers_of(const std::vector<input_file>& files) {
  std::set<std::string> folders;
  for (const input_file& f : files)
    folders.insert(f.out_folder);
  for (const std::string& f : folders)
    remove_leftovers(f);
}

std::vector<input_file> find_inputs(const options& o) {
  std::vector<input_file> files;
  for (const std::string& a : o.inputs) {
    file_info info = info_of(a);
    if (info.folder) {
      std::string folder = a;
      if (folder.back() != '/') folder += '/';
      walk(o, folder, "", o.recursive, files);
      continue;
    }
    input_file f;
    f.path = a;
    f.out_folder = o.out.empty() ? std::string(folder_of(a)) : o.out + "/";
    f.info = info;
    files.push_back(std::move(f));
  }
  // Numbers start at 1 and are given before main picks out a part, so they follow the whole list.
  for (std::size_t i = 0; i < files.size(); ++i)
    files[i].number = static_cast<std::int64_t>(i) + 1;
  return files;
}

batch_counts run_batch(const options& o, std::vector<input_file>& files, manifest_file* manifest,
                       const file_hooks& hooks, bool stop_on_request) {
  shared_run r(o, files, manifest, hooks, stop_on_request);
  std::int64_t bytes = 0;
  for (const input_file& f : files)
    bytes += f.info.size;
  r.progress = start_progress(o.progress, o.quiet, static_cast<std::int64_t>(files.size()), bytes);
  int processors = usable_processors();
  int workers = std::clamp(o.jobs > 0 ? o.jobs : processors, 1, MAX_FILES_AT_ONCE);
  workers =
      static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(workers), files.size()));
  // The page threads are shared out: the machine busy, never more threads
  // drawing than it has processors (one file alone takes them all).
  r.threads = std::max(1, processors / std::max(1, workers));
  std::vector<std::thread> pool;
  if (workers > 1) {
    try {
      for (int w = 0; w < workers; ++w)
        pool.emplace_back(worker, std::ref(r));
    } catch (const std::system_error&) {
      // Fewer threads than asked for: those that started do the work.
    }
  }
  // Taken for a single worker, and also when not one thread could be started.
  if (pool.empty()) {
    // On this thread, the progress line drawn after each file.
    worker_buffers b;
    while (!r.counts.stopped && r.next < files.size()) {
      if (stop_on_request && stop_requested()) {
        r.counts.stopped = true;
        break;
      }
      take_file(r, files[r.next++], b);
      draw_progress(r.progress, r.shown);
    }
  } else {
    std::unique_lock<std::mutex> hold(r.lock);
    while (r.working > 0 ||
           (!r.counts.stopped && r.next < files.size() && !(stop_on_request && stop_requested()))) {
      // Waiting releases the lock to the workers. The time limit redraws the line during long
      // files and notices a stop request, which does not signal `changed`.
      r.changed.wait_for(hold, std::chrono::milliseconds(100));
      draw_progress(r.progress, r.shown);
    }
    // Workers need the lock to finish, so joining while holding it would hang.
    hold.unlock();
    for (std::thread& t : pool)
      t.join();
  }
  end_progress(r.progress, r.shown);
  return r.counts;
}

void print_and_exec(const options& o, const input_file& in, file_outcome& out) {
  auto run = [&](std::vector<std::string> args, const std::string& what) {
    int status = 0;
    int e = run_program(args, status);
    if (e == 0 && status == 0) return true;
    out.status = file_status::failed;
    out.reason = e != 0 ? "cannot run " + args[0] + ": " + std::strerror(e)
                        : what + " failed with exit status " + std::to_string(status);
    return false;
  };
  // A failed print returns before --exec is tried. The "--" keeps lp from reading a path that
  // starts with a dash as an option.
  if (!o.print_queue.empty() &&
      !run({"lp", "-d", o.print_queue, "-t", std::string(name_of(in.path)), "--", out.output},
           "printing on " + o.print_queue))
    return;
  if (!o.exec_program.empty()) run({o.exec_program, out.output}, o.exec_program);
}
