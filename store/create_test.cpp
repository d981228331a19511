#include "store/create.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include <fcntl.h>

#include "store/identity.h"
#include "store/index.h"
#include "store/rebuild.h"
#include "store/record.h"
#include "tests/support/filebytes.h"
#include "tests/support/store_fixtures.h"
#include "tests/support/teststore.h"
#include "tests/support/workdir.h"

namespace {
// NEW made record `record` and left the phone index's place at `entry`.
void madeRecord(const NewRecord& made, int record) {
  EXPECT_TRUE(made.result.ok());
  EXPECT_EQ(made.record, record);
  ASSERT_TRUE(made.left);
  EXPECT_EQ(made.left->index, kPhoneIndex);
}

// Ten records with distinct keys in all three indexes.
std::vector<FixtureRecord> ten() {
  std::vector<FixtureRecord> recs;
  for (int r = 1; r <= 10; ++r) {
    std::string d = std::to_string(r);
    recs.push_back(rec("CODE" + d, "AB" + d + " 1XY", "01632 9600" + d));
  }
  return recs;
}

// The placeholder record NEW writes, over the bytes the slot held before.
std::string newSlot(std::string old) {
  for (int n = 0; n < 14; ++n)
    old.replace(32 * n, 4,
                n == 7 ? "\x03"
                         "000"
                       : "\x03"
                         "NEW");
  old.replace(448, 1792 - 448, std::string(1792 - 448, '\0'));
  return old;
}

std::string header(int count) { return be32(static_cast<uint32_t>(count)) + std::string(28, '\0'); }
}  // namespace

TEST(NewRec, FirstRecordOfAnEmptyStoreGrowsEveryFile) {
  MemoryWorkdir w;
  writeEmptyStore();
  TestStore t;
  NewRecord made = storeNewRecord(*t);
  madeRecord(made, 1);
  EXPECT_EQ(t->recordCount, 1);
  EXPECT_EQ(t->indexCount, 1);
  EXPECT_EQ(t->recordCapacity, 16);
  EXPECT_EQ(t->indexCapacity, 16);
  std::string nad = readFile(kRecordPath);
  ASSERT_EQ(nad.size(), 2048u + 32769u);
  EXPECT_EQ(nad.substr(0, 4), be32(1));
  EXPECT_EQ(nad.substr(2048, 2048), newSlot(std::string(2048, '\0')));
  EXPECT_EQ(nad.find_first_not_of('\0', 4096), std::string::npos);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(readFile(kIndexPaths[i]), header(1) + entryBytes(i == 2 ? "000" : "NEW", 1) + std::string(480, '\0'));
  EXPECT_EQ(made.left->entry, 1);
  EXPECT_EQ(t.notes.last(), StoreNote::kPastLastEntry);  // the phone index's insertion, the last
}

TEST(NewRec, SecondPlaceholderGoesAfterTheFirst) {
  MemoryWorkdir w;
  writeEmptyStore();
  TestStore t;
  madeRecord(storeNewRecord(*t), 1);
  NewRecord made = storeNewRecord(*t);
  madeRecord(made, 2);
  for (int i = 0; i < 3; ++i) {
    std::string key = i == 2 ? "000" : "NEW";
    EXPECT_EQ(bytesAt(kIndexPaths[i], 0, 96), header(2) + entryBytes(key, 1) + entryBytes(key, 2));
  }
  EXPECT_EQ(t.notes.last(), StoreNote::kExactMatch);
  EXPECT_EQ(made.left->entry, 2);
}

TEST(NewRec, EntriesAreInsertedInKeyOrder) {
  MemoryWorkdir w;
  std::vector<FixtureRecord> recs = {rec("ALPHA", "AB1 1AA", "999"), rec("ZULU", "ZE1 1AA", "0001")};
  writeStore(recs, 2);  // room: no index growth
  TestStore t;
  madeRecord(storeNewRecord(*t), 3);
  recs.push_back(rec("NEW", "NEW", "000"));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(readFile(kIndexPaths[i]), indexBytes(recs, i, 1)) << i;
}

