#include "store/record.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "store/deleted.h"
#include "tests/support/filebytes.h"
#include "tests/support/store_fixtures.h"
#include "tests/support/teststore.h"
#include "tests/support/workdir.h"

TEST(Binary, BigEndianIntegersAndTheEndOfTheFile) {
  FILE* f = std::tmpfile();  // a stream of the files written whole, as the outputs use them
  ASSERT_NE(f, nullptr);
  putInt(0x01020304, f);
  putInt(-2, f);
  putShort(0xABCD, f);  // flushes
  char written[16] = {};
  EXPECT_EQ(pread(fileno(f), written, sizeof written, 0), 10);
  EXPECT_EQ(std::string(written, 10), std::string("\x01\x02\x03\x04\xFF\xFF\xFF\xFE\xAB\xCD", 10));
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
  MemoryWorkdir w;
  writeEmptyStore();
  writeFile(kRecordPath, be32(0));
  writeFile(kDeletedPath, be32(0) + std::string(2, '\0'));
  TestStore t(StoreAccess::kReadOnly);  // opened without the journal that recovery would make
  Store& s = *t;
  s.access = StoreAccess::kUpdate;
  for (StoreFile f : {StoreFile::kRecords, StoreFile::kDeleted}) {  // writable descriptors
    int& fd = s.fd[static_cast<int>(f)];
    s.fs.close(fd);
    fd = s.fs.open(storeName(f), O_RDWR);
  }
  readRecordCapacity(s);
  readDeletedCapacity(s);
  EXPECT_EQ(s.recordCapacity, -1);
  EXPECT_EQ(s.deletedCapacity, 0);  // six bytes: the count and a spare half entry
  s.recordCount = 0;
  growRecordFile(s);
  EXPECT_EQ(fileSize(kRecordPath), 4 + 32769);
  EXPECT_EQ(s.recordCapacity, 15);
  EXPECT_EQ(readFile(kRecordPath), be32(0) + std::string(32769, '\0'));
  s.deletedCount = 0;
  growDeletedList(s);
  EXPECT_EQ(fileSize(kDeletedPath), 6 + 64);
  EXPECT_EQ(s.deletedCapacity, 16);
  s.recordCount = 40;  // a count above the capacity grows until the slot after it fits
  growRecordFile(s);
  EXPECT_EQ(fileSize(kRecordPath), 4 + 3 * 32769);
  EXPECT_EQ(s.recordCapacity, 47);
}
