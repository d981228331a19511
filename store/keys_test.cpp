#include "store/keys.h"

#include <gtest/gtest.h>

TEST(Keys, SlotOffsetsFollowTheFileLayout) {
  EXPECT_EQ(keyNameAt(15), 480);
  EXPECT_EQ(keyValueAt(0, 0), 512);
  EXPECT_EQ(keyValueAt(2, 4), 1664);
  EXPECT_EQ(keyValueAt(15, 15), 8672);
  EXPECT_EQ(metaAt(15), 9184);
}
