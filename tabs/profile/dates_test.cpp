#include "tabs/profile/dates.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "shell/editor.h"
#include "shell/shell.h"
#include "tests/support/profile_fixtures.h"

namespace {
std::string edText() { return std::string(ED, lE); }
}  // namespace

TEST(DateText, DecodesPartsAndZeroesThoseOutOfRange) {
  struct Case { int d, m, y; const char* text; };
  const Case cases[] = {
      {7, 3, 5, "07 MAR 0005"},   {31, 12, 9999, "31 DEC 9999"}, {0, 0, 0, "00 MMM 0000"},
      {7, 13, 5, "07 MMM 0005"},  {32, 1, 2021, "00 JAN 2021"},  {-1, -1, -1, "00 MMM 0000"},
      {1, 1, 10000, "01 JAN 0000"}, {255, 255, 65535, "00 MMM 0000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    lE = 0;
    unpackDate(c.d, c.m, c.y);
    EXPECT_EQ(lE, 11);
    EXPECT_EQ(edText(), c.text);
    EXPECT_EQ(ED[11], 0);
  }
}

TEST(DateText, EncodesTheTextAsTyped) {
  struct Case { const char* text; int d, m, y; unsigned value; };
  const Case cases[] = {
      {"12 JAN 2021", 12, 1, 2021, 0x07E5010C},
      {"31 FEB 2021", 31, 2, 2021, 0x07E5021F},  // no calendar check
      {"00 JAN 2021", 0, 1, 2021, 0x07E50100},
      {"12 XYZ 2021", 12, 0, 2021, 0x07E5000C},  // no month matches: month 0
      {"12 jan 2021", 12, 0, 2021, 0x07E5000C},  // the comparison is exact
      {" 5 MAR 2020", 5, 3, 2020, 0x07E40305},   // leading blank skipped
      {"-5 MAR 2020", 0, 3, 2020, 0x07E40300},   // below 0 gives 0
      {"45 MAR 2020", 0, 3, 2020, 0x07E40300},   // above 31 gives 0
      {"12 MAR -999", 12, 3, 0, 0x0000030C},
      {"12 MAR 20A0", 12, 3, 20, 0x0014030C},    // digits up to the first non-digit
      {"12 MAR +201", 12, 3, 201, 0x00C9030C},
      {"AB MMM     ", 0, 0, 0, 0},
      {"07 DEC 9999", 7, 12, 9999, 0x270F0C07},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    rD = rM = rY = 77;
    std::string t = c.text;
    t.copy(ED, 11);
    ED[11] = 0;
    lE = 11;
    EXPECT_EQ(packDate(), c.value);
    EXPECT_EQ(rD, c.d);
    EXPECT_EQ(rM, c.m);
    EXPECT_EQ(rY, c.y);
  }
}

TEST(DateText, AShortenedTextEndsAtItsLength) {
  std::string t = "12 JAN 2021";
  t.copy(ED, 11);
  lE = 5;  // "12 JA": the month and year are gone, though the old bytes are still in ED
  EXPECT_EQ(packDate(), 12u);
  lE = 9;  // "12 JAN 20"
  EXPECT_EQ(packDate(), (20u << 16) | (1u << 8) | 12u);
  EXPECT_EQ(packText("03 APR 1999", 11), (1999u << 16) | (4u << 8) | 3u);
  EXPECT_EQ(packText("", 11), 0u);
}

TEST(DateText, EveryValidDateSurvivesTheRoundTrip) {
  for (int y : {0, 999, 1900, 2000, 2024, 9999})
    for (int m = 0; m <= 12; ++m)
      for (int d : {0, 1, 9, 10, 28, 31}) {
        unpackDate(d, m, y);
        ASSERT_EQ(packDate(), static_cast<unsigned>(y << 16 | m << 8 | d)) << edText();
      }
}

TEST(ElapsedTime, CountsDaysAsTheCalendarDoes) {
  using namespace std::chrono;
  const year_month_day today{year{2024}, month{6}, day{15}};
  setTodayTo(2024, 6, 15);
  struct Case { int y, m, d; };
  const Case cases[] = {{2024, 6, 15}, {2024, 6, 14}, {2024, 6, 16}, {2024, 3, 17}, {2024, 3, 16},
                        {2022, 5, 15}, {1999, 12, 31}, {2100, 2, 28}, {999, 1, 1},  {2024, 2, 29},
                        {2023, 7, 1},  {2030, 1, 31}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.y << "-" << c.m << "-" << c.d);
    rY = c.y;
    rM = c.m;
    rD = c.d;
    ASSERT_EQ(getET(), 0);
    const year_month_day date{year{c.y}, month{static_cast<unsigned>(c.m)}, day{static_cast<unsigned>(c.d)}};
    EXPECT_EQ(ET, (sys_days{today} - sys_days{date}).count());
  }
}

TEST(ElapsedTime, LeapYearsAcrossTheEndOfFebruary) {
  struct Case { int y, days; };
  for (Case c : {Case{2024, 2}, Case{2023, 1}, Case{2000, 2}, Case{1900, 1}}) {
    SCOPED_TRACE(c.y);
    setTodayTo(c.y, 3, 1);
    rY = c.y;
    rM = 2;
    rD = 28;
    ASSERT_EQ(getET(), 0);
    EXPECT_EQ(ET, c.days);
  }
}

TEST(ElapsedTime, TextsAndInvalidDates) {
  setTodayTo(2024, 6, 15);
  struct Case { int y, m, d; int result; const char* text; bool future; };
  const Case cases[] = {
      {2024, 6, 15, 10, "    0 days", false},
      {2024, 6, 14, 10, "    1 days", false},
      {2024, 6, 16, 10, "    1 days", true},
      {2024, 3, 18, 10, "   89 days", false},     // 89 days ago
      {2024, 3, 17, 11, ">  2 months", false},    // 90 days: 2.96 months
      {2022, 5, 15, 10, ">  2 years", false},     // 762 days
      {2026, 6, 15, 11, "> 23 months", true},     // 730 days
      {2026, 7, 20, 10, ">  2 years", true},      // 765 days
      {2023, 6, 15, 11, "> 12 months", false},    // 366 days: 12.02 months
      {9999, 12, 31, 10, "    0 days", false},    // beyond the 999999-day cap
      {998, 1, 1, -1, "", false},                 // years below 999 are invalid
      {999, 1, 1, 12, "> 1025 years", false},
      {2024, 0, 1, -1, "", false},
      {2024, 13, 1, -1, "", false},
      {2024, 1, 0, -1, "", false},
      {2024, 1, 32, -1, "", false},
      {10000, 1, 1, -1, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.y << "-" << c.m << "-" << c.d);
    rY = c.y;
    rM = c.m;
    rD = c.d;
    ET = 1234;
    char out[16];
    bool future = true;
    int n = etText(out, &future);
    EXPECT_EQ(n, c.result);
    if (n < 0) {
      EXPECT_EQ(ET, 1234);  // unchanged
      continue;
    }
    EXPECT_EQ(std::string(out, n), c.text);
    EXPECT_EQ(future, c.future);
  }
}

TEST(ElapsedTime, SevenHundredSixtyOneDaysIsTwoYears) {
  setTodayTo(2024, 6, 15);
  rY = 2022;  // 15 MAY 2022 + 1 day = 761 days before today
  rM = 5;
  rD = 16;
  char out[16];
  bool future;
  ASSERT_EQ(etText(out, &future), 10);
  EXPECT_EQ(ET, 761);
  EXPECT_EQ(std::string(out, 10), ">  2 years");
}
