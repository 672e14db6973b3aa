// A batch: the inputs found from the command line, each converted as a run
// of its own by one of N workers side by side, the manifest line of each
// once its outcome is final, and the progress line.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "manifest.h"
#include "options.h"
#include "platform.h"
#include "to_pdf.h"

// The most files converted side by side: each holds three temporary files
// at most (the job, the PDF, the log).
inline constexpr int MAX_FILES_AT_ONCE = 64;
static_assert(3 * MAX_FILES_AT_ONCE <= LIVE_TEMPS_MAX,
              "the platform layer must track every temporary file");

// The manifest of a run: what an earlier run recorded, and the file the
// lines go to.
struct manifest_file {
  int fd = -1;
  std::unordered_map<std::string, manifest_entry> before;
};

// Opens (creating) and reads the manifest `path`. Returns 0 or the error
// number.
int open_manifest(const std::string& path, manifest_file& m);

// What happens to each input after its manifest line, in the worker that
// converted it (the hot folder moves the input); may be empty.
struct file_hooks {
  std::function<void(const input_file&, const file_outcome&)> after_line;
};

struct batch_counts {
  std::int64_t done = 0;
  std::int64_t skipped = 0;
  std::int64_t failed = 0;
  std::int64_t transient = 0;  // of the failed, those worth trying again
  bool stopped = false;        // a stop request or a transient failure ended it early
};

// The inputs that the arguments name: a file as it is, the files of a
// folder (those of its folders too with -r, the tree mirrored under
// --out), numbered in order. Names passed_over_name refuses, and .pdf, .log
// and .err files, are left out of a folder. A name that is not there stays,
// to fail.
std::vector<input_file> find_inputs(const options& o);

// Removes the temporary files that a killed run left in the output folders
// of `files`.
void remove_leftovers_of(const std::vector<input_file>& files);

// Converts `files` on o.jobs workers. With `stop_on_request`, a stop request
// ends it after the files at hand.
batch_counts run_batch(const options& o, std::vector<input_file>& files, manifest_file* manifest,
                       const file_hooks& hooks, bool stop_on_request);

// Runs --print and --exec for a PDF that is done, turning the outcome into a
// failure when either fails (the PDF stays).
void print_and_exec(const options& o, const input_file& in, file_outcome& out);
