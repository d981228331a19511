#include "store/index.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "store/record.h"
#include "store/storefiles.h"
#include "tests/support/filebytes.h"
#include "tests/support/recorder.h"
#include "tests/support/store_fixtures.h"
#include "tests/support/workdir.h"

namespace {
// Writes a search-code index of these keys (record i + 1 for key i) and opens the store.
void openCodes(const std::vector<std::string>& keys, int spare = 0) {
  std::vector<FixtureRecord> recs;
  for (const std::string& k : keys) recs.push_back(rec(k));
  writeStore(recs, spare);
  startShell();
  currentIndex = nameIndexFile;
}

void setKey(const std::string& k) {
  std::memset(searchKey, 0, sizeof searchKey);
  std::memcpy(searchKey, k.data(), k.size());
  searchKeyLength = static_cast<int>(k.size());
}

std::string messageText() {
  const Op* op = textAt(329, 378);
  return op ? op->s : "";
}
}  // namespace

TEST(Keys, PhoneKeyKeepsDigitsAndPlusReversed) {
  struct Case {
    const char* in;
    const char* key;
  };
  for (Case c : {Case{"+44 123-456", "65432144+"}, Case{"0", "0"}, Case{" - ", ""}, Case{"", ""},
                 Case{"01632 960 123", "32106923610"}}) {
    SCOPED_TRACE(c.in);
    setKey(c.in);
    makePhoneKey();
    EXPECT_STREQ(searchKey, c.key);
    EXPECT_EQ(searchKeyLength, static_cast<int>(std::strlen(c.key)));
  }
}

TEST(Keys, ComparisonIsByPrefixOfSignedCharacters) {
  struct Case {
    const char* a;
    const char* b;
    int len;
    int result;
  };
  for (Case c : {Case{"SMITHY", "SMITH", 6, 1}, Case{"SMITH", "SMITHSON", 5, 0}, Case{"SMI", "SMYTH", 3, -1},
                 Case{"", "ANY", 0, 0}, Case{"A", "\xC1", 1, 1},  // 0xC1 is negative as a signed character
                 Case{"AB", "AB", 2, 0}}) {
    SCOPED_TRACE(c.a);
    char a[17] = {}, b[17] = {};
    std::memcpy(a, c.a, std::strlen(c.a));
    std::memcpy(b, c.b, std::strlen(c.b));
    searchKeyLength = c.len;
    EXPECT_EQ(compareKeys(a, b), c.result);
  }
}

TEST(Search, ResultCodesPositionsAndMessages) {
  struct Case {
    std::vector<std::string> index;
    const char* key;
    int mode, sr, pos;
    const char* message;
  };
  const std::vector<std::string> smi = {"SMALL", "SMITH", "SMITHSON", "SMYTH"};
  const Case cases[] = {
      {smi, "SMI", 0, 0, 2, "Exact match."},
      {smi, "SMI", 1, 0, 4, "Exact match."},
      {{"SMITH"}, "SMITHY", 0, 2, 2, "Hit top of index."},
      {{"A", "B"}, "B", 0, 0, 2, "Exact match."},
      {{"B", "B", "C"}, "B", 0, 0, 1, "Exact match."},
      {{"B", "B", "C"}, "B", 1, 0, 3, "Exact match."},
      {{"M"}, "Z", 0, 2, 2, "Hit top of index."},
      {{"M"}, "A", 0, 3, 1, "Hit bottom of index."},
      {{"M"}, "M", 0, 0, 1, "Exact match."},
      {smi, "", 0, 0, 1, "Exact match."},
      {smi, "SMO", 0, 1, 4, "Nearest match."},
      {smi, "SMA", 1, 0, 2, "Exact match."},
      {{"A", "C", "E", "G", "I", "K", "M"}, "D", 0, 1, 3, "Nearest match."},
      {{"A", "C", "E", "G", "I", "K", "M"}, "N", 1, 2, 8, "Hit top of index."},
      {{}, "ANY", 0, 2, 1, "Hit top of index."},
      {{}, "", 0, 2, 1, "Hit top of index."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " mode " + std::to_string(c.mode) + " in " + std::to_string(c.index.size()));
    Workdir w;
    openCodes(c.index);
    setKey(c.key);
    searchMode = c.mode;
    indexSearch();
    EXPECT_EQ(searchOutcome, c.sr);
    EXPECT_EQ(entryPos, c.pos);
    EXPECT_EQ(messageText(), c.message);
  }
}

