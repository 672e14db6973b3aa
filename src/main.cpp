// rec2job: converts command record streams to page-description jobs.
//
// Every argument is the path of a stream; there are no options. Each stream
// that opens becomes one job on standard output and three lines of progress log
// on standard error. Files that do not open, directories among them, are
// passed over in silence. A file whose reading fails is converted up to there,
// as if its data ended, and named in a message after its log. The exit status
// is 0, or 1 when a read failed or standard output could not be written.

#include <cstring>

#include "conversion.h"
#include "message.h"
#include "platform.h"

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

  bool read_failed = false;
  for (int i = 1; i < argc && out.error == 0; ++i) {
    int fd = open_input(argv[i]);
    if (fd < 0) continue;
    input_stream in = fd_input(fd, input_buffer);
    int error = convert_file(c, in, argv[i]);
    if (error != 0 && out.error == 0) {
      // After the file's log, which end_job has written out (and with it the
      // job, when the two share a stream).
      say("rec2job", {argv[i], ": cannot read: ", std::strerror(error)}, "\r\n");
      read_failed = true;
    }
  }

  flush(out);
  flush(log);
  if (out.error != 0) {
    // On a line of its own: a log that stopped inside its page list
    // ("[1] [2] [3") is ended first.
    say("rec2job", {"cannot write the output: ", std::strerror(out.error)}, "\r\n", log.line_open);
    return 1;
  }
  return read_failed ? 1 : 0;
}
