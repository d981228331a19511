#include "shell/message.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/recorder.h"

TEST(ShowInt, PadsCutsAndCaps) {
  struct Case {
    int value, width;
    const char* text;
  };
  const Case cases[] = {
      {42, 6, "000042"},      {1234567, 6, "234567"},          {0, 3, "000"}, {-5, 3, "000"},
      {7, 20, "00000000007"}, {2147483647, 11, "02147483647"}, {5, 0, ""},
  };
  for (const Case& c : cases) EXPECT_STREQ(zeroPadded(c.value, c.width).text, c.text) << c.value;
}

TEST(ShowMsg, ClearsTheLineAndDrawsEachMessageInItsColour) {
  struct Case {
    int n;
    const char* text;
    unsigned long colour;
  };
  const Case cases[] = {
      {1, "Exact match.", kGood},          {2, "Nearest match.", kForm},  {3, "Hit top of index.", kForm},
      {4, "Hit bottom of index.", kForm},  {5, "NO RECORDS FOUND", kBad}, {6, "Previous record deleted.", kForm},
      {7, "INDEX CORRUPT: REBUILD", kBad}, {8, "Store full.", kBad},
  };
  for (const Case& c : cases) {
    clearRecorded();
    showMessage(c.n);
    EXPECT_TRUE(filled(328, 366, 150, 15, kBlack));
    const Op* t = textAt(329, 378);
    ASSERT_NE(t, nullptr) << c.n;
    EXPECT_EQ(t->s, c.text);
    EXPECT_EQ(t->colour, c.colour);
  }
  clearRecorded();
  showMessage(0);
  EXPECT_TRUE(filled(328, 366, 150, 15, kBlack));
  EXPECT_EQ(recorded.size(), 1u);
}

TEST(ShowMsg, TheLaunchMessageNamesTheSettingAndTheRefusalsSayWhy) {
  struct Case {
    int n;
    const char* setting;
    const char* text;
  };
  const Case cases[] = {{9, "QUORBANEL_EDITOR", "Set QUORBANEL_EDITOR."},
                        {9, "QUORBANEL_BROWSER", "Set QUORBANEL_BROWSER."},
                        {10, "", "Not an http(s) address."},
                        {11, "", "Not one mail address."}};
  for (const Case& c : cases) {
    clearRecorded();
    showMessage(c.n, c.setting);
    const Op* t = textAt(329, 378);
    ASSERT_NE(t, nullptr) << c.n;
    EXPECT_EQ(t->s, c.text);
    EXPECT_EQ(t->colour, kBad);
    EXPECT_LE(t->s.size(), 24u);  // whole on the 150-pixel line
  }
}

TEST(ShowMsg, EveryTextIsCutToTheLinesRectangleWithinThePage) {
  clearRecorded();
  const std::string trawled = "Trawled 1000000 of 1000000 recs.";
  showMessageText(trawled.data(), static_cast<int>(trawled.size()), kText);
  showMessage(kMsgDeleted);
  ASSERT_EQ(recorded.size(), 4u);
  for (const Op* t : {&recorded[1], &recorded[3]}) {
    EXPECT_EQ(t->kind, Op::Text);
    EXPECT_EQ(std::vector<int>({t->clip.x, t->clip.y, t->clip.w, t->clip.h}), std::vector<int>({328, 366, 149, 15}));
  }
  EXPECT_EQ(recorded[1].s, trawled);
  EXPECT_EQ(recorded[1].colour, kText);
}