// Long runs of equal keys are settled in blocks; the positions must be those of the
// one-entry-at-a-time walk: the first of the run, or the first entry after it.
TEST(Search, SettlesAcrossLongRunsOfEqualKeys) {
  Workdir w;
  std::vector<std::string> keys;
  for (int i = 0; i < 300; ++i) keys.push_back("ALPHA");
  for (int i = 0; i < 9000; ++i) keys.push_back("NEW");
  for (int i = 0; i < 200; ++i) keys.push_back("ZULU");
  openCodes(keys);
  setKey("NEW");
  searchMode = 0;
  indexSearch();
  EXPECT_EQ(entryPos, 301);
  searchMode = 1;
  indexSearch();
  EXPECT_EQ(entryPos, 9301);
  setKey("");
  searchMode = 0;
  indexSearch();
  EXPECT_EQ(entryPos, 1);
  setKey("ZZ");
  searchMode = 1;
  indexSearch();
  EXPECT_EQ(searchOutcome, 2);
  EXPECT_EQ(entryPos, 9501);
}

TEST(Search, EveryKeyOfALargeIndexIsFoundAtItsFirstEntry) {
  Workdir w;
  std::vector<std::string> keys;
  for (int i = 0; i < 2000; ++i) keys.push_back('K' + std::to_string(10000 + i / 3));  // runs of three
  openCodes(keys);
  for (int i = 0; i < 2000; i += 7) {
    SCOPED_TRACE(i);
    setKey(keys[i]);
    searchMode = 0;
    indexSearch();
    ASSERT_EQ(searchOutcome, 0);
    EXPECT_EQ(entryPos, i / 3 * 3 + 1);
    EXPECT_EQ(readEntryRecord(), entryPos);
  }
}

TEST(Search, OutOfOrderIndexIsSearchedWithoutHarm) {
  Workdir w;
  openCodes({"E", "D", "C", "B", "A", "Z", "Y"});
  std::string before = storeSnapshot();
  for (const char* k : {"A", "C", "Z", "M", ""}) {
    setKey(k);
    for (int mode : {0, 1}) {
      searchMode = mode;
      indexSearch();
      EXPECT_GE(entryPos, 1);
      EXPECT_LE(entryPos, indexCount + 1);
    }
  }
  EXPECT_EQ(storeSnapshot(), before);
}

TEST(Entries, RecordNumbersOutsideTheStoreAreNotRecords) {
  Workdir w;
  openCodes({"A", "B", "C"});
  writeEntry(kNameIndexPath, 1, "A", 0);
  writeEntry(kNameIndexPath, 2, "B", 4);  // recordCount is 3
  writeEntry(kNameIndexPath, 3, "C", -7);
  for (int i : {0, 1, 2, 3, 4}) {
    entryPos = i;
    EXPECT_EQ(readEntryRecord(), 0) << i;
  }
  writeEntry(kNameIndexPath, 2, "B", 3);
  entryPos = 2;
  EXPECT_EQ(readEntryRecord(), 3);
  readEntryKey();
  EXPECT_EQ(std::string(lastEntryKey), "B");
}

