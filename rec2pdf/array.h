// rec2pdf as the worker of an array job: the list of inputs (--files-from),
// the part of it that one task takes (--shard), the manifest of each part
// in a folder of them, and the report over all parts (--report).
//
// The parts are fixed by the list and the files' sizes alone: the inputs
// are taken largest first (the path breaks ties), each to the part with the
// fewest bytes so far (then the fewest files, then the lowest index), so
// every task, on any machine, finds the same parts, and no part holds much
// more than its share of bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "to_pdf.h"

// Reads what is left of `fd`, or the whole file `path`, into `text`.
// Return 0 or the error number.
int read_all(int fd, std::string& text);
int read_text_file(const std::string& path, std::string& text);

// The entries of a list: one a line (a carriage return before the line feed
// kept, as a name may hold one), or NUL-separated with `nul`; empty entries
// are passed over.
std::vector<std::string> list_entries(std::string_view text, bool nul);

// The task's index from an array engine's variable: SLURM_ARRAY_TASK_ID,
// SGE_TASK_ID (which counts from 1), PBS_ARRAY_INDEX, JOB_COMPLETION_INDEX,
// AWS_BATCH_JOB_ARRAY_INDEX, counted from 0; -1 when none is set, -2 when
// one is set but not a number (`name` says which).
std::int64_t engine_task_index(std::string& name);

// The inputs of part `part` of `parts`, in the order of `files`.
std::vector<input_file> part_of(const std::vector<input_file>& files, std::int64_t part,
                                std::int64_t parts);

// "DIR/part-I-of-N.jsonl"; `folder` ends in a slash.
std::string part_manifest_name(const std::string& folder, std::int64_t part, std::int64_t parts);

// The line a part's manifest gets when the part starts, and when it ends
// with every input's outcome final (`counts` then "done":D,"skipped":S,
// "failed":F), the line feed included.
std::string part_line(std::int64_t part, std::int64_t parts, std::size_t inputs,
                      const std::string& counts);

// Reads the part manifests in `folder` (ending in a slash) and writes the
// report on standard output. Returns the exit status: 0 when every part is
// finished and no input failed, 1 otherwise, 2 when there is nothing to
// report on.
int report_parts(const std::string& folder);
