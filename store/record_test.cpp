#include "store/record.h"

#include <gtest/gtest.h>

#include <cstring>

#include "store/deleted.h"
#include "tests/support/fixtures.h"
#include "tests/support/store_fixtures.h"
#include "tests/support/workdir.h"

TEST(Binary, BigEndianIntegersAndTheEndOfTheFile) {
  Workdir w;
  writeFile("db/t", "");
  FILE* f = std::fopen("db/t", "rb+");
  putInt(0x01020304, f);
  putint(-2, f);
  putShort(0xABCD, f);  // flushes
  EXPECT_EQ(readFile("db/t"), std::string("\x01\x02\x03\x04\xFF\xFF\xFF\xFE\xAB\xCD", 10));
  std::fseek(f, 0, SEEK_SET);
  EXPECT_EQ(getInt(f), 0x01020304);
  EXPECT_EQ(getInt(f), -2);
  EXPECT_EQ(getShort(f), 0xABCD);
  EXPECT_EQ(getShort(f), -1);
  std::fseek(f, 7, SEEK_SET);
  EXPECT_EQ(getInt(f), -1);  // three bytes left
  std::fclose(f);
}

TEST(Capacity, CountsWholePlacesAndGrowsByBlocks) {
  Workdir w;
  writeEmptyStore();
  writeFile(kNad, be32(0));
  writeFile(kDel, be32(0) + std::string(2, '\0'));
  FR = std::fopen(kNad, "rb+");
  FD = std::fopen(kDel, "rb+");
  getNR();
  getND();
  EXPECT_EQ(NR, -1);
  EXPECT_EQ(ND, 0);  // six bytes: the count and a spare half entry
  RD = 0;
  extendNR();
  EXPECT_EQ(fileSize(kNad), 4 + 32769);
  EXPECT_EQ(NR, 15);
  EXPECT_EQ(readFile(kNad), be32(0) + std::string(32769, '\0'));
  DL = 0;
  extendND();
  EXPECT_EQ(fileSize(kDel), 6 + 64);
  EXPECT_EQ(ND, 16);
  RD = 40;  // a count above the capacity grows until the slot after it fits
  extendNR();
  EXPECT_EQ(fileSize(kNad), 4 + 3 * 32769);
  EXPECT_EQ(NR, 47);
  std::fclose(FR);
  std::fclose(FD);
  FR = FD = nullptr;
}
