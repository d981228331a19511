#include "shell/message.h"

#include <gtest/gtest.h>

#include "tests/support/recorder.h"

TEST(ShowInt, PadsCutsAndCaps) {
  struct Case { int value, width; const char* text; };
  const Case cases[] = {
      {42, 6, "000042"}, {1234567, 6, "234567"}, {0, 3, "000"}, {-5, 3, "000"},
      {7, 20, "00000000007"}, {2147483647, 11, "02147483647"}, {5, 0, ""},
  };
  for (const Case& c : cases) EXPECT_STREQ(showInt(c.value, c.width), c.text) << c.value;
}

TEST(ShowMsg, ClearsTheLineAndDrawsEachMessageInItsColour) {
  struct Case { int n; const char* text; unsigned long colour; };
  const Case cases[] = {
      {1, "Exact match.", kGood}, {2, "Nearest match.", kForm}, {3, "Hit top of index.", kForm},
      {4, "Hit bottom of index.", kForm}, {5, "NO RECORDS FOUND", kBad},
      {6, "Previous record deleted.", kForm}, {7, "INDEX CORRUPT: REBUILD", kBad}, {8, "Store full.", kBad},
  };
  for (const Case& c : cases) {
    clearRecorded();
    showMsg(c.n);
    EXPECT_TRUE(filled(328, 366, 150, 15, kBlack));
    const Op* t = textAt(329, 378);
    ASSERT_NE(t, nullptr) << c.n;
    EXPECT_EQ(t->s, c.text);
    EXPECT_EQ(t->colour, c.colour);
  }
  clearRecorded();
  showMsg(0);
  EXPECT_TRUE(filled(328, 366, 150, 15, kBlack));
  EXPECT_EQ(recorded.size(), 1u);
}
