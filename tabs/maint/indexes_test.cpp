#include "tabs/maint/maint.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>

#include "shell/shell.h"
#include "store/deleted.h"
#include "store/index.h"
#include "store/record.h"
#include "store/store.h"
#include "tests/support/filebytes.h"
#include "tests/support/input.h"
#include "tests/support/letters_fixtures.h"
#include "tests/support/recorder.h"
#include "tests/support/store_fixtures.h"
#include "tests/support/workdir.h"

namespace {
constexpr int kCheckRow = 0, kRebuildRow = 2;

// A click on a MAINT row's button, as the event loop delivers it.
void run(int row) {
  shellApp().tab = 7;
  click(30, 60 + 20 * row);
}

// The status words drawn at (390, 67), in order.
std::vector<std::string> checkWords() {
  std::vector<std::string> words;
  for (const Op& op : recorded)
    if (op.kind == Op::Text && op.x == 390 && op.y == 67)
      words.push_back(op.s + (op.colour == kBad ? "/red" : op.colour == kGood ? "/green" : "/?"));
  return words;
}

std::string keyOrder(const std::string& path) {
  std::string file = readFile(path), keys;
  for (size_t at = 32; at + 32 <= file.size() && at < 32 * (1 + static_cast<size_t>(shellApp().store->indexCount));
       at += 32) {
    std::string k = file.substr(at, 16);
    keys += '[' + k.substr(0, k.find('\0')) + ']';
  }
  return keys;
}
}  // namespace

TEST(IntegrityCheck, ReportsEachOutOfOrderEntryOfEachIndex) {
  Workdir w;
  writeEmptyStore();
  writeIndex("db/contacts.name", {entryBytes("A", 1), entryBytes("C", 2), entryBytes("B", 3), entryBytes("D", 4)});
  // Whole keys count, not the length of the last search: SMITH sorts before SMITHSON.
  writeIndex("db/contacts.post", {entryBytes("SMITHSON", 1), entryBytes("SMITH", 2), entryBytes("ZZZZ", 3),
                                  entryBytes("YYYYYYYYYYYYYYYY", 4)});
  // Bytes after the point where both keys end take no part: all three are equal.
  writeIndex("db/contacts.fone",
             {entryBytes(std::string("AB\0Z", 4), 1), entryBytes(std::string("AB\0A", 4), 2), entryBytes("AB", 3)});
  startShell();
  run(kCheckRow);
  EXPECT_EQ(readFile("reports/idxerr.txt"),
            "Namecode Entry 3  \"B\" out of order.\n"
            "Postcode Entry 2  \"SMITH\" out of order.\n"
            "Postcode Entry 4  \"YYYYYYYYYYYYYYYY\" out of order.\n"
            "Phone Nos Index: 3 entries OK.\n");
  EXPECT_EQ(checkWords(), (std::vector<std::string>{"ERRORS/red", "ERRORS/red", "OK/green"}));
  EXPECT_TRUE(filled(390, 75, 36, 60, kBlack));
  EXPECT_EQ(shellApp().formPlace.index, kPhoneIndex);
}

TEST(IntegrityCheck, CountsTheFileCannotHoldAreErrors) {
  Workdir w;
  writeEmptyStore();
  writeIndex("db/contacts.name", {entryBytes("B", 1), entryBytes("A", 2)}, 5);
  writeIndex("db/contacts.post", {entryBytes("A", 1)});
  writeIndex("db/contacts.fone", {entryBytes("Z", 1), entryBytes("A", 2)}, 0);  // stale entries past the count
  startShell();
  writeAt("db/contacts.post", 0, be32(0xFFFFFFFF));
  run(kCheckRow);
  EXPECT_EQ(readFile("reports/idxerr.txt"),
            "Namecodes Index: entry count 5 does not fit the file.\n"
            "Namecode Entry 2  \"A\" out of order.\n"
            "Postcodes Index: entry count -1 does not fit the file.\n"
            "Phone Nos Index: 0 entries OK.\n");
  EXPECT_EQ(checkWords(), (std::vector<std::string>{"ERRORS/red", "ERRORS/red", "OK/green"}));
}

