// recdump: its scanner against rec2job on generated streams, its notes, and
// its three kinds of output.

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#endif

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "choice.h"
#include "listing.h"
#include "report.h"
#include "scanner.h"
#include "support/harness.h"
#include "support/job_lines.h"
#include "support/plain_check.h"
#include "support/recdump_run.h"
#include "support/stream_gen.h"

namespace {

struct input_file {
  std::string name;
  std::optional<std::string> data;  // none: the argument does not open
};

recdump_buffers& scratch() {
  static auto b = std::make_unique<recdump_buffers>();
  return *b;
}

// The records of `files`, read as one run; one list per file.
std::vector<std::vector<record_view>> scan(const std::vector<std::string>& files,
                                           std::size_t chunk = 0) {
  std::vector<std::vector<record_view>> all;
  scanner s;
  for (std::size_t i = 0; i < files.size(); ++i) {
    input_stream in = open_memory(files[i], scratch(), chunk);
    begin_file(s, static_cast<std::int32_t>(i));
    all.emplace_back();
    record_view v;
    while (next_record(s, in, v))
      all.back().push_back(v);
  }
  return all;
}

// recdump's whole output for `files`, as one run.
std::string dump(const std::vector<input_file>& files, report_mode mode, std::size_t width = 80,
                 bool all = false) {
  std::vector<std::optional<std::string>> data;
  std::vector<std::string> names;
  for (const auto& f : files) {
    data.push_back(f.data);
    names.push_back(f.name);
  }
  return recdump_output(data, names, mode, scratch(), 0, width, nullptr, all);
}

std::vector<std::string> lines_of(const std::string& text, std::string_view end = "\n") {
  std::vector<std::string> lines;
  std::size_t at = 0;
  for (std::size_t e; (e = text.find(end, at)) != std::string::npos; at = e + end.size())
    lines.push_back(text.substr(at, e - at));
  return lines;
}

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

const std::string WORKED_EXAMPLE = std::string("SS 00010IS 00003\x00\xFF\x81LF IE FF DW XY ", 34) +
                                   "IS 00002\x12\xAB" + "SS   -3 ";

// The fast path of --summary and --json reads runs of records straight from
// the input buffer, the scanner the rest: both ways through the same files
// must agree record by record, in counts and in the scanner's state.
TEST(Recdump, PlainRunsLeaveWhatTheScannerLeaves) {
  for (int run = 0; run < 600; ++run) {
    std::uint64_t seed = 20261220 + static_cast<std::uint64_t>(run);
    std::mt19937_64 rng(seed);
    std::vector<std::string> files(1 + rng() % 4);
    for (auto& f : files) {
      f = generate_stream(rng);
      // Long plain stretches, where the fast path does its work.
      for (std::size_t n = rng() % 3 == 0 ? rng() % 400 : 0; n > 0; --n)
        f.insert(rng() % (f.size() + 1), rng() % 2 ? "LF " : "SS 00012");
    }
    std::size_t chunk = std::vector<std::size_t>{0, 1, 7, 64}[rng() % 4];
    ASSERT_EQ(plain_runs_differ(files, scratch(), chunk), "") << "seed " << seed;
  }
}

TEST(Recdump, ListsTheWorkedExample) {
  EXPECT_EQ(dump({{"A.DAT", WORKED_EXAMPLE}}, report_mode::listing),
            "A.DAT: 52 bytes\n"
            "offset  code  field    value  asked    got  image at     pen after    page\n"
            "     0  SS    \"00010\"     10                             300 0        1\n"
            "     8  IS    \"00003\"      3      3      3  300 0        300 -240     1\n"
            "    19  LF                                               0 -480       1\n"
            "    22  IE                                               300 0        1\n"
            "    25  FF                                               0 0          page 2\n"
            "    28  DW                                               0 0          2\n"
            "    31  \"XY\"                                             0 0          2\n"
            "        note: \"XY\" is passed over: not a known code, and no operand is read\n"
            "              after it\n"
            "    34  IS    \"00002\"      2      2      2  0 0          0 -240       2\n"
            "    44  SS    \"  -3 \"     -3                             -90 -240     2\n"
            "A.DAT: 52 bytes, 9 records, 2 pages, 2 bands of 5 bytes; notes: unknown 1\n"
            "\n");
}

// The records of one file (number `index` of the run) that the choice
// shows, in the order shown: those chosen, and under --notes before each
// of them the earlier records its notes name (whose reads left a byte of
// its code or field cut short), not shown yet, that pass the window and the
// codes, in the order of the file.
std::vector<std::size_t> shown_order(const record_choice& c, const std::vector<record_view>& file,
                                     std::int32_t index) {
  std::vector<std::size_t> order;
  std::vector<bool> shown(file.size());
  for (std::size_t j = 0; j < file.size(); ++j) {
    const record_view& v = file[j];
    if (!chosen(c, v)) continue;
    std::vector<const byte_origin*> named;
    if ((v.notes & NOTE_SHORT_RECORD) != 0)
      for (std::size_t i = v.got; i < 2; ++i)
        named.push_back(&v.code_from[i]);
    if ((v.notes & NOTE_SHORT_FIELD) != 0)
      for (std::size_t i = v.field_got; i < FIELD_SIZE; ++i)
        named.push_back(&v.field_from[i]);
    for (std::size_t k = 0; c.notes && !named.empty() && k < j; ++k) {
      const record_view& u = file[k];
      bool names = std::any_of(named.begin(), named.end(), [&](const byte_origin* o) {
        return o->file == index && o->offset >= u.offset && o->offset < u.offset + record_extent(u);
      });
      if (names && !shown[k] && chosen_but_for_notes(c, u)) {
        order.push_back(k);
        shown[k] = true;
      }
    }
    order.push_back(j);
    shown[j] = true;
  }
  return order;
}

// A window and filters show just the records they choose, with what the
// whole run gives them: the JSON lines of a choice are those of the whole
// run whose records the choice takes, for windows that start, stop and
// change page in the middle of the fast path's runs. Under --notes that is
// the records with a note, each after the earlier ones its notes name.
TEST(Recdump, ChoicesShowWhatTheWholeRunShows) {
  for (int run = 0; run < 400; ++run) {
    std::uint64_t seed = 20261222 + static_cast<std::uint64_t>(run);
    std::mt19937_64 rng(seed);
    std::vector<std::optional<std::string>> files(1 + rng() % 3);
    std::vector<std::string> plain, names;
    for (auto& f : files) {
      std::string g = generate_stream(rng);
      for (std::size_t n = rng() % 2 == 0 ? rng() % 300 : 0; n > 0; --n)
        g.insert(rng() % (g.size() + 1),
                 std::vector<const char*>{"LF ", "SS 00012", "FF ", "SS 1e3  ", "IE "}[rng() % 5]);
      f = g;
      plain.push_back(g);
      names.push_back(std::to_string(names.size()) + ".DAT");
    }
    record_choice c;
    switch (rng() % 4) {
      case 0:
        c.start = rng() % 200;
        c.stop = c.start + rng() % 400;
        break;
      case 1:
        ASSERT_TRUE(parse_page_list(rng() % 2 ? "2-3" : "1,4-", c.pages));
        break;
      case 2:
        ASSERT_TRUE(parse_codes(rng() % 2 ? "FF,unknown" : "IS,\"SS\"", c));
        break;
      default:
        c.notes = true;
        c.start = rng() % 100;
        break;
    }
    std::size_t chunk = std::vector<std::size_t>{0, 1, 7, 64}[rng() % 4];
    std::vector<std::string> want;
    auto all = lines_of(recdump_output(files, names, report_mode::json, scratch(), chunk));
    auto records = scan(plain, chunk);
    std::size_t at = 0;
    std::vector<std::uint64_t> want_offsets, got_offsets;
    for (std::size_t f = 0; f < records.size(); ++f) {
      for (std::size_t k : shown_order(c, records[f], static_cast<std::int32_t>(f))) {
        want.push_back(all[at + k]);
        want_offsets.push_back(records[f][k].offset);
      }
      at += records[f].size();
      want.push_back(all[at++]);  // the file's end
    }
    auto got = lines_of(recdump_output(files, names, report_mode::json, scratch(), chunk, 80, &c));
    ASSERT_EQ(got, want) << "seed " << seed;
    // The listing lists the same records: the offsets that start its lines.
    static const std::regex record_line("^ *([0-9]+)  [A-Z\"].*");
    std::smatch m;
    for (const std::string& line : lines_of(
             recdump_output(files, names, report_mode::listing, scratch(), chunk, 80, &c, true)))
      if (std::regex_match(line, m, record_line)) got_offsets.push_back(std::stoull(m[1]));
    ASSERT_EQ(got_offsets, want_offsets) << "seed " << seed;
    // The summary counts every record whatever the choice.
    EXPECT_EQ(recdump_output(files, names, report_mode::summary, scratch(), chunk, 80, &c),
              recdump_output(files, names, report_mode::summary, scratch(), chunk))
        << "seed " << seed;
  }
}

// Under --notes a record cut short is listed after the record that left the
// bytes its note names: the field's for a field, the record before for a
// code; not one outside the window, nor one of another file.
TEST(Recdump, NotesListTheRecordsTheyName) {
  std::vector<std::optional<std::string>> files = {"SS 00010LF SS 123", "SS 00010LF L", "S"};
  std::vector<std::string> names = {"A.DAT", "B.DAT", "C.DAT"};
  record_choice c;
  c.notes = true;
  EXPECT_EQ(recdump_output(files, names, report_mode::listing, scratch(), 0, 80, &c),
            "A.DAT: 17 bytes\n"
            "offset  code  field    value  asked    got  image at     pen after    page\n"
            "     0  SS    \"00010\"     10                             300 0        1\n"
            "    11  SS    \"12310\"  12310                             369300 -240  1\n"
            "        note: the data ends inside the field: 3 of its 5 bytes read; bytes 3-4\n"
            "              \"10\" left from offset 6\n"
            "A.DAT: 17 bytes, 3 records, 1 page, no bands; notes: short-field 1, carried 1\n"
            "\n"
            "B.DAT: 12 bytes\n"
            "offset  code  field    value  asked    got  image at     pen after    page\n"
            "     8  LF                                               0 -240       1\n"
            "    11  LF                                               0 -480       1\n"
            "        note: the data ends inside the record: 1 of its 3 bytes read; byte 1 \"F\"\n"
            "              left from offset 9\n"
            "B.DAT: 12 bytes, 3 records, 1 page, no bands; notes: short-record 1, carried 1\n"
            "\n"
            "C.DAT: 1 byte\n"
            "offset  code  field    value  asked    got  image at     pen after    page\n"
            "     0  \"SF\"                                             0 0          1\n"
            "        note: \"SF\" is passed over: not a known code, and no operand is read\n"
            "              after it\n"
            "        note: the data ends inside the record: 1 of its 3 bytes read; byte 1 \"F\"\n"
            "              left from offset 9 of B.DAT\n"
            "C.DAT: 1 byte, 1 record, 1 page, no bands; notes: unknown 1, short-record 1,\n"
            "  carried 1\n"
            "\n");
  c.start = 9;
  std::string text = recdump_output(files, names, report_mode::json, scratch(), 0, 80, &c);
  EXPECT_EQ(text.find("\"offset\":0,"), std::string::npos) << text;
  EXPECT_EQ(text.find("\"offset\":8,"), std::string::npos) << text;
  EXPECT_NE(text.find("\"offset\":11,"), std::string::npos) << text;
}

TEST(Recdump, ListsAWindowWithItsHeading) {
  record_choice c;
  ASSERT_TRUE(parse_offset("0x13", c.start));
  ASSERT_TRUE(parse_offset("31", c.stop));
  ASSERT_TRUE(parse_codes("LF,FF,\\x58Y", c));
  std::string text =
      recdump_output({WORKED_EXAMPLE}, {"A.DAT"}, report_mode::listing, scratch(), 0, 80, &c);
  EXPECT_EQ(text,
            "A.DAT: 52 bytes\n"
            "offset  code  field    value  asked    got  image at     pen after    page\n"
            "    19  LF                                               0 -480       1\n"
            "    25  FF                                               0 0          page 2\n"
            "A.DAT: 52 bytes, 9 records, 2 pages, 2 bands of 5 bytes; notes: unknown 1\n"
            "\n");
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

// Runs of records alike are listed as their first record and a count; a run
// of unknown codes has one note for the run.
TEST(Recdump, RunsAlikeAreListedOnce) {
  std::string data(
      "LF LF LF LF SS 00010SS 00010SS 00012XY XY AB CD \0\0\0\0\0\0FF FF FF IS 00000IS 00000", 79);
  EXPECT_EQ(dump({{"B.DAT", data}}, report_mode::listing),
            "B.DAT: 79 bytes\n"
            "offset  code  field    value  asked    got  image at     pen after    page\n"
            "     0  LF                                               0 -240       1\n"
            "        * 3 more alike, the last at offset 9, pen after 0 -960\n"
            "    12  SS    \"00010\"     10                             300 -960     1\n"
            "        * 1 more alike, the last at offset 20, pen after 600 -960\n"
            "    28  SS    \"00012\"     12                             960 -960     1\n"
            "    36  \"XY\"                                             960 -960     1\n"
            "        note: \"XY\" is passed over: not a known code, and no operand is read\n"
            "              after it\n"
            "        * 1 more alike, the last at offset 39, pen after 960 -960\n"
            "    42  \"AB\"                                             960 -960     1\n"
            "        note: records out of step from offset 36: the unknown codes that follow\n"
            "              are passed over as this one, without a note each\n"
            "    45  \"CD\"                                             960 -960     1\n"
            "    48  \"\\x00\\x00\"                                       960 -960     1\n"
            "        * 1 more alike, the last at offset 51, pen after 960 -960\n"
            "    54  FF                                               0 0          page 2\n"
            "        * 2 more alike, the last at offset 60, pen after 0 0, page 4\n"
            "    63  IS    \"00000\"      0      0      0  0 0          0 -240       4\n"
            "    71  IS    \"00000\"      0      0      0  0 -240       0 -480       4\n"
            "B.DAT: 79 bytes, 18 records, 4 pages, 2 bands of 0 bytes; notes: unknown 6,\n"
            "  zero-byte 2\n"
            "\n");
  // On generated streams every record is listed or counted in a run, and
  // each run ends at a record.
  for (int run = 0; run < 150; ++run) {
    std::uint64_t seed = 20261223 + static_cast<std::uint64_t>(run);
    std::mt19937_64 rng(seed);
    std::string g = generate_stream(rng);
    for (std::size_t n = rng() % 200; n > 0; --n)
      g.insert(rng() % (g.size() + 1), std::vector<std::string>{"LF ", "SS 00012", "FF ", "XY ",
                                                                std::string(3, '\0')}[rng() % 5]);
    auto records = scan({g});
    std::set<std::uint64_t> offsets;
    for (const record_view& v : records[0])
      offsets.insert(v.offset);
    static const std::regex record_line("^ *([0-9]+)  [A-Z\"].*");
    static const std::regex more_line("^ *\\* ([0-9]+) more alike, the last at offset ([0-9]+),.*");
    std::smatch m;
    std::size_t counted = 0;
    for (const std::string& line : lines_of(dump({{"G.DAT", g}}, report_mode::listing))) {
      if (std::regex_match(line, m, record_line)) {
        ++counted;
        EXPECT_TRUE(offsets.count(std::stoull(m[1]))) << line;
      } else if (std::regex_match(line, m, more_line)) {
        counted += std::stoull(m[1]);
        EXPECT_TRUE(offsets.count(std::stoull(m[2]))) << line;
      }
    }
    ASSERT_EQ(counted, records[0].size()) << "seed " << seed;
  }
}

// In colour the listing has the same text, each note's and each form feed's
// line wrapped in its colour and reset before the line ends, so that the
// colour never counts towards the width.
TEST(Recdump, ColourWrapsLinesAndTakesNoWidth) {
  std::vector<std::optional<std::string>> data = {WORKED_EXAMPLE + "SS 1e3  ", std::nullopt};
  std::vector<std::string> names = {"A.DAT", "B.DAT"};
  for (std::size_t width : {80, 40}) {
    std::string plain =
        recdump_output(data, names, report_mode::listing, scratch(), 0, width, nullptr, true);
    std::string coloured =
        recdump_output(data, names, report_mode::listing, scratch(), 0, width, nullptr, true, true);
    EXPECT_EQ(std::regex_replace(coloured, std::regex("\x1b\\[[0-9;]*m"), ""), plain);
    for (const std::string& line : lines_of(coloured)) {
      bool sgr = line.find('\x1b') != std::string::npos;
      bool note =
          line.find("note: ") != std::string::npos || line.find("   FF  ") != std::string::npos;
      if (note) {
        EXPECT_TRUE(sgr) << line;
      }
      if (sgr) {
        EXPECT_EQ(line.substr(line.size() - 3), "\x1b[m") << line;
        EXPECT_EQ(line.find("\x1b[m"), line.size() - 3) << line;
      }
    }
  }
}

// Most records' lines are put together from texts kept ready, the rest cell
// by cell, as every record is under --bytes: without their bytes lines, the
// two listings are the same, for every width, with runs alike or --all, in
// colour or not, whole or in a window of pages.
TEST(Recdump, QuickLinesAreTheCellByCellLines) {
  const std::vector<std::string> common = {
      "LF ", "SS 00012", "SS 99999", "SS  -3  ", "DW ",
      "FF ", "IE ",      "XY ",      "lf ",      std::string(3, '\0')};
  for (int run = 0; run < 120; ++run) {
    std::uint64_t seed = 20261224 + static_cast<std::uint64_t>(run);
    std::mt19937_64 rng(seed);
    std::vector<std::optional<std::string>> files(1 + rng() % 2);
    std::vector<std::string> names;
    for (auto& f : files) {
      std::string g = generate_stream(rng);
      for (std::size_t n = rng() % 400; n > 0; --n)
        g.insert(rng() % (g.size() + 1), common[rng() % common.size()]);
      // Skips that take the pen's numbers to the page's column and past.
      std::string far;
      for (std::size_t n = rng() % 60; n > 0; --n)
        far += rng() % 4 == 0 ? "DW " : "SS 99999";
      g.insert(rng() % (g.size() + 1), far);
      f = g;
      names.push_back(std::to_string(names.size()) + ".DAT");
    }
    record_choice pages;
    ASSERT_TRUE(parse_page_list("2-3,5", pages.pages));
    const record_choice* choice = rng() % 3 == 0 ? &pages : nullptr;
    std::size_t chunk = std::vector<std::size_t>{0, 1, 64}[rng() % 3];
    std::size_t width = std::vector<std::size_t>{80, 60, 132, 40}[rng() % 4];
    bool all = rng() % 2 == 0, color = rng() % 3 == 0;
    std::string quick = recdump_output(files, names, report_mode::listing, scratch(), chunk, width,
                                       choice, all, color);
    std::string bytes = recdump_output(files, names, report_mode::listing, scratch(), chunk, width,
                                       choice, all, color, true);
    // A bytes line and its continuation lines, which start under its first
    // byte, 15 columns in.
    std::string without;
    bool in_bytes = false;
    static const std::regex more_bytes("^ {15}[0-9A-F|+].*");
    for (const std::string& line : lines_of(bytes)) {
      in_bytes =
          line.starts_with("        bytes:") || (in_bytes && std::regex_match(line, more_bytes));
      if (!in_bytes) without += line + "\n";
    }
    ASSERT_EQ(without, quick) << "seed " << seed << ", width " << width;
  }
}

// --bytes: under each record its bytes as read, the third too (which rec2job
// clears unread), the field's and the band's first eight; a line that is too
// long wraps. Records alike differ in none of their bytes.
TEST(Recdump, BytesUnderEachRecord) {
  std::string data = std::string("LFxLF SS 00010IS 00010abcdefghijLF", 34);
  auto records = scan({data});
  for (std::size_t width : {80, 40}) {
    std::string text;
    text_stream out = memory_stream(&text, scratch().output, OUTPUT_BUFFER_SIZE);
    const char* names[] = {"C.DAT"};
    listing ls;
    ls.out = &out;
    ls.names = names;
    ls.width = width;
    ls.bytes = true;
    listing_begin_file(ls, 0, static_cast<long long>(data.size()));
    for (const record_view& v : records[0])
      listing_record(ls, v);
    flush(out);
    std::vector<std::string> bytes;
    for (const std::string& line : lines_of(text)) {
      EXPECT_LE(line.size(), width) << line;
      if (line.find("bytes:") != std::string::npos || line.rfind("               ", 0) == 0)
        bytes.push_back(line);
    }
    if (width == 80) {
      EXPECT_EQ(bytes,
                (std::vector<std::string>{
                    "        bytes: 4C 46 78",
                    "        bytes: 4C 46 20",
                    "        bytes: 53 53 20 | 30 30 30 31 30",
                    "        bytes: 49 53 20 | 30 30 30 31 30 | 61 62 63 64 65 66 67 68 +2 more",
                    "        bytes: 4C 46",
                }));
    }
  }
}

// Names long enough to wrap notes, and one longer than a line.
const std::string LONG_NAME = "the print room/monthly reports/" + std::string(40, 'r') + ".DAT";
const std::string LONGER_NAME = "archive/" + std::string(100, 'a') + ".DAT";

// A run of streams with every kind of record line and note, the notes of the
// later files naming the earlier ones; with 1200 pages and a field of each
// odd kind.
std::vector<input_file> busy_run() {
  std::string busy = "IE " + WORKED_EXAMPLE + "SS 99999IS 00002ab" + "IS \x8B\x5C\x03\x93\x12" +
                     std::string("\0\0 ", 3) + "SS 1e3  SS \r\n123IS 05000" +
                     std::string(5000, 'x');
  for (int i = 0; i < 1200; ++i)
    busy += "FF ";
  return {{LONG_NAME, std::string("IS 00000")}, {LONGER_NAME, busy + "IS 00009abc"}, {"C", "S"}};
}

// The lines of `text` longer than `width` that are not a name on a line of
// its own.
std::vector<std::string> too_long(const std::string& text, std::size_t width) {
  std::vector<std::string> bad;
  for (const std::string& line : lines_of(text)) {
    std::string_view rest(line);
    while (rest.starts_with(' '))
      rest.remove_prefix(1);
    if (rest.ends_with(':')) rest.remove_suffix(1);
    if (line.size() > width && rest != LONG_NAME && rest != LONGER_NAME) bad.push_back(line);
  }
  return bad;
}

// Lines fit 80 columns, or the width given (a terminal's), for every offset
// width: pipes (offsets up to 10 digits), offsets of 9 and 13 digits, pages
// from 1000 on, escaped fields and codes, notes and counts naming long files.
// The only longer lines hold one name each.
TEST(Recdump, ListingLinesFitTheWidth) {
  std::vector<input_file> run = busy_run();
  for (std::size_t width : {80, 60, 132}) {
    std::string text = dump(run, report_mode::listing, width);
    EXPECT_EQ(too_long(text, width), std::vector<std::string>()) << text;
    text = dump(run, report_mode::listing, width, true);
    EXPECT_EQ(too_long(text, width), std::vector<std::string>()) << text;
    if (width < LONGER_NAME.size()) {
      EXPECT_NE(text.find("\n" + LONGER_NAME + ":\n"), std::string::npos) << text;
    }
    EXPECT_NE(text.find("page 1201"), std::string::npos);
    text = dump(run, report_mode::summary, width);
    EXPECT_EQ(too_long(text, width), std::vector<std::string>()) << text;
  }
  // The same records at the offsets of a pipe's input and of files of 9 and
  // 13 digits, at pages up to 99999.
  std::vector<std::string> data;
  std::vector<const char*> names;
  for (const input_file& f : run) {
    data.push_back(*f.data);
    names.push_back(f.name.c_str());
  }
  auto records = scan(data);
  for (long long size : {-1LL, 123456789LL, 1234567890123LL}) {
    std::string text;
    text_stream out = memory_stream(&text, scratch().output, OUTPUT_BUFFER_SIZE);
    listing ls;
    ls.out = &out;
    ls.names = names.data();
    auto base = static_cast<std::uint64_t>(size < 0 ? 9000000000LL : size - 20000);
    for (std::size_t file = 0; file < records.size(); ++file) {
      listing_begin_file(ls, static_cast<std::int32_t>(file), size);
      for (record_view v : records[file]) {
        v.offset += base;
        if (v.kind == command::ff) v.page = 99999 - (v.page % 9000);
        listing_record(ls, v);
      }
      listing_end_file(ls, tally());
    }
    flush(out);
    EXPECT_EQ(too_long(text, 80), std::vector<std::string>()) << text;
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
      // Fields that are not plain numbers: what rec2job reads, and where it stops.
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
  for (const char* plain : {"00010", "   10", "  -3 ", "+0010", "10   ", "-0003", "7\t   "}) {
    auto records = scan({std::string("SS ") + plain});
    EXPECT_EQ(records.back().back().notes, 0u) << plain;
  }
  // The stray byte's record, and a field made up of two files' bytes.
  EXPECT_EQ(scan({"LF ", "F"}).back().back().kind, command::ff);
  EXPECT_EQ(scan({"SS 00010", "SS 123"}).back().back().value, 12310);
}

// File names reach the terminal escaped as codes are: no byte of a name can
// split a line or start an escape sequence, wherever the name appears.
TEST(Recdump, NamesAreEscapedAsCodesAre) {
  std::vector<input_file> run = {
      {"A\nB.DAT", std::string("IS 00000")}, {"\x1B[31mred\x9B", std::nullopt}, {"C", "IE "}};
  for (report_mode mode : {report_mode::listing, report_mode::summary}) {
    std::string text = dump(run, mode);
    EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](char c) {
      return c == '\n' || (c >= 0x20 && c < 0x7F);
    })) << text;
    EXPECT_NE(text.find("A\\x0AB.DAT: 8 bytes"), std::string::npos) << text;
    EXPECT_NE(text.find("\n\\x1B[31mred\\x9B: passed over by rec2job: No such file"),
              std::string::npos)
        << text;
    if (mode == report_mode::listing) {
      EXPECT_TRUE(text.starts_with("A\\x0AB.DAT: 8 bytes\n")) << text;
      EXPECT_NE(text.find("saved by the band start at offset 0 of A\\x0AB.DAT\n"),
                std::string::npos)
          << text;
    }
  }
}