TEST(NewRec, FullRecordFileGrowsByOneBlock) {
  struct Case {
    std::string file;
    int currentRecord;
    long length;
  };
  for (Case c :
       {Case{be32(3) + std::string(3 * 2048 + 2044, '\0'), 4, 4 * 2048 + 32769}, Case{be32(0), 1, 4 + 32769}}) {
    SCOPED_TRACE(c.length);
    MemoryWorkdir w;
    writeEmptyStore();
    writeFile(kRecordPath, c.file);
    TestStore t;
    madeRecord(storeNewRecord(*t), c.currentRecord);
    EXPECT_EQ(fileSize(kRecordPath), c.length);
    EXPECT_EQ(t->recordCapacity, static_cast<int>(c.length / 2048 - 1));
    EXPECT_EQ(bytesAt(kRecordPath, 2048L * c.currentRecord, 2048), newSlot(std::string(2048, '\0')));
  }
}

// A count beyond the file is damage, not room: NEW refuses rather than fill the gap with
// blank records, and after REBUILD takes the slot after the records the file holds.
TEST(NewRec, RecordFileShorterThanItsHeaderIsRefusedUntilRebuilt) {
  MemoryWorkdir w;
  writeStore({rec("A"), rec("B")});
  writeAt(kRecordPath, 0, be32(5));  // says 5, holds 2
  TestStore t;
  const std::string before = storeSnapshot();
  NewRecord refused = storeNewRecord(*t);
  EXPECT_EQ(refused.result.outcome, WriteResult::kRefused);
  EXPECT_EQ(refused.record, 0);
  EXPECT_EQ(t.notes.last(), StoreNote::kIndexCorrupt);
  EXPECT_EQ(storeSnapshot(), before);
  ASSERT_EQ(rebuildIndexes(*t), RebuildResult::kDone);
  madeRecord(storeNewRecord(*t), 3);
  EXPECT_EQ(fileSize(kRecordPath), 3 * 2048 + 32769);
  EXPECT_EQ(bytesAt(kRecordPath, 0, 4), be32(3));
  EXPECT_EQ(bytesAt(kRecordPath, 3 * 2048, 2048), newSlot(std::string(2048, '\0')));
}

TEST(DelRec, MiddleRecordIsFlaggedListedAndLosesItsEntries) {
  MemoryWorkdir w;
  std::vector<FixtureRecord> recs = ten();
  writeStore(recs, 3);
  TestStore t;
  std::string old[3];
  for (int i = 0; i < 3; ++i) old[i] = readFile(kIndexPaths[i]);
  std::string nad = readFile(kRecordPath);
  Deletion done = storeDeleteRecord(*t, 5);
  ASSERT_TRUE(done.result.ok());
  EXPECT_TRUE(done.unindexed);  // the ADDRESS tab moves on
  EXPECT_EQ(t->recordCount, 10);
  EXPECT_EQ(t->indexCount, 9);
  EXPECT_EQ(t->deletedCount, 1);
  nad[5 * 2048] = static_cast<char>(nad[5 * 2048] | 0x80);
  EXPECT_EQ(readFile(kRecordPath), nad);
  EXPECT_EQ(readFile(kDeletedPath), be32(1) + be32(5) + std::string(60, '\0'));  // grown by 16 entries
  recs[4].deleted = true;
  for (int i = 0; i < 3; ++i)  // the last entry's old copy stays behind the new end
    EXPECT_EQ(readFile(kIndexPaths[i]), indexBytes(recs, i) + old[i].substr(32 * 10)) << i;
  ASSERT_TRUE(done.left);
  EXPECT_EQ(done.left->index, kPhoneIndex);
  EXPECT_EQ(done.left->entry, 6);  // where record 5's phone entry was: record 10's key sorts first
}

