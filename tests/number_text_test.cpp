// Numbers in the job text: exactly what "%.0f" gives for whole numbers.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "number_text.h"

namespace {

std::string text_of(double v) {
  char buf[NUMBER_TEXT_MAX];
  return {buf, put_number(buf, v)};
}

std::string printf_of(double v) {
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.0f", v);
  return buf;
}

TEST(PutNumber, Table) {
  struct {
    double v;
    const char* text;
  } cases[] = {
      {0.0, "0"},
      {-0.0, "0"},
      {1, "1"},
      {-90, "-90"},
      {81840, "81840"},
      {-96000, "-96000"},
      {9007199254740991.0, "9007199254740991"},
      {9007199254740992.0, "9007199254740992"},
      {-9007199254740994.0, "-9007199254740994"},
      {1e22, "10000000000000000000000"},
      {18446744073709551616.0, "18446744073709551616"},
      // Fractions never come out of the pen arithmetic; they round half away.
      {0.5, "1"},
      {-0.5, "-1"},
      {2.5, "3"},
      {-0.4, "0"},
      {1.4999, "1"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(text_of(c.v), c.text) << c.v;
}

TEST(PutNumber, MatchesPrintfForWholeNumbers) {
  std::mt19937_64 rng(7);
  for (int i = 0; i < 20000; ++i) {
    // Whole numbers of every magnitude, up to DBL_MAX.
    int exponent = static_cast<int>(rng() % 1024);
    double v = std::ldexp(static_cast<double>(rng() >> 11), exponent - 53);
    v = std::trunc(v);
    if (rng() & 1) v = -v;
    ASSERT_EQ(text_of(v), v == 0 ? "0" : printf_of(v)) << v;
  }
  EXPECT_EQ(text_of(DBL_MAX), printf_of(DBL_MAX));
  EXPECT_EQ(text_of(-DBL_MAX), printf_of(-DBL_MAX));
}

TEST(PutInteger, Extremes) {
  char buf[16];
  EXPECT_EQ(std::string(buf, put_integer(buf, 1)), "1");
  EXPECT_EQ(std::string(buf, put_integer(buf, INT32_MAX)), "2147483647");
  EXPECT_EQ(std::string(buf, put_integer(buf, INT32_MIN)), "-2147483648");
}

}  // namespace
