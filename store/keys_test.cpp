#include "store/keys.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/filebytes.h"
#include "tests/support/teststore.h"
#include "tests/support/workdir.h"

TEST(Keys, SlotOffsetsFollowTheFileLayout) {
  EXPECT_EQ(keyNameAt(15), 480);
  EXPECT_EQ(keyValueAt(0, 0), 512);
  EXPECT_EQ(keyValueAt(2, 4), 1664);
  EXPECT_EQ(keyValueAt(15, 15), 8672);
  EXPECT_EQ(dataLabelAt(15), 9184);
}

// Sixteen slots read at once give what reading each alone gives: over length bytes
// within the limit and above it, and over files that end before the first slot, inside
// a slot's text, just after a length byte and on a slot boundary.
TEST(Keys, SixteenSlotsReadAtOnceMatchOneAtATime) {
  std::string bytes;
  for (int i = 0; i < 16; ++i) {
    std::string slot(32, '\0');
    slot[0] = static_cast<char>(i == 3 ? 17 : i == 9 ? 200 : i % 8);  // 17 and 200 are above the limit
    for (int c = 1; c < 32; ++c) slot[c] = static_cast<char>('A' + (i + c) % 26);
    bytes += slot;
  }
  MemoryWorkdir w;
  writeEmptyStore();
  for (long length : {0L, 1L, 20L, 32L, 33L, 37L, 32L * 7 + 3, 32L * 12, 32L * 16}) {
    SCOPED_TRACE(length);
    writeFile("db/contacts.keys", bytes.substr(0, static_cast<size_t>(length)));
    TestStore t(StoreAccess::kReadOnly);
    ASSERT_TRUE(t.store);
    KeySlots all;
    readKeySlots(*t, 0, 16, all);
    for (int i = 0; i < 16; ++i) {
      char one[kKeySlot];
      EXPECT_EQ(all.length[i], readKeySlot(*t, 32L * i, 16, one)) << "slot " << i;
      EXPECT_STREQ(all.text[i], one) << "slot " << i;
    }
  }
}
