// One input to one PDF, in this process: the stream rule, rec2job's
// conversion into a job spooled beside the output, the renderer, and the
// PDF put in place for good under a name that overwrites nothing.
//
// The job goes to a temporary file in the output's folder (named as the
// renderer names its temporary files, and removed at the end), never into
// memory, so that memory stays the same whatever the size of the input.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "options.h"
#include "system.h"

// An input as the run found it.
struct input_file {
  std::string path;
  std::string out_folder;   // where its output goes, "" or ending in a slash
  std::int64_t number = 0;  // in the run, from 1
  file_info info;           // when listed
};

enum class file_status { done, failed, skipped };

struct file_outcome {
  file_status status = file_status::failed;
  std::string reason;      // why it failed, or was skipped
  bool transient = false;  // worth trying again: disk full, out of memory, an I/O error
  std::string sha256;      // the input's
  std::string output;      // the PDF's path, when one is in place
  std::int64_t output_size = 0;
  std::string output_sha256;
  std::int64_t pages = 0;
  std::int64_t bands = 0;
  double seconds = 0;
};

// The buffers of one worker, reused from file to file.
struct worker_buffers {
  std::vector<unsigned char> input;
  std::vector<char> job;
  std::vector<char> log;
  std::vector<unsigned char> pdf;
  std::vector<unsigned char> scratch;
  std::string log_text;  // the log, when it is not kept
  worker_buffers();
};

// True for the error numbers worth trying again.
bool transient_error(int e);

// rec2pdf --check: says of each file that does not look like a command
// record stream (the core's rule, on its first bytes) why not, and returns
// the exit status: 0 when all do, 1 when one does not or cannot be read.
int check_streams(const std::vector<std::string>& files);

// The input's SHA-256 (into `out.sha256`); false with the outcome set when
// it cannot be read.
bool checksum_input(const input_file& in, worker_buffers& b, file_outcome& out);

// Converts `in` to its PDF with `threads` page threads; `out.sha256` is set.
void convert_to_pdf(const options& o, const input_file& in, int threads, worker_buffers& b,
                    file_outcome& out);

// Removes, in `folder` ("" for the current one), the temporary files that a
// killed run left (names.h, leftover_temp_name).
void remove_leftovers(const std::string& folder);