// A field that is not a plain number has its note in every mode, whether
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

// A small JSON reader: a line's object as key to value, strings decoded to
// UTF-8, other values as their text; bytes_of takes a string whose code
// points are bytes back to those bytes.
struct json_line {
  std::string_view s;
  std::size_t at = 0;
  bool ok = true;

  void expect(char c) {
    if (at < s.size() && s[at] == c)
      ++at;
    else
      ok = false;
  }
  std::string string() {
    std::string out;
    expect('"');
    while (ok && at < s.size() && s[at] != '"') {
      auto c = static_cast<unsigned char>(s[at++]);
      if (c == '\\') {
        char e = at < s.size() ? s[at++] : 0;
        unsigned cp = 0;
        if (e == 'u' && at + 4 <= s.size())
          cp = static_cast<unsigned>(std::stoul(std::string(s.substr(at, 4)), nullptr, 16)),
          at += 4;
        else if (e == '"' || e == '\\' || e == '/')
          cp = static_cast<unsigned char>(e);
        else
          ok = false;
        if (cp >= 0x800) ok = false;
        if (cp < 0x80) {
          out += static_cast<char>(cp);
        } else {
          out += static_cast<char>(0xC0 | cp >> 6);
          out += static_cast<char>(0x80 | (cp & 0x3F));
        }
      } else if (c < 0x20) {
        ok = false;
      } else {
        out += static_cast<char>(c);
      }
    }
    expect('"');
    return out;
  }
  std::string value() {
    if (at < s.size() && s[at] == '"') return string();
    std::size_t start = at;
    if (at < s.size() && s[at] == '[') {
      ++at;
      while (ok && at < s.size() && s[at] != ']') {
        string();
        if (at < s.size() && s[at] == ',') ++at;
      }
      expect(']');
    } else {
      if (at < s.size() && s[at] == '-') ++at;
      std::size_t digits = at;
      while (at < s.size() && s[at] >= '0' && s[at] <= '9')
        ++at;
      if (at == digits) ok = false;
    }
    return std::string(s.substr(start, at - start));
  }
  std::map<std::string, std::string> object() {
    std::map<std::string, std::string> m;
    expect('{');
    while (ok && at < s.size() && s[at] != '}') {
      std::string key = string();
      expect(':');
      if (!m.emplace(key, value()).second) ok = false;
      if (at < s.size() && s[at] == ',') ++at;
    }
    expect('}');
    if (at != s.size()) ok = false;
    return m;
  }
};

