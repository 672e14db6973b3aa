// rec2job: converts command record streams to page-description jobs.
//
// Every argument is the path of a stream; there are no options. Each stream
// that opens becomes one job on standard output and three lines of progress log
// on standard error. Files that do not open, directories among them, are
// passed over in silence. The exit status is 0, or 1 when standard output could
// not be written.

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "convert.h"
#include "platform.h"

namespace {

// The message goes on a line of its own: a log that stopped inside its page
// list ("[1] [2] [3") is ended first.
void report_output_error(int error, bool log_line_open) {
  char line[512];
  int n = std::snprintf(line, sizeof line, "%srec2job: cannot write the output: %s\r\n",
                        log_line_open ? "\r\n" : "", std::strerror(error));
  if (n > 0) write_all(2, line, std::min(static_cast<std::size_t>(n), sizeof line - 1));
}

}  // namespace

int main(int argc, char** argv) {
  prepare_standard_streams();

  static unsigned char input_buffer[INPUT_BUFFER_SIZE];
  static char output_buffer[OUTPUT_BUFFER_SIZE];
  static char log_buffer[LOG_BUFFER_SIZE];
  text_stream out = fd_stream(1, output_buffer, sizeof output_buffer);
  text_stream log = fd_stream(2, log_buffer, sizeof log_buffer);

  conversion c;
  c.job.out = &out;
  // One file for both streams: write them as one, so that they interleave in
  // call order. Standard output is otherwise fully buffered.
  c.job.log = same_stream(1, 2) ? &out : &log;
  c.job.log_each_call = is_terminal(2);

  for (int i = 1; i < argc && out.error == 0; ++i) {
    int fd = open_input(argv[i]);
    if (fd < 0) continue;
    input_stream in = fd_input(fd, input_buffer);
    convert_file(c, in, argv[i]);
  }

  flush(out);
  flush(log);
  if (out.error != 0) {
    report_output_error(out.error, log.line_open);
    return 1;
  }
  return 0;
}