TEST(Entries, IndexCountBeyondItsFileReadsAsNoEntries) {
  Workdir w;
  openCodes({"A", "B"});
  writeAt(kNameIndexPath, 0, be32(50));  // the file holds 2 entries
  closeStoreFiles();
  startShell();
  currentIndex = nameIndexFile;
  setKey("B");
  searchMode = 0;
  indexSearch();
  EXPECT_GE(entryPos, 1);
  EXPECT_LE(entryPos, 51);
  entryPos = 40;
  EXPECT_EQ(readEntryRecord(), 0);
  readEntryKey();
  EXPECT_STREQ(lastEntryKey, "");
}

TEST(Lookup, FindsTheCurrentRecordsEntryAmongEqualKeys) {
  Workdir w;
  openCodes({"B", "B", "B", "C"});
  currentRecord = 3;
  setKey("B");
  EXPECT_EQ(findRecordEntry(), 3);
  EXPECT_EQ(entryPos, 3);
}

TEST(Lookup, MissingOrMismatchedEntryIsCorrupt) {
  Workdir w;
  openCodes({"B", "C", "D"});
  currentRecord = 2;
  setKey("X");  // no such key
  EXPECT_EQ(findRecordEntry(), 0);
  EXPECT_EQ(entryPos, 0);
  EXPECT_EQ(messageText(), "INDEX CORRUPT: REBUILD");
  writeEntry(kNameIndexPath, 2, "C", 1);  // record 2 has no entry any more
  clearRecorded();
  setKey("C");
  EXPECT_EQ(findRecordEntry(), 0);
  EXPECT_EQ(entryPos, 0);
  EXPECT_EQ(messageText(), "INDEX CORRUPT: REBUILD");
  writeEntry(kNameIndexPath, 3, "D", 2);  // record 2's entry is found after the run of C, with key D
  clearRecorded();
  EXPECT_EQ(findRecordEntry(), 0);
  EXPECT_EQ(messageText(), "INDEX CORRUPT: REBUILD");
}

// The block moves against the entry-by-entry moves done on a copy of the file, with
// every byte of the entries distinct and ranges larger than one block.
TEST(Moves, BlockMovesEndLikeEntryByEntryMoves) {
  Workdir w;
  writeEmptyStore();
  const int n = 70000;  // 2.2 MB: more than two blocks
  std::mt19937 rng(7);
  std::string file(32L * (n + 1), '\0');
  for (char& c : file) c = static_cast<char>(rng());
  writeFile(kNameIndexPath, file);
  startShell();
  currentIndex = nameIndexFile;
  struct Case {
    bool up;
    int a, b;
  };
  for (Case c : {Case{true, n, 1}, Case{false, 1, n}, Case{true, 40000, 39999}, Case{false, 5, 6},
                 Case{true, 65000, 3}, Case{false, 2, 69999}, Case{true, 3, 3}, Case{false, 9, 4}}) {
    SCOPED_TRACE(std::to_string(c.up) + " " + std::to_string(c.a) + " " + std::to_string(c.b));
    if (c.up) {
      for (int i = c.a - 1; i >= c.b && c.a > c.b; --i) file.replace(32L * (i + 1), 32, file, 32L * i, 32);
      shiftEntriesUp(c.a, c.b);
    } else {
      for (int i = c.a + 1; i <= c.b && c.a < c.b; ++i) file.replace(32L * (i - 1), 32, file, 32L * i, 32);
      shiftEntriesDown(c.a, c.b);
    }
    ASSERT_TRUE(readFile(kNameIndexPath) == file);
  }
}

namespace {
std::vector<FixtureRecord> ace() {
  return {rec("A", "AB1 1AA", "0111"), rec("C", "CD2 2BB", "0222"), rec("E", "EF3 3CC", "0333")};
}

// What the ADDRESS form does before it writes an edited indexed line of record currentRecord.
void editLine(int line, const std::string& text) {
  currentIndex = indexFiles[line == 1 ? 0 : line == 6 ? 1 : 2];
  moveRecordEntry(currentRecord * 2048 + 32 * line, text.data(), static_cast<int>(text.size()));
}
}  // namespace

