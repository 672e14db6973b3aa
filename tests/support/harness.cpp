#include "support/harness.h"

#include <memory>

#include "conversion.h"

namespace {

struct buffers {
  unsigned char input[INPUT_BUFFER_SIZE];
  char output[OUTPUT_BUFFER_SIZE];
  char log[LOG_BUFFER_SIZE];
};

pen_position run(const std::vector<std::string>& files, const std::vector<std::string>& names,
                 std::size_t chunk, std::string* out, std::string* log) {
  static auto b = std::make_unique<buffers>();
  text_stream out_stream = memory_stream(out, b->output, sizeof b->output);
  text_stream log_stream = memory_stream(log, b->log, sizeof b->log);
  conversion c;
  c.job.out = &out_stream;
  c.job.log = out == log ? &out_stream : &log_stream;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const auto* data = reinterpret_cast<const unsigned char*>(files[i].data());
    input_stream in = memory_input(data, files[i].size(), b->input, chunk);
    convert_file(c, in, names[i]);
  }
  flush(out_stream);
  flush(log_stream);
  return c.job.pen;
}

}  // namespace

program_run program_convert(const std::vector<std::string>& files,
                            const std::vector<std::string>& names, std::size_t chunk) {
  program_run r;
  r.pen = run(files, names, chunk, &r.out, &r.log);
  run(files, names, chunk, &r.combined, &r.combined);
  return r;
}
