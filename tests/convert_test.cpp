// Conversion of whole streams through the program's conversion path.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/harness.h"

using namespace std::string_literals;

namespace {

const std::string HEADER = "sttpage p a4 unitdef i trnsl 0 81840 setcp 0 0\r\n";
const std::string JOB = "sttjob c " + HEADER;
const std::string PAGE = "endpage 1\r\n" + HEADER;
const std::string END = "endpage 1 endjob\r\n";

std::string log_of(const std::string& name, const std::string& pages) {
  return "Convert Start : " + name + "\r\n" + pages + "\r\nConvert End   : " + name + "\r\n";
}

std::string image(const std::string& x, const std::string& y, std::size_t n,
                  const std::string& hex) {
  return "image " + x + " " + y + " 30 30 " + std::to_string(n) + " -8 <" + hex + ">\r\n";
}

const std::string A_DAT = "SS 00010IS 00003\x00\xFF\x81LF IE FF DW XY IS 00002\x12\xABSS   -3 "s;

TEST(Convert, WorkedExample) {
  program_run r = program_convert({A_DAT}, {"A.DAT"});
  EXPECT_EQ(r.out, JOB + image("300", "0", 3, "00FF81") + PAGE + image("0", "0", 2, "12AB") + END);
  EXPECT_EQ(r.log, "Convert Start : A.DAT\r\n[1] [2]\r\nConvert End   : A.DAT\r\n");
}

TEST(Convert, OneFileForBothStreamsInterleavesByCall) {
  program_run r = program_convert({A_DAT}, {"A.DAT"});
  EXPECT_EQ(r.combined, JOB + "Convert Start : A.DAT\r\n[1" + image("300", "0", 3, "00FF81") +
                            PAGE + "] [2" + image("0", "0", 2, "12AB") + END +
                            "]\r\nConvert End   : A.DAT\r\n");
}

// One stream each; the job text between the header and the end line, and the
// page markers of the log.
TEST(Convert, RecordTable) {
  struct {
    const char* what;
    std::string stream;
    std::string body;
    std::string pages;
  } cases[] = {
      {"empty file", "", "", "[1]"},
      {"form feed last", "FF ", PAGE, "[1] [2]"},
      {"third byte never matters",
       "LF\nIS\x01"
       "00000"s,
       image("0", "-240", 0, ""), "[1]"},
      {"two line feeds", "LF LF IS 00000", image("0", "-480", 0, ""), "[1]"},
      {"lower case and unknown codes take no operands", "ff XY 000010ss IS 00000",
       image("0", "0", 0, ""), "[1]"},
      {"zero bytes match nothing", "\0FF\0\0\0FF "s, PAGE, "[1] [2]"},
      {"DW takes nothing more", "DW FF ", PAGE, "[1] [2]"},
      {"skip right", "SS 00010IS 00000", image("300", "0", 0, ""), "[1]"},
      {"skip left", "SS   -3 IS 00000", image("-90", "0", 0, ""), "[1]"},
      {"skip by letters", "SS ABCDEIS 00000", image("0", "0", 0, ""), "[1]"},
      {"line feed returns to x = 0", "SS 00010LF IS 00000", image("0", "-240", 0, ""), "[1]"},
      {"band without band end moves down", "IS 00001\x0AIS 00000",
       image("0", "0", 1, "0A") + image("0", "-240", 0, ""), "[1]"},
      {"band end returns, twice as once", "SS 00001IS 00000LF IE IE IS 00000",
       image("30", "0", 0, "") + image("30", "0", 0, ""), "[1]"},
      {"form feed resets the pen", "SS 00005LF FF IS 00000", PAGE + image("0", "0", 0, ""),
       "[1] [2]"},
      {"band cut short shows the bytes there", "IS 00005\x01\x02"s, image("0", "0", 2, "0102"),
       "[1]"},
      {"length field cut short", "IS 12", image("0", "0", 0, ""), "[1]"},
      {"stray last byte pairs with byte 1", "LF F", PAGE, "[1] [2]"},
      {"stray last byte after a zero byte 1", "\0\0\0F"s, "", "[1]"},
      {"count is the low 16 bits", "IS 65539abcFF ", image("0", "0", 3, "616263") + PAGE,
       "[1] [2]"},
  };
  for (const auto& c : cases) {
    for (std::size_t chunk : {0, 1, 2, 7}) {
      program_run r = program_convert({c.stream}, {"A.DAT"}, chunk);
      EXPECT_EQ(r.out, JOB + c.body + END) << c.what << ", chunk " << chunk;
      EXPECT_EQ(r.log, log_of("A.DAT", c.pages)) << c.what << ", chunk " << chunk;
    }
  }
}

TEST(Convert, FourHundredLineFeedsStayOnOnePage) {
  std::string s;
  for (int i = 0; i < 400; ++i)
    s += "LF ";
  program_run r = program_convert({s + "IS 00000"}, {"A.DAT"});
  EXPECT_EQ(r.out, JOB + image("0", "-96000", 0, "") + END);
}

TEST(Convert, TwoFilesTwoJobsPagesFromOne) {
  program_run r = program_convert({"FF FF ", "FF "}, {"A.DAT", "B.DAT"});
  EXPECT_EQ(r.out, JOB + PAGE + PAGE + END + JOB + PAGE + END);
  EXPECT_EQ(r.log, log_of("A.DAT", "[1] [2] [3]") + log_of("B.DAT", "[1] [2]"));
}

TEST(Convert, CarriedOverBetweenFiles) {
  // The saved pen: band end before any band start of B restores A's last band.
  program_run r = program_convert({"SS 00002LF IS 00000", "IE IS 00000"}, {"A", "B"});
  EXPECT_EQ(r.out, JOB + image("0", "-240", 0, "") + END + JOB + image("0", "-240", 0, "") + END);
  // The record buffer: B's stray byte pairs with byte 1 of A's last record.
  r = program_convert({"FF ", "F"}, {"A", "B"});
  EXPECT_EQ(r.out, JOB + PAGE + END + JOB + PAGE + END);
}

TEST(Convert, BandEndBeforeAnyBandStartRestoresOrigin) {
  program_run r = program_convert({"SS 00003IE IS 00000"}, {"A"});
  EXPECT_EQ(r.out, JOB + image("0", "0", 0, "") + END);
}

TEST(Convert, ShortFieldsReadEarlierBytes) {
  struct {
    const char* what;
    std::string stream;
    double x;
  } cases[] = {
      {"'00010' then '123'", "SS 00010SS 123", 300 + 369300},
      {"SS last in the file", "SS 00010SS ", 300},
      {"a band shorter than five bytes", "IS 00004xy56SS 123", 12364 * 30},
      {"a long band",
       "IS 04097" +
           std::string("\0\0\0"
                       "78",
                       5) +
           std::string(4092, 'z') + "SS 123",
       12378 * 30},
  };
  for (const auto& c : cases) {
    for (std::size_t chunk : {0, 3})
      EXPECT_EQ(program_convert({c.stream}, {"A"}, chunk).pen.x, c.x)
          << c.what << ", chunk " << chunk;
  }
}

TEST(Convert, LongBandsAreWrittenWholeAndKeepTheStreamInStep) {
  for (const std::string field : {"04097", "65535", "-0001", "-9999", "30000"}) {
    std::size_t count = static_cast<std::uint16_t>(std::stoi(field));
    std::string band;
    for (std::size_t i = 0; i < count; ++i)
      band += static_cast<char>(i * 7 + 1);
    std::string hex;
    for (unsigned char b : band)
      hex += "0123456789ABCDEF"[b >> 4], hex += "0123456789ABCDEF"[b & 15];
    for (std::size_t chunk : {0, 1000}) {
      program_run r = program_convert({"IS " + field + band + "FF IS 00000"}, {"A"}, chunk);
      EXPECT_EQ(r.out, JOB + image("0", "0", count, hex) + PAGE + image("0", "0", 0, "") + END)
          << field;
    }
  }
}

TEST(Convert, LineFeedsInTheNameEndInCrLf) {
  program_run r = program_convert({""}, {"a\nb"});
  EXPECT_EQ(r.log, "Convert Start : a\r\nb\r\n[1]\r\nConvert End   : a\r\nb\r\n");
}

}  // namespace