TEST(Rebuild, IndexesAndDeletedListFromTheRecordFile) {
  AppState& app = shellApp();
  Workdir w;
  writeEmptyStore();
  std::string garbled = slot({{6, "CD"}, {7, "12 34"}});
  garbled[32] = static_cast<char>(200);  // length byte beyond the line: 16 characters are the key
  garbled.replace(33, 31, "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234");
  writeRecords({
      slot({{0, "Smith Ltd"}, {1, "SMITH"}, {6, "AB1 2CD"}, {7, "+44 123-456"}}),
      slot({{1, "JONES"}, {6, "ZZ9"}, {7, "0123"}}),
      slot({{1, "SMITH"}, {6, "AB1 2CD"}}),
      deletedSlot(slot({{0, "Gone"}, {1, "DEL4"}, {6, "AA"}, {7, "1"}})),
      slot({{1, "ADAMS"}, {7, "999"}}),
      garbled,
      deletedSlot(slot({{1, "DEL7"}})),
      slot({{6, "AB"}, {7, "5"}}),
      slot({{1, "JONES"}, {6, "AB1"}, {7, "+1"}}),
      slot({{1, "BROWN"}, {6, "B"}, {7, "44-1"}}),
  });
  // Whatever the old files held is thrown away.
  writeIndex("db/contacts.name", {entryBytes("OLD", 3), entryBytes("JUNK", 9)});
  writeFile("db/contacts.del", be32(3) + be32(1) + be32(2) + be32(3));
  startShell();
  run(kRebuildRow);

  auto index = [](std::vector<std::pair<std::string, int>> entries) {
    std::string file = be32(static_cast<uint32_t>(entries.size())) + std::string(28, '\0');
    for (auto& [key, rec] : entries) file += key + std::string(28 - key.size(), '\0') + be32(rec);
    return file + std::string(544 - file.size(), '\0');  // whole blocks of 16 entries
  };
  EXPECT_EQ(readFile("db/contacts.name"), index({{"", 8},
                                                 {"ABCDEFGHIJKLMNOP", 6},
                                                 {"ADAMS", 5},
                                                 {"BROWN", 10},
                                                 {"JONES", 2},
                                                 {"JONES", 9},
                                                 {"SMITH", 1},
                                                 {"SMITH", 3}}));
  EXPECT_EQ(
      readFile("db/contacts.post"),
      index({{"", 5}, {"AB", 8}, {"AB1", 9}, {"AB1 2CD", 1}, {"AB1 2CD", 3}, {"B", 10}, {"CD", 6}, {"ZZ9", 2}}));
  EXPECT_EQ(
      readFile("db/contacts.fone"),
      index({{"", 3}, {"1+", 9}, {"144", 10}, {"3210", 2}, {"4321", 6}, {"5", 8}, {"65432144+", 1}, {"999", 5}}));
  // The third old number lies past the new count and stays, as spare room does.
  EXPECT_EQ(readFile("db/contacts.del"), be32(2) + be32(4) + be32(7) + be32(3) + std::string(52, '\0'));
  EXPECT_EQ(app.store->indexCount, 8);
  EXPECT_EQ(app.store->deletedCount, 2);
  EXPECT_EQ(app.store->indexCapacity, 16);
  EXPECT_EQ(app.store->deletedCapacity, 16);
  EXPECT_EQ(app.store->recordCount, 10);
  EXPECT_TRUE(filled(390, 55, 36, 80, kBlack));
  ASSERT_NE(textAt(390, 107), nullptr);
  EXPECT_EQ(textAt(390, 107)->s, "DONE");
  EXPECT_EQ(textAt(390, 107)->colour, kGood);

  clearRecorded();
  run(kCheckRow);
  EXPECT_EQ(readFile("reports/idxerr.txt"),
            "Namecodes Index: 8 entries OK.\nPostcodes Index: 8 entries OK.\nPhone Nos Index: 8 entries OK.\n");
}

