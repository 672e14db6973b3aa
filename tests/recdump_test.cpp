// recdump: its scanner and fast path against rec2job on generated streams,
// its notes, the summary, and a reading error in every mode. The listing,
// the choices and JSON have files of their own (recdump_*_test.cpp).

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#endif

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "choice.h"
#include "listing.h"
#include "report.h"
#include "scanner.h"
#include "support/fast_records_check.h"
#include "support/harness.h"
#include "support/job_lines.h"
#include "support/recdump_run.h"
#include "support/stream_gen.h"

namespace {

TEST(Recdump, AgreesWithRec2jobOnGeneratedStreams) {
  const std::uint64_t base_seed = 20261221;
  for (int run = 0; run < 1500; ++run) {
    std::uint64_t seed = base_seed + static_cast<std::uint64_t>(run);
    std::mt19937_64 rng(seed);
    std::vector<std::string> files(1 + rng() % 5);
    std::vector<std::string> names;
    for (auto& f : files) {
      f = generate_stream(rng);
      names.push_back(std::to_string(names.size()) + ".DAT");
    }
    const std::size_t chunks[] = {0, 1, 3, static_cast<std::size_t>(1 + rng() % 9000)};
    std::size_t chunk = chunks[rng() % 4];
    program_run job = program_convert(files, names);
    job_lines want = read_job_lines(job.out, job.log);
    job_lines got = scanned_job_lines(files, scratch(), chunk);
    ASSERT_EQ(got.bands, want.bands) << "seed " << seed << ", chunk " << chunk;
    ASSERT_EQ(got.pages, want.pages) << "seed " << seed << ", chunk " << chunk;
    // The pen after the last file is where rec2job left it.
    auto records = scan(files, chunk);
    pen_position pen = records.back().empty() ? pen_position{} : records.back().back().pen;
    ASSERT_EQ(pen.x, job.pen.x) << "seed " << seed;
    ASSERT_EQ(pen.y, job.pen.y) << "seed " << seed;
  }
}

// The fast path of --summary and --json reads runs of records straight from
// the input buffer, the scanner the rest: both ways through the same files
// must agree record by record, in counts and in the scanner's state.
TEST(Recdump, FastRunsLeaveWhatTheScannerLeaves) {
  for (int run = 0; run < 600; ++run) {
    std::uint64_t seed = 20261220 + static_cast<std::uint64_t>(run);
    std::mt19937_64 rng(seed);
    std::vector<std::string> files(1 + rng() % 4);
    for (auto& f : files) {
      f = generate_stream(rng);
      // Long stretches that the fast path takes, where it does its work.
      for (std::size_t n = rng() % 3 == 0 ? rng() % 400 : 0; n > 0; --n)
        f.insert(rng() % (f.size() + 1), rng() % 2 ? "LF " : "SS 00012");
    }
    std::size_t chunk = std::vector<std::size_t>{0, 1, 7, 64}[rng() % 4];
    ASSERT_EQ(fast_runs_differ(files, scratch(), chunk), "") << "seed " << seed;
  }
}

TEST(Recdump, ReadsOffsetsAndCodes) {
  std::uint64_t v = 0;
  EXPECT_TRUE(parse_offset("0x1F", v) && v == 31);
  EXPECT_TRUE(parse_offset("18446744073709551615", v) && v == UINT64_MAX);
  for (const char* bad : {"", "0x", "-1", "1k", "18446744073709551616", " 1"})
    EXPECT_FALSE(parse_offset(bad, v)) << bad;
  record_choice c;
  ASSERT_TRUE(parse_codes("\"\\x00F\",\\x0a\\x0D,LF,unknown", c));
  EXPECT_TRUE(c.codes[code_of("LF")] && c.unknown && c.by_code);
  EXPECT_TRUE(c.codes[0x4600] && c.codes[0x0D0A]);
  EXPECT_EQ(c.codes.count(), 3u);
  for (const char* bad : {"", "L", "LFX", "LF,", "\\x0", "\\xGG0", "\"LF", "Unknown"}) {
    record_choice d;
    EXPECT_FALSE(parse_codes(bad, d)) << bad;
  }
}

// One stream (or run of streams) for each note: the notes of the last
// record of the last file, and a phrase of the listing that explains it.
TEST(Recdump, NotesEachOddThing) {
  struct {
    std::vector<std::string> files;
    std::uint32_t notes;
    std::string phrase;
  } cases[] = {
      {{"XY "}, NOTE_UNKNOWN, "\"XY\" is passed over: not a known code"},
      {{"ff "}, NOTE_UNKNOWN | NOTE_LOOK_ALIKE, "this is not FF"},
      {{"Lf "}, NOTE_UNKNOWN | NOTE_LOOK_ALIKE, "this is not LF"},
      {{std::string("\0F ", 3)}, NOTE_UNKNOWN | NOTE_ZERO_BYTE, "a code with a zero byte"},
      // The stray byte pairs with the byte the previous file left: a form feed.
      {{"LF ", "F"},
       NOTE_SHORT_RECORD | NOTE_CARRIED,
       "1 of its 3 bytes read; byte 1 \"F\" left from offset 1 of 0.DAT"},
      {{"SS 00010SS 123"},
       NOTE_SHORT_FIELD | NOTE_CARRIED,
       "3 of its 5 bytes read; bytes 3-4 \"10\" left from offset 6"},
      {{"SS "},
       NOTE_SHORT_FIELD | NOTE_CARRIED | NOTE_ODD_FIELD,
       "bytes 0-1 \"SS\" left from offset 0; byte 2 \"\\x00\" cleared after the record at offset "
       "0; bytes 3-4 \"\\x00\\x00\" not read yet in this run"},
      {{"IS 00005ab"}, NOTE_SHORT_BAND, "2 of the 5 bytes asked for read"},
      {{"IS 05000" + std::string(5000, 'x')}, NOTE_LONG_BAND, "asks for 5000 bytes"},
      {{"IS -0001"},
       NOTE_NEGATIVE_LENGTH | NOTE_LONG_BAND | NOTE_SHORT_BAND,
       "its low 16 bits ask for 65535 bytes"},
      {{"SS 00002IS 00000", "IE "},
       NOTE_BAND_END_BEFORE_START,
       "the pen goes back to 60 0, saved by the band start at offset 8 of 0.DAT"},
      {{"IE "}, NOTE_BAND_END_BEFORE_START, "0 0, as no band has started in this run"},
      // Fields that are not well formed: what rec2job reads, and where it stops.
      {{"SS 1e3  "}, NOTE_ODD_FIELD, "rec2job reads 1 and stops at byte 1 \"e\""},
      {{"SS 00-12"}, NOTE_ODD_FIELD, "rec2job reads 0 and stops at byte 2 \"-\""},
      {{"SS  - 12"}, NOTE_ODD_FIELD, "reads 0, as it stops at byte 2 \" \" before any digit"},
      {{"SS 0x10 "}, NOTE_ODD_FIELD, "rec2job reads 0 and stops at byte 1 \"x\""},
      {{"SS \r\n123"},
       NOTE_ODD_FIELD,
       "byte 0 \"\\x0D\" before any digit: only spaces and tabs are passed over"},
      {{"SS      "}, NOTE_ODD_FIELD, "rec2job reads 0, as the field holds no digit"},
      {{"IS 12AB "}, NOTE_ODD_FIELD | NOTE_SHORT_BAND, "reads 12 and stops at byte 2 \"A\""},
      {{"IS \x8B\x5C\x03\x93\x12"}, NOTE_ODD_FIELD, "stops at byte 0 \"\\x8B\" before any"},
  };
  for (const auto& c : cases) {
    auto records = scan(c.files);
    ASSERT_FALSE(records.back().empty());
    EXPECT_EQ(records.back().back().notes, c.notes) << c.phrase;
    std::vector<input_file> inputs;
    for (const auto& f : c.files)
      inputs.push_back({std::to_string(inputs.size()) + ".DAT", f});
    std::string text = dump(inputs, report_mode::listing);
    // Notes wrap at 80 columns, their text aligned after "note: ".
    std::string joined;
    for (const std::string& line : lines_of(text)) {
      if (line.find("note: ") != std::string::npos || line.starts_with(std::string(14, ' '))) {
        EXPECT_LE(line.size(), 80u) << line;
      }
      if (line.starts_with(std::string(14, ' '))) {
        joined += ' ';
        joined.append(line, 14);
      } else {
        joined += (joined.empty() ? "" : "\n") + line;
      }
    }
    EXPECT_NE(joined.find(c.phrase), std::string::npos) << text;
  }
  // Plain numbers have no note.
  for (const char* well_formed : {"00010", "   10", "  -3 ", "+0010", "10   ", "-0003", "7\t   "}) {
    auto records = scan({std::string("SS ") + well_formed});
    EXPECT_EQ(records.back().back().notes, 0u) << well_formed;
  }
  // The stray byte's record, and a field made up of two files' bytes.
  EXPECT_EQ(scan({"LF ", "F"}).back().back().kind, command::ff);
  EXPECT_EQ(scan({"SS 00010", "SS 123"}).back().back().value, 12310);
}

// A field that is not well formed has its note in every mode, whether
// the fast path of --summary and --json or the scanner reads it.
TEST(Recdump, OddFieldsInEveryMode) {
  std::vector<input_file> run = {{"A", std::string("SS 1e3  LF LF LF IS abcdeLF ")}};
  std::string json = dump(run, report_mode::json);
  auto lines = lines_of(json);
  ASSERT_EQ(lines.size(), 7u) << json;
  EXPECT_TRUE(lines[0].ends_with("\"field\":\"1e3  \",\"value\":1,\"notes\":[\"odd-field\"]}"))
      << json;
  EXPECT_TRUE(lines[4].ends_with(",\"notes\":[\"odd-field\"]}")) << json;
  EXPECT_EQ(lines[1].find("notes"), std::string::npos) << json;
  EXPECT_NE(dump(run, report_mode::summary).find("\n  notes: odd-field 2\n"), std::string::npos);
  EXPECT_NE(dump(run, report_mode::listing).find("notes: odd-field 2"), std::string::npos);
}

TEST(Recdump, SummaryCountsFilesAndTheRun) {
  // Seven unknown codes: the five commonest are shown, most first.
  std::string a = WORKED_EXAMPLE;
  const char* unknown[] = {"AA ", "BB ", "CC ", "DD ", "EE ", "GG ", "HH "};
  for (int i = 0; i < 7; ++i)
    for (int k = 0; k <= i; ++k)
      a += unknown[i];
  std::string text =
      dump({{"A.DAT", a}, {"B.DAT", std::nullopt}, {"C.DAT", "LF LF ff "}}, report_mode::summary);
  EXPECT_EQ(text,
            "A.DAT: 136 bytes, 37 records, 2 pages, 2 bands of 5 bytes\n"
            "  records: DW 1, LF 1, FF 1, SS 2, IS 2, IE 1, unknown 29 (8 codes;\n"
            "    commonest \"HH\" 7, \"GG\" 6, \"EE\" 5, \"DD\" 4, \"CC\" 3)\n"
            "  pen: x -90 to 300, y -480 to 0\n"
            "  notes: unknown 29\n"
            "B.DAT: passed over by rec2job: No such file or directory\n"
            "C.DAT: 9 bytes, 3 records, 1 page, no bands\n"
            "  records: DW 0, LF 2, FF 0, SS 0, IS 0, IE 0, unknown 1 (1 code: \"ff\" 1)\n"
            "  pen: x 0 to 0, y -480 to 0\n"
            "  notes: unknown 1, look-alike 1\n"
            "run, 2 files and 1 passed over: 145 bytes, 40 records, 3 pages,\n"
            "  2 bands of 5 bytes\n"
            "  records: DW 1, LF 3, FF 1, SS 2, IS 2, IE 1, unknown 30 (9 codes;\n"
            "    commonest \"HH\" 7, \"GG\" 6, \"EE\" 5, \"DD\" 4, \"CC\" 3)\n"
            "  pen: x -90 to 300, y -480 to 0\n"
            "  notes: unknown 30, look-alike 1\n");
}

#ifndef _WIN32
// Reading a directory fails (EISDIR): each mode says so where reading stopped,
// and the run counts it.
TEST(Recdump, AReadErrorIsANoteNotTheEnd) {
  struct {
    report_mode mode;
    std::string want;
  } cases[] = {
      {report_mode::listing,
       "         0  note: reading fails here (Is a directory); rec2job ends the file as\n"},
      {report_mode::json, "{\"file\":\"D\",\"offset\":0,\"read_error\":\"Is a directory\"}\n"},
      {report_mode::summary, "  notes: read-error 1\n"},
  };
  for (const auto& c : cases) {
    std::string text;
    text_stream out = memory_stream(&text, scratch().output, OUTPUT_BUFFER_SIZE);
    const char* names[] = {"D"};
    report r;
    r.out = &out;
    r.mode = c.mode;
    r.names = names;
    report_begin_run(r);
    int fd = ::open(".", O_RDONLY);
    ASSERT_GE(fd, 0);
    input_stream in = fd_input(fd, scratch().input);
    scanner s;
    dump_file(r, s, in, 0, -1);
    report_end_run(r);
    flush(out);
    EXPECT_NE(text.find(c.want), std::string::npos) << text;
    EXPECT_EQ(r.read_errors, 1u);
  }
}
#endif

}  // namespace
