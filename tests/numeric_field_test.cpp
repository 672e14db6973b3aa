// Numeric fields: the text conversion, and what short reads leave behind.

#include <gtest/gtest.h>

#include <cstring>
#include <span>
#include <string>

#include "numeric_field.h"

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

// The field rules written out plainly, byte by byte.
std::int32_t plain_value(const unsigned char* t) {
  std::size_t i = 0;
  while (i < 5 && (t[i] == ' ' || t[i] == '\t'))
    ++i;
  bool negative = false;
  if (i < 5 && (t[i] == '-' || t[i] == '+')) negative = t[i++] == '-';
  std::int32_t n = 0;
  while (i < 5 && t[i] >= '0' && t[i] <= '9')
    n = n * 10 + (t[i++] - '0');
  return negative ? -n : n;
}

TEST(FieldValue, EveryFieldOfDigitsSpacesTabsAndSigns) {
  // 14^5 fields: all 100,000 digit fields among them.
  constexpr char alphabet[] = "0123456789 \t+-";
  constexpr std::size_t size = sizeof alphabet - 1;
  unsigned char text[6] = {};
  std::size_t mismatches = 0;
  for (std::size_t k = 0; k < size * size * size * size * size; ++k) {
    std::size_t rest = k;
    for (unsigned char& c : std::span(text, 5)) {
      c = static_cast<unsigned char>(alphabet[rest % size]);
      rest /= size;
    }
    if (field_value(text) != plain_value(text) && ++mismatches <= 5)
      ADD_FAILURE() << "field \"" << std::string(text, text + 5) << "\": " << field_value(text)
                    << ", expected " << plain_value(text);
  }
  EXPECT_EQ(mismatches, 0u);
}

TEST(FieldValue, EveryByteValueInEveryPosition) {
  for (std::size_t at = 0; at < 5; ++at) {
    for (int b = 0; b < 256; ++b) {
      unsigned char text[6] = {'1', '2', '3', '4', '5', 0};
      text[at] = static_cast<unsigned char>(b);
      EXPECT_EQ(field_value(text), plain_value(text)) << "byte " << b << " at " << at;
    }
  }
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