// Keys compare as signed bytes and end where both end; equal keys keep ascending record
// numbers, and the check agrees with the order the rebuild makes.
TEST(Rebuild, SortsInTheCheckOrderWithEqualKeysByRecordNumber) {
  Workdir w;
  writeEmptyStore();
  writeRecords({slot({{1, "B"}}), slot({}), slot({{1, "\xC3"}}), slot({{1, "A"}}),
                slot({{1, std::string("AB\0Z", 4)}}), slot({{1, "AB"}}), slot({{1, "A\xC3"}})});
  startShell();
  run(kRebuildRow);
  EXPECT_EQ(keyOrder("db/contacts.name"), "[\xC3][][A\xC3][A][AB][AB][B]");
  std::string name = readFile("db/contacts.name");
  std::string recs;
  for (int e = 1; e <= 7; ++e) recs += std::to_string(static_cast<unsigned char>(name[32 * e + 31])) + " ";
  EXPECT_EQ(recs, "3 2 7 4 5 6 1 ");
  EXPECT_EQ(name.substr(5 * 32, 16), std::string("AB") + std::string(14, '\0'));  // the key ends at its zero
  run(kCheckRow);
  EXPECT_EQ(readFile("reports/idxerr.txt").substr(0, 31), "Namecodes Index: 7 entries OK.\n");
}

TEST(Rebuild, GrowsShortFilesToWholeBlocksAndLeavesLongOnesAlone) {
  AppState& app = shellApp();
  Workdir w;
  writeEmptyStore();
  std::vector<std::string> slots;
  for (int r = 1; r <= 37; ++r) slots.push_back(r % 2 ? slot({{1, 'R' + std::to_string(r)}}) : deletedSlot(slot({})));
  slots.push_back(slot({}));
  writeRecords(slots);
  std::string stale(32 * 65, 'x');
  writeFile("db/contacts.name", be32(0) + stale.substr(4));
  startShell();
  run(kRebuildRow);
  EXPECT_EQ(app.store->indexCount, 20);
  EXPECT_EQ(app.store->deletedCount, 18);
  EXPECT_EQ(fileSize("db/contacts.name"), 32 * 65);
  EXPECT_EQ(readFile("db/contacts.name").substr(32 * 21), stale.substr(32 * 21));  // past the entries: untouched
  EXPECT_EQ(fileSize("db/contacts.post"), 32 + 2 * 512);
  EXPECT_EQ(fileSize("db/contacts.fone"), 32 + 2 * 512);
  EXPECT_EQ(fileSize("db/contacts.del"), 4 + 2 * 64);
  EXPECT_EQ(app.store->indexCapacity, 64);
  EXPECT_EQ(app.store->deletedCapacity, 32);
}

// A count of 1000 on a file that ends inside slot 3: the count becomes 3, the last slot
// holding a record, and that slot is made whole with zeros.
TEST(Rebuild, StopsAtTheEndOfAShortRecordFile) {
  AppState& app = shellApp();
  Workdir w;
  writeEmptyStore();
  writeRecords({slot({{1, "ONE"}}), slot({{1, "TWO"}}), slot({{1, "THREE"}, {6, "T3"}, {7, "3"}})}, 1000);
  std::string nad = readFile("db/contacts.nad");
  writeFile("db/contacts.nad", nad.substr(0, 3 * 2048 + 300));  // slot 3 cut short
  startShell();
  run(kRebuildRow);
  EXPECT_EQ(app.store->indexCount, 3);
  EXPECT_EQ(keyOrder("db/contacts.name"), "[ONE][THREE][TWO]");
  EXPECT_EQ(keyOrder("db/contacts.fone"), "[][][3]");
  EXPECT_EQ(app.store->recordCount, 3);
  EXPECT_EQ(readFile("db/contacts.nad"), be32(3) + nad.substr(4, 3 * 2048 + 296) + std::string(2048 - 300, '\0'));
  ASSERT_NE(textAt(390, 107), nullptr);
  EXPECT_EQ(textAt(390, 107)->s, "COUNT NOW 3");
  EXPECT_EQ(textAt(390, 107)->colour, kGood);
}