TEST(DelRec, ReusedSlotKeepsLineTailsAndClearsTheRest) {
  MemoryWorkdir w;
  writeStore(ten());
  writeAt(kRecordPath, 5 * 2048 + 448, std::string(1600, 'x'));  // dates, keys, diary, data, unused
  TestStore t;
  ASSERT_TRUE(storeDeleteRecord(*t, 5).unindexed);
  std::string slot = bytesAt(kRecordPath, 5 * 2048, 2048);
  madeRecord(storeNewRecord(*t), 5);
  EXPECT_EQ(t->recordCount, 10);
  EXPECT_EQ(t->deletedCount, 0);
  EXPECT_EQ(t->indexCount, 10);
  EXPECT_EQ(bytesAt(kDeletedPath, 0, 8), be32(0) + be32(5));  // the old entry stays as spare room
  std::string want = newSlot(slot);
  EXPECT_EQ(want[0], 3);  // the deleted flag is gone
  EXPECT_EQ(bytesAt(kRecordPath, 5 * 2048, 2048), want);
  EXPECT_EQ(want.substr(1792, 256), std::string(256, 'x'));
}

TEST(DelRec, FreedSlotsAreReusedLastFirst) {
  MemoryWorkdir w;
  writeStore(ten());
  TestStore t;
  for (int r : {3, 7}) ASSERT_TRUE(storeDeleteRecord(*t, r).unindexed);
  EXPECT_EQ(bytesAt(kDeletedPath, 0, 12), be32(2) + be32(3) + be32(7));
  for (int want : {7, 3, 11}) madeRecord(storeNewRecord(*t), want);
  EXPECT_EQ(t->recordCount, 11);
  EXPECT_EQ(t->indexCount, 11);
}

// A reused slot's generation in the identity file goes up before the record is written,
// an appended slot's stays; when the identity file cannot be written NEW writes nothing.
TEST(DelRec, AReusedSlotGetsANewGenerationOrNothingIsWritten) {
  Workdir w;
  writeStore(ten());
  TestStore t;
  ASSERT_TRUE(storeDeleteRecord(*t, 4).unindexed);
  madeRecord(storeNewRecord(*t), 4);
  std::string ids = readFile(kIdentityFile);
  ASSERT_EQ(ids.size(), 32u + 12 * 4 - 8);  // the header, then entries 1..4 as far as the generation of 4
  EXPECT_EQ(ids.substr(32, 12 * 3), std::string(36, '\0'));
  EXPECT_EQ(ids.substr(32 + 12 * 3, 4), be32(1));
  madeRecord(storeNewRecord(*t), 11);  // appended: a slot no record held
  EXPECT_EQ(readFile(kIdentityFile), ids);
  ASSERT_TRUE(storeDeleteRecord(*t, 4).unindexed);
  std::filesystem::remove(kIdentityFile);
  std::filesystem::create_directory(kIdentityFile);
  std::string before = storeSnapshot();
  NewRecord refused = storeNewRecord(*t);
  EXPECT_EQ(refused.result.outcome, WriteResult::kFailed);
  EXPECT_EQ(refused.record, 0);
  EXPECT_EQ(storeSnapshot(), before);
  EXPECT_EQ(t.notes.count(StoreNote::kWriteFailed), 1);
}

// The last record's slot is listed like any other and recordCount stays: a slot after the count
// holds nothing, so that NEW never takes a slot that still holds a record.
TEST(DelRec, LastRecordIsListedAndTheCountStays) {
  MemoryWorkdir w;
  writeStore(ten());
  TestStore t;
  long length = fileSize(kRecordPath);
  ASSERT_TRUE(storeDeleteRecord(*t, 10).unindexed);
  EXPECT_EQ(t->recordCount, 10);
  EXPECT_EQ(bytesAt(kRecordPath, 0, 4), be32(10));
  EXPECT_EQ(bytesAt(kDeletedPath, 0, 8), be32(1) + be32(10));
  madeRecord(storeNewRecord(*t), 10);
  EXPECT_EQ(t->deletedCount, 0);
  EXPECT_EQ(fileSize(kRecordPath), length);
}

TEST(DelRec, SecondListedSlotGrowsAFullDeletedList) {
  MemoryWorkdir w;
  std::vector<FixtureRecord> recs = ten();
  recs[1].deleted = true;
  writeStore(recs);  // the list holds exactly its one entry
  TestStore t;
  EXPECT_EQ(t->deletedCapacity, 1);
  ASSERT_TRUE(storeDeleteRecord(*t, 4).unindexed);
  EXPECT_EQ(readFile(kDeletedPath), be32(2) + be32(2) + be32(4) + std::string(60, '\0'));
  EXPECT_EQ(t->deletedCapacity, 17);
}

