#include "tabs/profile/profiledates.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "shell/fields.h"
#include "shell/shell.h"

TEST(ElapsedTime, CountsDaysAsTheCalendarDoes) {
  using namespace std::chrono;
  const year_month_day today{year{2024}, month{6}, day{15}};
  const Date now = {.day = 15, .month = 6, .year = 2024};
  struct Case {
    int y, m, d;
  };
  const Case cases[] = {{2024, 6, 15},  {2024, 6, 14}, {2024, 6, 16}, {2024, 3, 17}, {2024, 3, 16}, {2022, 5, 15},
                        {1999, 12, 31}, {2100, 2, 28}, {999, 1, 1},   {2024, 2, 29}, {2023, 7, 1},  {2030, 1, 31},
                        {1000, 3, 1},   {1600, 2, 29}, {1624, 6, 16}, {1624, 6, 15}, {1623, 7, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.y << "-" << c.m << "-" << c.d);
    int days = 0;
    ASSERT_TRUE(computeElapsed({.day = c.d, .month = c.m, .year = c.y}, now, days));
    const year_month_day date{year{c.y}, month{static_cast<unsigned>(c.m)}, day{static_cast<unsigned>(c.d)}};
    EXPECT_EQ(days, (sys_days{today} - sys_days{date}).count());
  }
}

TEST(ElapsedTime, LeapYearsAcrossTheEndOfFebruary) {
  struct Case {
    int y, days;
  };
  for (Case c : {Case{2024, 2}, Case{2023, 1}, Case{2000, 2}, Case{1900, 1}}) {
    SCOPED_TRACE(c.y);
    const Date now = {.day = 1, .month = 3, .year = c.y};
    int days = 0;
    ASSERT_TRUE(computeElapsed({.day = 28, .month = 2, .year = c.y}, now, days));
    EXPECT_EQ(days, c.days);
  }
}

// A today that is no date is never reached month by month or year by year: the count
// runs into its limits and shows 0 days, from a date before today and after it.
TEST(ElapsedTime, TodayThatIsNoDateEndsAtTheLimits) {
  struct Case {
    int ty, tm, td, y, m, d;
  };
  const Case cases[] = {{2024, 13, 1, 2000, 6, 15},
                        {2024, 0, 15, 2000, 6, 15},
                        {12000, 6, 15, 2000, 6, 15},
                        {2024, 13, 1, 9000, 6, 15},
                        {2024, 14, 1, 1000, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "today " << c.ty << "-" << c.tm << "-" << c.td);
    const Date now = {.day = c.td, .month = c.tm, .year = c.ty};
    int days = 1234;
    ASSERT_TRUE(computeElapsed({.day = c.d, .month = c.m, .year = c.y}, now, days));
    EXPECT_EQ(days, 0);
  }
}

TEST(ElapsedTime, TextsAndInvalidDates) {
  const Date now = {.day = 15, .month = 6, .year = 2024};
  struct Case {
    int y, m, d;
    int result;
    const char* text;
    bool future;
  };
  const Case cases[] = {
      {2024, 6, 15, 10, "    0 days", false},
      {2024, 6, 14, 10, "    1 days", false},
      {2024, 6, 16, 10, "    1 days", true},
      {2024, 3, 18, 10, "   89 days", false},   // 89 days ago
      {2024, 3, 17, 11, ">  2 months", false},  // 90 days: 2.96 months
      {2022, 5, 15, 10, ">  2 years", false},   // 762 days
      {2026, 6, 15, 11, "> 23 months", true},   // 730 days
      {2026, 7, 20, 10, ">  2 years", true},    // 765 days
      {2023, 6, 15, 11, "> 12 months", false},  // 366 days: 12.02 months
      {9999, 12, 31, 10, "    0 days", false},  // beyond the 999999-day cap
      {998, 1, 1, -1, "", false},               // years below 999 are invalid
      {999, 1, 1, 12, "> 1025 years", false},
      {2024, 0, 1, -1, "", false},
      {2024, 13, 1, -1, "", false},
      {2024, 1, 0, -1, "", false},
      {2024, 1, 32, -1, "", false},
      {10000, 1, 1, -1, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.y << "-" << c.m << "-" << c.d);
    char out[16];
    bool future = true;
    int n = elapsedText({.day = c.d, .month = c.m, .year = c.y}, now, out, &future);
    EXPECT_EQ(n, c.result);
    if (n < 0) {
      int days = 1234;
      EXPECT_FALSE(computeElapsed({.day = c.d, .month = c.m, .year = c.y}, now, days));
      EXPECT_EQ(days, 1234);  // unchanged
      continue;
    }
    EXPECT_EQ(std::string(out, n), c.text);
    EXPECT_EQ(future, c.future);
  }
}

TEST(ElapsedTime, SevenHundredSixtyOneDaysIsTwoYears) {
  const Date now = {.day = 15, .month = 6, .year = 2024};
  Date date = {.day = 16, .month = 5, .year = 2022};  // 15 MAY 2022 + 1 day = 761 days before today
  char out[16];
  bool future;
  ASSERT_EQ(elapsedText(date, now, out, &future), 10);
  int days = 0;
  ASSERT_TRUE(computeElapsed(date, now, days));
  EXPECT_EQ(days, 761);
  EXPECT_EQ(std::string(out, 10), ">  2 years");
}
