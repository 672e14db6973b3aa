// The job writer: page numbering, and the log's behaviour on a terminal and
// after the output has failed.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "output/job_writer.h"
#include "support/harness.h"

namespace {

// A job writer over two in-memory streams.
struct writer {
  std::string out, log;
  std::vector<char> ob = std::vector<char>(OUTPUT_BUFFER_SIZE);
  std::vector<char> lb = std::vector<char>(LOG_BUFFER_SIZE);
  text_stream os = memory_stream(&out, ob.data(), ob.size());
  text_stream ls = memory_stream(&log, lb.data(), lb.size());
  job_writer w;
  writer() {
    w.out = &os;
    w.log = &ls;
  }
};

TEST(JobWriter, PageNumbersCountAcrossEveryDigitBoundary) {
  std::string stream;
  std::string pages = "[1";
  for (int page = 2; page <= 10001; ++page) {
    stream += "FF ";
    pages += "] [" + std::to_string(page);
  }
  program_run r = program_convert({stream}, {"A"});
  EXPECT_EQ(r.log, "Convert Start : A\r\n" + pages + "]\r\nConvert End   : A\r\n");
}

TEST(JobWriter, PageNumberWrapsWithoutOverflow) {
  writer t;
  set_page_number(t.w, INT32_MAX - 1);
  for (int i = 0; i < 3; ++i)
    page_break(t.w);
  flush(t.ls);
  EXPECT_EQ(t.log, "] [2147483647] [-2147483648] [-2147483647");
  EXPECT_EQ(t.w.page_number, INT32_MIN + 1);
}

// Job and log through one stream (both standard streams on one file): each
// page break is followed by its marker, across many buffer flushes.
TEST(JobWriter, PageBreaksAndMarkersInterleaveOnOneStream) {
  writer t;
  t.w.log = &t.os;
  set_page_number(t.w, 1);
  std::string want;
  for (int page = 2; page <= 20000; ++page) {
    page_break(t.w);
    want += std::string(PAGE_BREAK) + "] [" + std::to_string(page);
  }
  flush(t.os);
  EXPECT_EQ(t.out, want);
  EXPECT_EQ(t.w.page_number, 20000);
}

TEST(JobWriter, LogOnATerminalIsWrittenAtEachCall) {
  writer t;
  t.w.log_each_call = true;
  begin_job(t.w, "A");
  EXPECT_EQ(t.log, "Convert Start : A\r\n[1");
  page_break(t.w);
  EXPECT_EQ(t.log, "Convert Start : A\r\n[1] [2");
  EXPECT_TRUE(t.out.empty());  // the job itself waits for its buffer
}

TEST(JobWriter, LogEndsWhereTheOutputFailed) {
  writer t;
  begin_job(t.w, "A");
  t.os.error = ENOSPC;  // as a failed write leaves it
  page_break(t.w);
  end_job(t.w, "A");
  flush(t.ls);
  EXPECT_EQ(t.log, "Convert Start : A\r\n[1");
}

}  // namespace