// Code points U+0000 to U+00FF in UTF-8 back to the bytes of those values;
// "?" for any other.
std::string bytes_of(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if ((c == 0xC2 || c == 0xC3) && i + 1 < text.size()) {
      out += static_cast<char>((c & 0x1F) << 6 | (static_cast<unsigned char>(text[++i]) & 0x3F));
    } else {
      return "?";
    }
  }
  return out;
}

std::string keys_of(const std::map<std::string, std::string>& m) {
  std::string k;
  for (const auto& [key, value] : m)
    k += key + " ";
  return k;
}

std::string sorted_keys(std::vector<std::string> keys) {
  std::sort(keys.begin(), keys.end());
  std::string k;
  for (const auto& key : keys)
    k += key + " ";
  return k;
}

// A name far longer than a line stands on lines of its own, whole, in the
// listing (escaped) and in JSON; a size the system gave wrongly is named
// beside the bytes that were read.
TEST(Recdump, VeryLongNamesAndWrongSizes) {
  std::string name = std::string(3000, '\x01') + "\xC3\xA9";
  std::string escaped;
  for (int i = 0; i < 3000; ++i)
    escaped += "\\x01";
  escaped += "\\xC3\\xA9";
  std::vector<input_file> run = {{name, std::string("IS 00000")}, {"B", std::string("IE ")}};
  std::string text = dump(run, report_mode::listing);
  EXPECT_TRUE(text.starts_with(escaped + "\n  : 8 bytes\n")) << text.substr(0, 200);
  EXPECT_NE(text.find("offset 0 of\n" + escaped + "\n"), std::string::npos);
  for (const std::string& line : lines_of(dump(run, report_mode::json))) {
    json_line j{line};
    auto m = j.object();
    ASSERT_TRUE(j.ok) << line.substr(0, 200);
    if (m["file"] != "B") {
      EXPECT_EQ(m["file"], name);
    }
  }

  std::string out;
  text_stream s = memory_stream(&out, scratch().output, OUTPUT_BUFFER_SIZE);
  const char* names[] = {"/sys/x"};
  listing ls;
  ls.out = &s;
  ls.names = names;
  listing_begin_file(ls, 0, 4096);
  tally t;
  t.bytes = 52;
  listing_end_file(ls, t);
  flush(s);
  EXPECT_EQ(out,
            "/sys/x: 4096 bytes\n"
            "/sys/x: 52 bytes (its size said 4096), 0 records, 0 pages, no bands; notes: none\n\n");
}

