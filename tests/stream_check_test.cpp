// The rule of what looks like a command record stream.
#include "stream_check.h"

#include <gtest/gtest.h>

#include <string>

namespace {

stream_look look(const std::string& bytes) {
  return look_at_stream(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

TEST(StreamCheck, FirstRecordsInStep) {
  struct example {
    const char* what;
    std::string bytes;
    stream_verdict verdict;
    std::uint64_t offset;
  };
  const std::string band(8, '\xff');
  const example examples[] = {
      {"records of every code", "LF FF DW IE SS 00120IS 00008" + band + "LF ",
       stream_verdict::stream, 0},
      {"blank and signed fields", "SS   -3 SS +12  SS \t  7 LF ", stream_verdict::stream, 0},
      {"one record", "LF ", stream_verdict::stream, 0},
      {"a record cut short after its code", "LF", stream_verdict::stream, 0},
      {"a field cut short", "LF SS 001", stream_verdict::stream, 0},
      {"a band running past the bytes", "IS 04000" + band, stream_verdict::stream, 0},
      {"nothing", "", stream_verdict::empty, 0},
      {"less than a code", "L", stream_verdict::empty, 0},
      {"a text", "Hello, world\n", stream_verdict::unknown_code, 0},
      {"a text that starts with a band start", "ISSUES: none open\n", stream_verdict::odd_field, 0},
      {"a text that starts with a line feed", "LF is a text\n", stream_verdict::unknown_code, 3},
      {"lower-case codes", "lf ", stream_verdict::unknown_code, 0},
      {"a field that reads as another number", "LF SS 1e3  LF ", stream_verdict::odd_field, 3},
      {"a negative band length", "IS   -1 ", stream_verdict::odd_field, 0},
      {"an unknown code after a band", "IS 00002ab?? ", stream_verdict::unknown_code, 10},
      {"zero bytes", std::string(64, '\0'), stream_verdict::unknown_code, 0},
  };
  for (const example& e : examples) {
    stream_look got = look(e.bytes);
    EXPECT_EQ(got.verdict, e.verdict) << e.what;
    if (e.verdict != stream_verdict::stream) {
      EXPECT_EQ(got.offset, e.offset) << e.what;
    }
  }
}

// Only the first records are judged: what follows them may be anything.
TEST(StreamCheck, LooksNoFurtherThanItsRecords) {
  std::string bytes;
  for (int i = 0; i < STREAM_LOOK_RECORDS; ++i)
    bytes += "LF ";
  EXPECT_EQ(look(bytes + "junk").verdict, stream_verdict::stream);
  bytes.resize(bytes.size() - 3);
  EXPECT_EQ(look(bytes + "junk").verdict, stream_verdict::unknown_code);
}

TEST(StreamCheck, SaysWhy) {
  char text[80];
  stream_look_text({stream_verdict::unknown_code, 12}, text, sizeof text);
  EXPECT_STREQ(text, "an unknown code at offset 12");
  stream_look_text({stream_verdict::odd_field, 3}, text, sizeof text);
  EXPECT_STREQ(text, "a field that is not a number at offset 3");
  stream_look_text({stream_verdict::empty, 0}, text, sizeof text);
  EXPECT_STREQ(text, "no record");
}

}  // namespace
