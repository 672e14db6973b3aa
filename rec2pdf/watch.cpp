#include "watch.h"

#include <cstring>
#include <map>
#include <mutex>

#include "batch.h"
#include "folder_events.h"
#include "message.h"
#include "names.h"
#include "render/out_file.h"
#include "system.h"
#include "to_pdf.h"

namespace {

// Between looks at the folder, and between tries of a file that failed for
// a reason worth trying again.
constexpr int WAIT_MS = 200;
constexpr double RETRY_SECONDS = 10;
// Without word from the system and without --poll, the folder is listed this
// often.
constexpr double DEFAULT_POLL_SECONDS = 2;

std::string without_slash(std::string s) {
  while (s.size() > 1 && s.back() == '/')
    s.pop_back();
  return s;
}

// A file seen in the folder, waiting to settle.
struct waiting {
  std::int64_t size = -1;
  std::int64_t mtime_ns = -1;
  double since = 0;     // when it was last seen to change
  double retry_at = 0;  // not before
};

// Moves `path` into `folder` under its own name, or name-1, name-2, ...
// when that is taken. Returns 0 with the new path in `moved`, or the error
// number.
int move_into(const std::string& path, const std::string& folder, std::string& moved) {
  std::string name = folder + "/" + std::string(name_of(path));
  for (int k = 0;; ++k) {
    moved = numbered_name(name, k);
    int e = rename_new(path.c_str(), moved.c_str());
    if (e != EEXIST) return e;
  }
}

// NAME.err beside the failed input: why it failed.
void write_reason(const std::string& moved, const std::string& reason) {
  std::string name = moved + ".err";
  std::string text = reason + "\n";
  staged_file f;
  int e = open_staged(f, name.c_str());
  if (e == 0) e = write_all(f.fd, text.data(), text.size());
  if (e == 0) e = sync_file(f.fd);
  if (e == 0) {
    e = close_fd(f.fd);
    f.fd = -1;
  }
  if (e == 0) e = replace_file(f.temp_name, name.c_str());
  if (e == 0) f.temp_name[0] = '\0';
  if (e != 0) say("rec2pdf", {name, ": cannot write: ", std::strerror(e)});
}

}  // namespace

int watch_folder(const options& given) {
  std::string dir = without_slash(given.watch);
  options o = given;
  o.out = without_slash(o.out.empty() ? dir + "/out" : o.out);
  std::string done = without_slash(o.done.empty() ? dir + "/done" : o.done);
  std::string failed = without_slash(o.failed.empty() ? dir + "/failed" : o.failed);
  if (!info_of(dir).folder) {
    say("rec2pdf", {dir, ": not a folder"});
    return 1;
  }
  for (const std::string& f : {o.out, done, failed})
    if (int e = make_folders(f); e != 0) {
      say("rec2pdf", {f, ": cannot make the folder: ", std::strerror(e)});
      return 1;
    }
  take_stop_requests();
  remove_leftovers(o.out + "/");
  remove_leftovers(failed + "/");
  manifest_file manifest;
  if (!o.manifest.empty())
    if (int e = open_manifest(o.manifest, manifest); e != 0) {
      say("rec2pdf", {o.manifest, ": cannot open: ", std::strerror(e)});
      return 1;
    }

  double settle = o.settle >= 0 ? o.settle : o.poll > 0 ? o.poll : 0;
  folder_events events;
  // The watch is set up before the first listing, so that nothing written
  // in between goes unseen.
  bool told = o.poll <= 0 && open_events(events, dir);
  double poll = o.poll > 0 ? o.poll : told ? 0 : DEFAULT_POLL_SECONDS;

  std::map<std::string, waiting> seen;
  std::vector<std::string> retry;  // names to try again later
  std::mutex retry_lock;
  bool quiet = o.quiet;
  file_hooks hooks;
  hooks.after_line = [&](const input_file& in, const file_outcome& out) {
    if (out.status == file_status::failed && out.transient) {
      std::lock_guard<std::mutex> hold(retry_lock);
      retry.emplace_back(name_of(in.path));
      return;
    }
    std::string moved;
    bool ok = out.status != file_status::failed;
    int e = move_into(in.path, ok ? done : failed, moved);
    if (e != 0) {
      say("rec2pdf", {in.path, ": cannot move to ", ok ? done : failed, ": ", std::strerror(e)});
      return;
    }
    if (!ok) write_reason(moved, out.reason);
    if (ok && !quiet) say("rec2pdf", {in.path, ": ", out.output});
  };
  // Each batch's own progress line would only flicker: the files are said
  // one by one instead.
  o.quiet = true;
  o.progress = false;

  std::int64_t number = 0;
  bool list_now = true;
  double listed = 0;
  std::vector<std::string> names;
  while (!stop_requested()) {
    double now = clock_seconds();
    if (list_now || (poll > 0 && now - listed >= poll)) {
      if (list_folder(dir, names) == 0)
        for (const std::string& n : names)
          if (!passed_over_name(n)) seen.try_emplace(n, waiting{-1, -1, now, 0});
      listed = now;
      list_now = false;
    }
    std::vector<input_file> ready;
    for (auto it = seen.begin(); it != seen.end();) {
      waiting& w = it->second;
      input_file f;
      f.path = dir + "/" + it->first;
      f.info = info_of(f.path);
      if (!f.info.regular) {
        it = seen.erase(it);
        continue;
      }
      bool changed = f.info.size != w.size || f.info.mtime_ns != w.mtime_ns;
      if (changed) {
        w.size = f.info.size;
        w.mtime_ns = f.info.mtime_ns;
        w.since = now;
      }
      if (now < w.retry_at || (settle > 0 && (changed || now - w.since < settle))) {
        ++it;
        continue;
      }
      f.out_folder = o.out + "/";
      f.number = ++number;
      ready.push_back(std::move(f));
      it = seen.erase(it);
    }
    if (!ready.empty()) {
      run_batch(o, ready, manifest.fd >= 0 ? &manifest : nullptr, hooks, true);
      for (const std::string& n : retry)
        seen[n] = waiting{-1, -1, now, clock_seconds() + RETRY_SECONDS};
      retry.clear();
      continue;
    }
    if (told) {
      bool overflow = false;
      names.clear();
      wait_events(events, WAIT_MS, names, overflow);
      // Arrivals were lost: the folder says what is there.
      if (overflow) list_now = true;
      for (const std::string& n : names)
        if (!passed_over_name(n)) seen.try_emplace(n, waiting{-1, -1, clock_seconds(), 0});
    } else {
      sleep_ms(WAIT_MS);
    }
  }
  close_events(events);
  return 0;
}
