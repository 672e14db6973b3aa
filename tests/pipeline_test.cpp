// The page pipeline on several threads against one: the same PDF bytes and
// the same result (the first failure, the pages read and written, the
// clipped bands) whatever the jobs hold, wherever they go wrong and however
// they arrive.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "render/pipeline.h"
#include "support/file_bytes.h"

namespace {

// A temporary file, removed at the end of the test.
struct temp_file {
  char name[32] = "/tmp/pipeline_test_XXXXXX";
  int fd = mkstemp(name);

  explicit temp_file(const std::string& text = {}) {
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  temp_file(const temp_file&) = delete;
  temp_file& operator=(const temp_file&) = delete;
  ~temp_file() {
    close(fd);
    unlink(name);
  }
  std::string bytes() const { return file_bytes(name); }
};

struct outcome {
  render_result result;
  std::string pdf;
};

// Renders inputs named J1, J2, ... to a PDF on `threads` threads; each input
// is a file holding `jobs[i]`, or the descriptor fds[i] where that is not -1.
outcome render(const std::vector<std::string>& jobs, int threads,
               const std::vector<page_range>& pages = {}, const std::vector<int>& fds = {}) {
  static const char* const NAMES[] = {"J1", "J2", "J3"};
  std::deque<temp_file> files;
  render_options o;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (i < fds.size() && fds[i] >= 0) {
      o.inputs.push_back({NAMES[i], nullptr, fds[i]});
    } else {
      files.emplace_back(jobs[i]);
      o.inputs.push_back({NAMES[i], files.back().name});
    }
  }
  temp_file file;
  std::vector<unsigned char> buf(4096);
  out_file out;
  out.fd = file.fd;
  out.buf = buf.data();
  out.cap = buf.size();
  pdf_writer w;
  pdf_info info;
  info.producer = "test";
  pdf_begin(w, out, info);
  o.pages = pages;
  o.threads = threads;
  o.pdf = &w;
  outcome got;
  got.result = render_pages(o);
  if (got.result.ok) {
    EXPECT_TRUE(pdf_end(w));
  }
  pdf_free(w);
  EXPECT_TRUE(out_flush(out));
  got.pdf = file.bytes();
  return got;
}

void expect_same(const outcome& want, const outcome& got, const std::string& what) {
  EXPECT_EQ(got.result.ok, want.result.ok) << what;
  EXPECT_EQ(got.result.error, want.result.error) << what;
  EXPECT_EQ(got.result.pages, want.result.pages) << what;
  EXPECT_EQ(got.result.written, want.result.written) << what;
  EXPECT_EQ(got.result.clipped.bands, want.result.clipped.bands) << what;
  EXPECT_EQ(got.result.clipped.pages, want.result.clipped.pages) << what;
  EXPECT_TRUE(got.pdf == want.pdf) << what << ": the PDF differs";
}

// A job of `pages` pages of short bands, as text comes, some past the
// sheet's right edge; every third page blank, the lines of every other page
// ending CR LF.
std::string text_job(int pages, unsigned seed) {
  std::mt19937 random(seed);
  std::string job = "sttjob c\n";
  for (int p = 0; p < pages; ++p) {
    const char* eol = p % 2 == 0 ? "\n" : "\r\n";
    job += "sttpage p a4 unitdef i trnsl 0 81840 setcp 0 0";
    job += eol;
    for (int b = 0; p % 3 != 2 && b < 12; ++b) {
      int width = 1 + static_cast<int>(random() % 40);
      job += "image " + std::to_string(30 * (random() % 1990)) + " " +
             std::to_string(-240 * static_cast<int>(random() % 300)) + " 30 30 " +
             std::to_string(width) + " -8 <";
      for (int c = 0; c < width; ++c) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned>(random() % 256));
        job += hex;
      }
      job += ">";
      job += eol;
    }
    job += "endpage 1";
    job += eol;
  }
  return job + "endjob\n";
}

#ifdef REC2JOB_THREADS_MISSING
#define NEEDS_THREADS() GTEST_SKIP() << "no threads under qemu-user"
#else
#define NEEDS_THREADS() (void)0
#endif