// A rebuild whose files cannot grow (a full disk) stops before anything changes and says
// why; a later rebuild puts everything right.
TEST(Rebuild, AFileThatCannotGrowStopsItBeforeAnythingChanges) {
  AppState& app = shellApp();
  Workdir w;
  writeEmptyStore();
  writeRecords({slot({{1, "A"}}), slot({{1, "B"}})});
  writeIndex("db/contacts.name", {entryBytes("A", 1), entryBytes("B", 2)});
  writeIndex("db/contacts.post", {entryBytes("", 1), entryBytes("", 2)});
  std::string name = readFile("db/contacts.name"), post = readFile("db/contacts.post"),
              del = readFile("db/contacts.del");
  startShell();
  int& fone = app.store->fd[static_cast<int>(StoreFile::kPhoneIndex)];
  app.store->fs.close(fone);
  fone = app.store->fs.open("/dev/full", O_RDWR);
  ASSERT_GE(fone, 0);
  testing::internal::CaptureStderr();
  run(kRebuildRow);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "Cannot write db/contacts.fone\n");
  EXPECT_EQ(textAt(390, 107), nullptr);  // not done, and no word that says the indexes have errors
  EXPECT_EQ(messageShown(), "NOT WRITTEN: DISK FULL");
  EXPECT_EQ(readFile("db/contacts.name"), name);  // counts, entries and lengths as they were
  EXPECT_EQ(readFile("db/contacts.post"), post);
  EXPECT_EQ(readFile("db/contacts.del"), del);
  EXPECT_EQ(app.store->indexCount, 2);
  EXPECT_EQ(app.store->deletedCount, 0);

  app.store->fs.close(fone);
  fone = app.store->fs.open("db/contacts.fone", O_RDWR);
  run(kRebuildRow);
  EXPECT_EQ(app.store->indexCount, 2);
  EXPECT_EQ(app.store->deletedCount, 0);
  EXPECT_EQ(readFile("db/contacts.fone"),
            be32(2) + std::string(28, '\0') + entryBytes("", 1) + entryBytes("", 2) + std::string(32 * 14, '\0'));
  EXPECT_EQ(bytesAt("db/contacts.del", 0, 4), be32(0));
}

TEST(Rebuild, ACountLeftAtMinusOneIsReportedByTheCheck) {
  Workdir w;
  writeEmptyStore();
  writeRecords({slot({{1, "A"}}), slot({{1, "B"}})});
  writeIndex("db/contacts.name", {entryBytes("A", 1), entryBytes("B", 2)});
  writeAt("db/contacts.name", 0, be32(0xFFFFFFFF));  // as a rebuild stopped part-way leaves it
  writeAt("db/contacts.post", 0, be32(0xFFFFFFFF));
  startShell();
  run(kCheckRow);
  EXPECT_EQ(readFile("reports/idxerr.txt"),
            "Namecodes Index: entry count -1 does not fit the file.\n"
            "Postcodes Index: entry count -1 does not fit the file.\n"
            "Phone Nos Index: 0 entries OK.\n");
}

// Enough records for the byte-by-byte sort to spread and recurse: many equal keys,
// prefixes of one another and bytes above 127, as an independent sort orders them.
TEST(Rebuild, ManyRecordsInTheOrderOfAnIndependentSort) {
  Workdir w;
  std::mt19937 rng(3);
  auto text = [&](const char* chars, int most) {
    std::string s(rng() % (most + 1), ' ');
    for (char& c : s) c = chars[rng() % std::strlen(chars)];
    return s;
  };
  std::vector<FixtureRecord> records;
  for (int r = 1; r <= 600; ++r) {
    FixtureRecord f = rec(text("AB \xC3", 5), text("AB1 ", 16), text("12+- ", 20));
    f.deleted = r % 7 == 0;
    records.push_back(f);
  }
  writeStore(records);
  for (const char* ix : {"db/contacts.name", "db/contacts.post", "db/contacts.fone"})
    writeIndex(ix, {});  // lose every entry
  startShell();
  run(kRebuildRow);
  ASSERT_EQ(shellApp().store->indexCount, 600 - 600 / 7);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    std::string want = indexBytes(records, i);
    std::string got = readFile(kIndexPaths[i]);
    ASSERT_GE(got.size(), want.size());
    EXPECT_EQ(got.substr(0, want.size()), want);
    EXPECT_EQ(got.substr(want.size()), std::string(got.size() - want.size(), '\0'));
  }
  std::string del = be32(600 / 7);
  for (int r = 7; r <= 600; r += 7) del += be32(static_cast<uint32_t>(r));
  EXPECT_EQ(readFile("db/contacts.del").substr(0, del.size()), del);
}