TEST(Recdump, JsonLinesKeepEveryByte) {
  // A name that is not UTF-8 comes with its bytes in hexadecimal; one that
  // is stands as it is.
  std::string odd_name = "A\x01\x7F\x80\xFF\"\\.DAT";
  std::string odd_text = "A\x01\x7F\xEF\xBF\xBD\xEF\xBF\xBD\"\\.DAT";
  std::string odd_hex = "41017f80ff225c2e444154";
  std::string utf8_name = "\xC3\xA9\xE2\x82\xAC.rec";  // U+00E9 U+20AC
  std::string field(5, '\0');
  std::string all_bytes;
  for (int b = 0; b < 256; b += 5) {
    for (int i = 0; i < 5; ++i)
      field[static_cast<std::size_t>(i)] = static_cast<char>((b + i) & 0xFF);
    all_bytes += "SS " + field;
  }
  std::string text = dump({{odd_name, WORKED_EXAMPLE + all_bytes + std::string("\xE9\x00 ", 3)},
                           {"B.DAT", std::nullopt},
                           {utf8_name, std::string("LF ")},
                           {"\xFF", std::nullopt}},
                          report_mode::json);
  auto lines = lines_of(text);
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[lines.size() - 3], "{\"file\":\"" + utf8_name +
                                         "\",\"offset\":0,\"code\":\"LF\",\"x\":0,\"y\":-240,"
                                         "\"page\":1}");
  EXPECT_EQ(lines.back(),
            "{\"file\":\"\xEF\xBF\xBD\",\"file_bytes\":\"ff\",\"skipped\":"
            "\"No such file or directory\"}");
  lines.resize(lines.size() - 3);
  std::size_t fields_seen = 0;
  for (const std::string& line : lines) {
    json_line j{line};
    auto m = j.object();
    ASSERT_TRUE(j.ok) << line;
    if (m.count("skipped")) {
      EXPECT_EQ(keys_of(m), "file skipped ");
      EXPECT_EQ(m["file"], "B.DAT");
      EXPECT_EQ(m["skipped"], "No such file or directory");
      continue;
    }
    EXPECT_EQ(m["file"], odd_text);
    EXPECT_EQ(m["file_bytes"], odd_hex);
    if (m.count("end")) {
      EXPECT_EQ(keys_of(m), "band_bytes bands end file file_bytes pages records ");
      EXPECT_EQ(m["records"], std::to_string(lines.size() - 2));
      EXPECT_EQ(m["pages"], "2");
      EXPECT_EQ(m["bands"], "2");
      EXPECT_EQ(m["band_bytes"], "5");
      continue;
    }
    const std::string code = bytes_of(m["code"]);
    std::vector<std::string> want = {"file", "file_bytes", "offset", "code", "x", "y", "page"};
    if (code == "SS" || code == "IS") want.insert(want.end(), {"field", "value"});
    if (code == "IS") want.insert(want.end(), {"asked", "got", "image_x", "image_y"});
    if (m.count("notes")) want.emplace_back("notes");
    EXPECT_EQ(keys_of(m), sorted_keys(want)) << line;
    // The fields of all_bytes, from offset 52 on, come back byte for byte.
    if (code == "SS" && std::stoul(m["offset"]) >= WORKED_EXAMPLE.size()) {
      const std::string f = bytes_of(m["field"]);
      ASSERT_EQ(f.size(), 5u) << line;
      for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(static_cast<unsigned char>(f[i]), (fields_seen * 5 + i) & 0xFF) << line;
      ++fields_seen;
    }
  }
  EXPECT_EQ(fields_seen, 52u);
  EXPECT_EQ(lines[1],
            "{\"file\":\"A\\u0001\\u007f\xEF\xBF\xBD\xEF\xBF\xBD\\\"\\\\.DAT\",\"file_bytes\":\"" +
                odd_hex +
                "\",\"offset\":8,\"code\":\"IS\","
                "\"x\":300,\"y\":-240,\"page\":1,\"field\":\"00003\",\"value\":3,\"asked\":3,"
                "\"got\":3,\"image_x\":300,\"image_y\":0}");
  const std::string& last = lines[lines.size() - 3];
  EXPECT_NE(last.find(",\"code\":\"\xC3\xA9\\u0000\",\"x\":"), std::string::npos) << last;
  EXPECT_TRUE(last.ends_with(",\"page\":2,\"notes\":[\"unknown\",\"zero-byte\"]}")) << last;
  // A run after it names its own files, though they stand where its files did.
  EXPECT_EQ(
      dump({{"C.DAT", std::string("DW ")}}, report_mode::json),
      "{\"file\":\"C.DAT\",\"offset\":0,\"code\":\"DW\",\"x\":0,\"y\":0,\"page\":1}\n"
      "{\"file\":\"C.DAT\",\"end\":3,\"records\":1,\"pages\":1,\"bands\":0,\"band_bytes\":0}\n");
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