TEST(ShiftIX, EntryMovesToItsNewKeyInItsIndexOnly) {
  struct Case {
    int line;
    const char* text;
  };
  for (Case c : {Case{1, "B"}, Case{1, "F"}, Case{1, "0"}, Case{1, "C"}, Case{6, "ZZ9 9ZZ"}, Case{6, "AA1 1AA"},
                 Case{7, "0000"}, Case{7, "0999 444"}, Case{7, "+44 (0)222"}}) {
    SCOPED_TRACE(c.text);
    Workdir w;
    std::vector<FixtureRecord> recs = ace();
    writeStore(recs, 4);
    startShell();
    currentRecord = 2;
    int index = c.line == 1 ? 0 : c.line == 6 ? 1 : 2;
    std::string nad = readFile(kRecordPath);
    editLine(c.line, c.text);
    recs[1].lines[c.line] = c.text;
    EXPECT_EQ(readFile(kIndexPaths[index]), indexBytes(recs, index, 4));
    recs[1].lines[c.line] = ace()[1].lines[c.line];
    for (int i = 0; i < 3; ++i) {
      if (i == index) continue;
      EXPECT_EQ(readFile(kIndexPaths[i]), indexBytes(recs, i, 4)) << i;
    }
    EXPECT_EQ(readFile(kRecordPath), nad);  // the form writes the line itself afterwards
    EXPECT_EQ(currentIndex, indexFiles[index]);
  }
}

TEST(ShiftIX, UnchangedKeyGoesToTheEndOfItsRun) {
  Workdir w;
  writeStore({rec("A"), rec("C"), rec("C"), rec("C"), rec("E")});
  startShell();
  currentRecord = 2;
  editLine(1, "C");
  EXPECT_EQ(readFile(kNameIndexPath), be32(5) + std::string(28, '\0') + entryBytes("A", 1) + entryBytes("C", 3) +
                                          entryBytes("C", 4) + entryBytes("C", 2) + entryBytes("E", 5));
}

TEST(ShiftIX, AKeyGoesAheadOfLongerKeysItBegins) {
  for (const char* key : {"SMI", ""}) {
    SCOPED_TRACE(key);
    Workdir w;
    writeStore({rec("A"), rec("SMALL"), rec("SMITH"), rec("SMITHSON"), rec("Z")});
    startShell();
    currentRecord = 5;
    editLine(1, key);
    std::string expected = *key ? entryBytes("A", 1) + entryBytes("SMALL", 2) + entryBytes(key, 5) +
                                      entryBytes("SMITH", 3) + entryBytes("SMITHSON", 4)
                                : entryBytes("", 5) + entryBytes("A", 1) + entryBytes("SMALL", 2) +
                                      entryBytes("SMITH", 3) + entryBytes("SMITHSON", 4);
    EXPECT_EQ(bytesAt(kNameIndexPath, 32, 160), expected);
  }
}

TEST(ShiftIX, MissingEntryLeavesTheIndexAlone) {
  Workdir w;
  writeStore(ace(), 4);
  writeEntry(kNameIndexPath, 2, "C", 3);  // record 2's entry names record 3
  startShell();
  currentRecord = 2;
  std::string before = storeSnapshot();
  editLine(1, "Z");
  EXPECT_EQ(storeSnapshot(), before);
  EXPECT_EQ(messageText(), "INDEX CORRUPT: REBUILD");
}

TEST(ShiftIX, OverLongLengthByteReadsAsSixteenCharacters) {
  Workdir w;
  std::vector<FixtureRecord> recs = ace();
  recs[1].lines[1] = "CCCCCCCCCCCCCCCCCCCC";  // 20 characters: the key is the first 16
  writeStore(recs, 0);
  writeAt(kRecordPath, 2 * 2048 + 32, std::string(1, '\xC8'));  // length byte 200
  startShell();
  currentRecord = 2;
  editLine(1, "D");
  recs[1].lines[1] = "D";
  EXPECT_EQ(readFile(kNameIndexPath), indexBytes(recs, 0));
}