TEST(DelRec, InconsistentIndexStillDeletesButKeepsTheCount) {
  MemoryWorkdir w;
  std::vector<FixtureRecord> recs = ten();
  writeStore(recs);
  writeAt(kRecordPath, 4 * 2048 + 32, lenText("ZZZ"));  // record 4's line no longer matches its entry
  TestStore t;
  std::string name = readFile(kNameIndexPath);
  Deletion done = storeDeleteRecord(*t, 4);
  EXPECT_FALSE(done.unindexed);
  EXPECT_EQ(done.result.outcome, WriteResult::kIndexCorrupt);
  EXPECT_EQ(t.notes.last(), StoreNote::kIndexCorrupt);
  EXPECT_EQ(t->indexCount, 10);
  EXPECT_EQ(readFile(kNameIndexPath), name);
  EXPECT_EQ(bytesAt(kDeletedPath, 0, 8), be32(1) + be32(4));
  EXPECT_EQ(bytesAt(kRecordPath, 4 * 2048, 1)[0] & 0x80, 0x80);
  recs[3].deleted = true;
  for (int i : {1, 2}) EXPECT_EQ(bytesAt(kIndexPaths[i], 0, 320), indexBytes(recs, i)) << i;
}

TEST(DelRec, RecordThatIsNotLiveChangesNothing) {
  MemoryWorkdir w;
  std::vector<FixtureRecord> recs = ten();
  recs[2].deleted = true;
  writeStore(recs);
  writeAt(kRecordPath, 0, be32(12));  // records 11 and 12 lie past the end of the file
  TestStore t;
  std::string before = storeSnapshot();
  for (int r : {0, 3, 11, 12, 13, -1}) {
    SCOPED_TRACE(r);
    Deletion done = storeDeleteRecord(*t, r);
    EXPECT_EQ(done.result.outcome, WriteResult::kNothing);
    EXPECT_FALSE(done.left);
    EXPECT_EQ(storeSnapshot(), before);
    EXPECT_FALSE(recordIsLive(*t, r));
  }
  EXPECT_TRUE(recordIsLive(*t, 1));
  EXPECT_TRUE(recordIsLive(*t, 10));
}