TEST(Pipeline, AnyFaultGivesTheSameOnOneThreadAndOnSeveral) {
  NEEDS_THREADS();
  // Two jobs in the first input, one in the second.
  std::string first = text_job(7, 1) + text_job(3, 2);
  std::string second = text_job(2, 3);
  outcome want = render({first, second}, 1);
  ASSERT_TRUE(want.result.ok) << want.result.error;
  ASSERT_EQ(want.result.written, 12);
  ASSERT_GT(want.result.clipped.bands, 0);
  expect_same(want, render({first, second}, 3), "as it is");
  expect_same(render({first, second}, 1, {{2, 4}, {9, 10}}),
              render({first, second}, 2, {{2, 4}, {9, 10}}), "--pages 2-4,9-10");
  // A byte changed, bytes left out, a command put in, the input cut short:
  // at points all over the first input, so that the reading fails in every
  // part of a page and between pages, before or after the page threads
  // have drawn the pages after it.
  const std::string bytes = "x\r\n <9Z";
  // The words that end a page, and those that only look like it: the scan
  // takes a page's words up to its "endpage" unread.
  const char* const words[] = {"endpage 1 ",  "sttpage p a4 ",    "endjob ",
                               "sttjob c ",   "image ",           "endpagex 1 ",
                               "xendpage 1 ", "setcp endpage 1 ", "endpage\r1 "};
  std::mt19937 random(7);
  for (int k = 0; k < 160; ++k) {
    std::size_t at = random() % first.size();
    std::string bad = first;
    std::string what = "at " + std::to_string(at) + ": ";
    switch (k % 4) {
      case 0:
        bad[at] = bytes[random() % bytes.size()];
        what += "byte " + std::to_string(static_cast<int>(bad[at]));
        break;
      case 1:
        bad.erase(at, 1 + random() % 24);
        what += "bytes left out";
        break;
      case 2:
        at = bad.rfind(' ', at) + 1;
        bad.insert(at, words[random() % std::size(words)]);
        what += "a word put in";
        break;
      default:
        bad.resize(at);
        what += "cut short";
        break;
    }
    std::vector<page_range> pages;
    if (k % 3 == 0) pages = {{3, 5}};
    expect_same(render({bad, second}, 1, pages), render({bad, second}, 1 + k % 5, pages), what);
  }
}

// Bands across the whole sheet, `bands` of them, over and over it.
std::string full_bands(int bands) {
  std::string hex;
  for (int c = 0; c < SHEET_DOTS_WIDE; ++c)
    hex += c % 3 == 0 ? "A5" : "00";
  std::string page;
  for (int b = 0; b < bands; ++b)
    page += "image 0 " + std::to_string(2340 - 240 * (b % 350)) + " 30 30 1984 -8 <" + hex + ">\n";
  return page;
}

TEST(Pipeline, APageTooLongToHoldAsTextIsReadAsOnOneThread) {
  NEEDS_THREADS();
  // Over 4 MiB in one page, between pages of the usual size.
  std::string head = "sttjob c\n";
  std::string page = "sttpage p a4 unitdef i trnsl 0 81840\n" + full_bands(1100) + "endpage 1\n";
  std::string small = "sttpage p a4 unitdef i trnsl 0 81840\n" + full_bands(3) + "endpage 1\n";
  ASSERT_GT(page.size(), std::size_t{4} << 20);
  std::string job = head + small + small + page + small + page + small + "endjob\n";
  outcome want = render({job, text_job(2, 5)}, 1);
  ASSERT_TRUE(want.result.ok) << want.result.error;
  ASSERT_EQ(want.result.written, 8);
  expect_same(want, render({job, text_job(2, 5)}, 4), "as it is");
  // Failing in the long page, and in a page after it.
  std::string bad = job;
  bad[head.size() + 2 * small.size() + page.size() - 100] = 'x';
  expect_same(render({bad}, 1), render({bad}, 4), "in the long page");
  bad = job;
  bad[bad.size() - 30] = 'x';
  expect_same(render({bad}, 1), render({bad}, 4), "after it");
}

#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
TEST(Pipeline, AnInputThatCannotBeReadFailsAsOnOneThread) {
  NEEDS_THREADS();
  // Reading a directory fails (EISDIR), after an input that read well.
  std::vector<std::string> jobs = {text_job(3, 8), ""};
  int fd = open(".", O_RDONLY);
  outcome one = render(jobs, 1, {}, {-1, fd});
  EXPECT_EQ(one.result.error, "J2: cannot read: Is a directory");
  expect_same(one, render(jobs, 4, {}, {-1, fd}), "a directory");
  close(fd);
}

TEST(Pipeline, APipeInSmallPiecesGivesTheSameAsAFile) {
  NEEDS_THREADS();
  std::string job = text_job(9, 6);
  std::string bad = job;
  bad[job.size() / 2] = 'x';
  for (const std::string& text : {job, bad}) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::thread feed([&] {
      for (std::size_t at = 0; at < text.size(); at += 777)
        if (write(fds[1], text.data() + at, std::min<std::size_t>(777, text.size() - at)) <= 0)
          break;
      close(fds[1]);
    });
    outcome got = render({text}, 3, {}, {fds[0]});
    close(fds[0]);
    feed.join();
    expect_same(render({text}, 1), got, text == job ? "a good job" : "a bad one");
  }
}
#endif

}  // namespace
