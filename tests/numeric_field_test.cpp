// Numeric fields: the text conversion, and what short reads leave behind.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "convert.h"

namespace {

std::int32_t value_of(const std::string& five) {
  unsigned char text[6] = {};
  std::memcpy(text, five.data(), five.size());
  return field_value(text);
}

TEST(FieldValue, ConvertsLikeTheFieldRules) {
  struct {
    std::string text;
    std::int32_t value;
  } cases[] = {
      {"00010", 10},
      {"  -3 ", -3},
      {"12AB ", 12},
      {"     ", 0},
      {"\r 12 ", 0},
      {"\t\t 7\t", 7},
      {"+1234", 1234},
      {"-9999", -9999},
      {"99999", 99999},
      {"ABCDE", 0},
      {"- 5  ", 0},
      {"+-5  ", 0},
      {"--5  ", 0},
      {"  +  ", 0},
      {std::string("1\0"
                   "23 ",
                   5),
       1},
      {"\n1234", 0},
      {"\v1234", 0},
      {"\f1234", 0},
      {"00000", 0},
      {"-0000", 0},
      {"1 2 3", 1},
      {"\t-12x", -12},
      {"0x1F ", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(value_of(c.text), c.value) << '"' << c.text << '"';
}

struct reader {
  std::string data;
  input_stream in;
  explicit reader(std::string d) : data(std::move(d)) {
    in = memory_input(reinterpret_cast<const unsigned char*>(data.data()), data.size(), nullptr, 0);
  }
};

TEST(ReadNumericField, ShortFieldKeepsEarlierBytes) {
  // '00010' then a field cut to '123': bytes 3 and 4 still hold "10".
  record_buffer record;
  reader first("00010");
  EXPECT_EQ(read_numeric_field(first.in, record), 10);
  reader second("123");
  EXPECT_EQ(read_numeric_field(second.in, record), 12310);
  EXPECT_EQ(record.bytes[5], 0);
}

TEST(ReadNumericField, NothingLeftConvertsWhatTheBufferHolds) {
  record_buffer record;
  std::memcpy(record.bytes,
              "SS\0"
              "99",
              5);  // after an "SS" record, byte 2 cleared
  reader empty("");
  EXPECT_EQ(read_numeric_field(empty.in, record), 0);  // the text is "SS"
  std::memcpy(record.bytes,
              " 4\0"
              "99",
              5);
  reader none("");
  EXPECT_EQ(read_numeric_field(none.in, record), 4);
}

TEST(ReadNumericField, TakesExactlyFiveBytes) {
  record_buffer record;
  reader r("1234567");
  EXPECT_EQ(read_numeric_field(r.in, record), 12345);
  EXPECT_EQ(r.in.end - r.in.pos, 2);
}

}  // namespace