// Each corruption refuses NEW (and DELETE of a live record) with a message and no write.
TEST(BadStore, CorruptCountsAndListsAreRefusedWithoutWriting) {
  struct Case {
    const char* what;
    const char* file;
    long offset;
    std::string bytes;
    StoreNote note;
    bool deleteRefused;
  };
  constexpr StoreNote kCorrupt = StoreNote::kIndexCorrupt;
  const Case cases[] = {
      {"deleted list points past RD", kDeletedPath, 0, be32(1) + be32(11), kCorrupt, false},
      {"deleted list points at a live record", kDeletedPath, 0, be32(1) + be32(4), kCorrupt, false},
      {"deleted list points at the header slot", kDeletedPath, 0, be32(1) + be32(0), kCorrupt, false},
      {"deleted count exceeds its file", kDeletedPath, 0, be32(3), kCorrupt, false},
      {"negative deleted count", kDeletedPath, 0, be32(0xFFFFFFFF), kCorrupt, true},
      {"index count exceeds its file", kNameIndexPath, 0, be32(50), kCorrupt, true},
      {"index count above RD", kNameIndexPath, 0, be32(11), kCorrupt, true},
      {"negative record count", kRecordPath, 0, be32(0xFFFFFFFF), kCorrupt, true},
      {"record file at its limit", kRecordPath, 0, be32(1048575), StoreNote::kStoreFull, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryWorkdir w;
    writeStore(ten(), 4);
    writeAt(c.file, c.offset, c.bytes);
    TestStore t;
    std::string before = storeSnapshot();
    int rdCount = t->recordCount, ixCount = t->indexCount, dlCount = t->deletedCount;
    NewRecord refused = storeNewRecord(*t);
    EXPECT_EQ(refused.result.outcome, c.note == kCorrupt ? WriteResult::kRefused : WriteResult::kStoreFull);
    EXPECT_EQ(t.notes.last(), c.note);
    EXPECT_EQ(storeSnapshot(), before);
    EXPECT_EQ(refused.record, 0);
    EXPECT_FALSE(refused.left);
    EXPECT_EQ(t->recordCount, rdCount);
    EXPECT_EQ(t->indexCount, ixCount);
    EXPECT_EQ(t->deletedCount, dlCount);
    if (c.deleteRefused) {
      t.notes.clear();
      Deletion done = storeDeleteRecord(*t, 2);
      EXPECT_FALSE(done.result.ok());
      EXPECT_FALSE(done.left);
      EXPECT_EQ(storeSnapshot(), before);
    }
  }
}

TEST(BadStore, FailedIndexWriteIsReportedOnceNamingTheFile) {
  MemoryWorkdir w;
  writeStore(ten(), 4);
  TestStore t;
  int& name = t->fd[static_cast<int>(StoreFile::kNameIndex)];  // a descriptor that cannot be written
  t->fs.close(name);
  name = t->fs.open(kNameIndexPath, O_RDONLY);
  NewRecord made = storeNewRecord(*t);
  EXPECT_EQ(made.result.outcome, WriteResult::kFailed);
  EXPECT_NE(made.result.error, 0);
  ASSERT_EQ(t.notes.count(StoreNote::kWriteFailed), 1);
  for (const auto& [note, file] : t.notes.heard) {
    if (note == StoreNote::kWriteFailed) {
      EXPECT_EQ(file, "db/contacts.name");
    }
  }
}

TEST(NewRec, PhoneLineSavedAfterNewMovesThePlaceholderEntry) {
  MemoryWorkdir w;
  std::vector<FixtureRecord> recs = ten();
  writeStore(recs, 2);
  TestStore t;
  NewRecord made = storeNewRecord(*t);
  madeRecord(made, 11);
  EXPECT_TRUE(moveRecordEntry(*t, kPhoneIndex, made.record, "01632 960123").result.ok());
  FixtureRecord added = rec("NEW", "NEW", "01632 960123");
  recs.push_back(added);
  std::string want = indexBytes(recs, 2, 1);
  EXPECT_EQ(bytesAt(kPhoneIndexPath, 0, 32 * 12), want.substr(0, 32 * 12));
}

// Reads after the counts were read once must see what NEW wrote.
TEST(NewRec, ReadsSeeTheNewCountsAfterwards) {
  MemoryWorkdir w;
  writeStore(ten(), 2);
  TestStore t;
  for (StoreFile f : kAllStoreFiles) readHeaderCount(*t, f);
  ASSERT_TRUE(storeDeleteRecord(*t, 4).unindexed);
  madeRecord(storeNewRecord(*t), 4);
  madeRecord(storeNewRecord(*t), 11);
  for (int i = 0; i < kIndexes; ++i) EXPECT_EQ(readHeaderCount(*t, indexFile(i)), 11);
  EXPECT_EQ(readHeaderCount(*t, StoreFile::kRecords), 11);
  EXPECT_EQ(readHeaderCount(*t, StoreFile::kDeleted), 0);
}

TEST(NewRec, PlaceholdersGoAheadOfLongerKeysTheyBegin) {
  MemoryWorkdir w;
  writeStore({rec("NEWARK", "NE1 1AA", "0001234"), rec("NEWCASTLE", "NEWPORT", "000999")});
  TestStore t;
  madeRecord(storeNewRecord(*t), 3);
  // Whole-key order: NEW < NEWARK < NEWCASTLE, and 000 < 0001234... in the phone index.
  EXPECT_EQ(bytesAt(kIndexPaths[0], 32, 96),
            entryBytes("NEW", 3) + entryBytes("NEWARK", 1) + entryBytes("NEWCASTLE", 2));
  EXPECT_EQ(bytesAt(kIndexPaths[1], 32, 96),
            entryBytes("NE1 1AA", 1) + entryBytes("NEW", 3) + entryBytes("NEWPORT", 2));
  EXPECT_EQ(bytesAt(kIndexPaths[2], 32, 32), entryBytes("000", 3));
}
