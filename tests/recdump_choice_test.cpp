// recdump's choices: windows, pages, codes and --notes show what the whole
// run shows of the records they choose.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "choice.h"
#include "listing.h"
#include "report.h"
#include "scanner.h"
#include "support/recdump_run.h"
#include "support/stream_gen.h"

namespace {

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
    std::vector<std::string> streams, names;
    for (auto& f : files) {
      std::string g = generate_stream(rng);
      for (std::size_t n = rng() % 2 == 0 ? rng() % 300 : 0; n > 0; --n)
        g.insert(rng() % (g.size() + 1),
                 std::vector<const char*>{"LF ", "SS 00012", "FF ", "SS 1e3  ", "IE "}[rng() % 5]);
      f = g;
      streams.push_back(g);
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
    auto records = scan(streams, chunk);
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

}  // namespace
