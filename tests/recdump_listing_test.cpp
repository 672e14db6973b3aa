// recdump's listing: its lines, runs alike, colour, --bytes, the quick line
// against the general way, widths and names.

#include <gtest/gtest.h>

#include <algorithm>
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
#include "support/json_reader.h"
#include "support/recdump_run.h"
#include "support/stream_gen.h"

namespace {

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
    std::string uncoloured =
        recdump_output(data, names, report_mode::listing, scratch(), 0, width, nullptr, true);
    std::string coloured =
        recdump_output(data, names, report_mode::listing, scratch(), 0, width, nullptr, true, true);
    EXPECT_EQ(std::regex_replace(coloured, std::regex("\x1b\\[[0-9;]*m"), ""), uncoloured);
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
// by cell, as every record is with the quick line switched off and under
// --bytes: the listings are the same (without their bytes lines), for every
// width, with runs alike or --all, in colour or not, whole or in a window of
// pages.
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
    std::string general = recdump_output(files, names, report_mode::listing, scratch(), chunk,
                                         width, choice, all, color, false, true);
    ASSERT_EQ(general, quick) << "seed " << seed << ", width " << width;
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

}  // namespace
