#include "store/record.h"

#include <gtest/gtest.h>

#include <cstring>

#include "store/deleted.h"
#include "tests/support/filebytes.h"
#include "tests/support/store_fixtures.h"
#include "tests/support/workdir.h"

TEST(Binary, BigEndianIntegersAndTheEndOfTheFile) {
  Workdir w;
  writeFile("db/t", "");
  FILE* f = std::fopen("db/t", "rb+");
  putInt(0x01020304, f);
  putInt(-2, f);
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
  writeFile(kRecordPath, be32(0));
  writeFile(kDeletedPath, be32(0) + std::string(2, '\0'));
  recordFile = std::fopen(kRecordPath, "rb+");
  deletedFile = std::fopen(kDeletedPath, "rb+");
  readRecordCapacity();
  readDeletedCapacity();
  EXPECT_EQ(recordCapacity, -1);
  EXPECT_EQ(deletedCapacity, 0);  // six bytes: the count and a spare half entry
  recordCount = 0;
  growRecordFile();
  EXPECT_EQ(fileSize(kRecordPath), 4 + 32769);
  EXPECT_EQ(recordCapacity, 15);
  EXPECT_EQ(readFile(kRecordPath), be32(0) + std::string(32769, '\0'));
  deletedCount = 0;
  growDeletedList();
  EXPECT_EQ(fileSize(kDeletedPath), 6 + 64);
  EXPECT_EQ(deletedCapacity, 16);
  recordCount = 40;  // a count above the capacity grows until the slot after it fits
  growRecordFile();
  EXPECT_EQ(fileSize(kRecordPath), 4 + 3 * 32769);
  EXPECT_EQ(recordCapacity, 47);
  std::fclose(recordFile);
  std::fclose(deletedFile);
  recordFile = deletedFile = nullptr;
}
