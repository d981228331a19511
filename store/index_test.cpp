#include "store/index.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "store/record.h"
#include "tests/support/filebytes.h"
#include "tests/support/store_fixtures.h"
#include "tests/support/teststore.h"
#include "tests/support/workdir.h"

namespace {
// Writes a search-code index of these keys (record i + 1 for key i).
void writeCodes(const std::vector<std::string>& keys, int spare = 0) {
  std::vector<FixtureRecord> recs;
  for (const std::string& k : keys) recs.push_back(rec(k));
  writeStore(recs, spare);
}

// Mode 0 finds the first entry with the key, mode 1 the place after the last.
SearchHit search(const TestStore& t, const std::string& key, int mode) {
  return indexSearch(*t, kNameIndex, key, mode == 0 ? SearchKind::kFirstMatch : SearchKind::kInsertionPoint);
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
    std::string key = makePhoneKey(c.in);
    EXPECT_EQ(key, c.key);
    EXPECT_EQ(key.size(), std::strlen(c.key));
  }
  // Of a typed text, the digits of its first 32 characters.
  EXPECT_EQ(makePhoneKey(std::string(31, ' ') + "12"), "1");
  EXPECT_EQ(indexKey(kPhoneIndex, "01-2"), "210");
  EXPECT_EQ(indexKey(kNameIndex, "01-2"), "01-2");
}

// A typed search text takes part by its first 16 characters.
TEST(Keys, ATypedTextSearchesByItsFirstSixteenCharacters) {
  MemoryWorkdir w;
  writeCodes({"SMITH AND SONS L", "SMITH AND SONS M"});
  TestStore t;
  SearchHit hit = indexSearch(*t, kNameIndex, searchText("SMITH AND SONS LIMITED"));
  EXPECT_EQ(hit.outcome, SearchOutcome::kExact);
  EXPECT_EQ(hit.position, 1);
  EXPECT_EQ(searchText(std::string(40, 'A')).size(), 32u);  // kept whole for a phone key, to 32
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
    EXPECT_EQ(compareKeys(a, b, c.len), c.result);
  }
}

TEST(Search, ResultCodesPositionsAndMessages) {
  struct Case {
    std::vector<std::string> index;
    const char* key;
    int mode, sr, pos;
    StoreNote note;
  };
  constexpr StoreNote kExact = StoreNote::kExactMatch, kNearest = StoreNote::kNearestMatch,
                      kPast = StoreNote::kPastLastEntry, kBefore = StoreNote::kBeforeFirstEntry;
  const std::vector<std::string> smi = {"SMALL", "SMITH", "SMITHSON", "SMYTH"};
  const Case cases[] = {
      {smi, "SMI", 0, 0, 2, kExact},
      {smi, "SMI", 1, 0, 4, kExact},
      {{"SMITH"}, "SMITHY", 0, 2, 2, kPast},
      {{"A", "B"}, "B", 0, 0, 2, kExact},
      {{"B", "B", "C"}, "B", 0, 0, 1, kExact},
      {{"B", "B", "C"}, "B", 1, 0, 3, kExact},
      {{"M"}, "Z", 0, 2, 2, kPast},
      {{"M"}, "A", 0, 3, 1, kBefore},
      {{"M"}, "M", 0, 0, 1, kExact},
      {smi, "", 0, 0, 1, kExact},
      {smi, "SMO", 0, 1, 4, kNearest},
      {smi, "SMA", 1, 0, 2, kExact},
      {{"A", "C", "E", "G", "I", "K", "M"}, "D", 0, 1, 3, kNearest},
      {{"A", "C", "E", "G", "I", "K", "M"}, "N", 1, 2, 8, kPast},
      {{}, "ANY", 0, 2, 1, kPast},
      {{}, "", 0, 2, 1, kPast},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " mode " + std::to_string(c.mode) + " in " + std::to_string(c.index.size()));
    MemoryWorkdir w;
    writeCodes(c.index);
    TestStore t;
    SearchHit hit = search(t, c.key, c.mode);
    EXPECT_EQ(static_cast<int>(hit.outcome), c.sr);
    EXPECT_EQ(hit.position, c.pos);
    ASSERT_EQ(t.notes.heard.size(), 1u);  // one note per search, its outcome
    EXPECT_EQ(t.notes.last(), c.note);
  }
}

// Long runs of equal keys are settled in blocks; the positions must be those of the
// one-entry-at-a-time walk: the first of the run, or the first entry after it.
TEST(Search, SettlesAcrossLongRunsOfEqualKeys) {
  MemoryWorkdir w;
  std::vector<std::string> keys;
  for (int i = 0; i < 300; ++i) keys.push_back("ALPHA");
  for (int i = 0; i < 9000; ++i) keys.push_back("NEW");
  for (int i = 0; i < 200; ++i) keys.push_back("ZULU");
  writeCodes(keys);
  TestStore t;
  EXPECT_EQ(search(t, "NEW", 0).position, 301);
  EXPECT_EQ(search(t, "NEW", 1).position, 9301);
  EXPECT_EQ(search(t, "", 0).position, 1);
  SearchHit hit = search(t, "ZZ", 1);
  EXPECT_EQ(hit.outcome, SearchOutcome::kPastLastEntry);
  EXPECT_EQ(hit.position, 9501);
}

TEST(Search, EveryKeyOfALargeIndexIsFoundAtItsFirstEntry) {
  MemoryWorkdir w;
  std::vector<std::string> keys;
  for (int i = 0; i < 2000; ++i) keys.push_back('K' + std::to_string(10000 + i / 3));  // runs of three
  writeCodes(keys);
  TestStore t;
  for (int i = 0; i < 2000; i += 7) {
    SCOPED_TRACE(i);
    SearchHit hit = search(t, keys[i], 0);
    ASSERT_EQ(hit.outcome, SearchOutcome::kExact);
    EXPECT_EQ(hit.position, i / 3 * 3 + 1);
    EXPECT_EQ(readEntryRecord(*t, kNameIndex, hit.position), hit.position);
  }
}

TEST(Search, OutOfOrderIndexIsSearchedWithoutHarm) {
  MemoryWorkdir w;
  writeCodes({"E", "D", "C", "B", "A", "Z", "Y"});
  TestStore t;
  std::string before = storeSnapshot();
  for (const char* k : {"A", "C", "Z", "M", ""}) {
    for (int mode : {0, 1}) {
      SearchHit hit = search(t, k, mode);
      EXPECT_GE(hit.position, 1);
      EXPECT_LE(hit.position, t->indexCount + 1);
    }
  }
  EXPECT_EQ(storeSnapshot(), before);
}

TEST(Entries, RecordNumbersOutsideTheStoreAreNotRecords) {
  MemoryWorkdir w;
  writeCodes({"A", "B", "C"});
  TestStore t;
  writeEntry(kNameIndexPath, 1, "A", 0);
  writeEntry(kNameIndexPath, 2, "B", 4);  // recordCount is 3
  writeEntry(kNameIndexPath, 3, "C", -7);
  for (int i : {0, 1, 2, 3, 4}) EXPECT_EQ(readEntryRecord(*t, kNameIndex, i), 0) << i;
  writeEntry(kNameIndexPath, 2, "B", 3);
  EXPECT_EQ(readEntryRecord(*t, kNameIndex, 2), 3);
  EXPECT_EQ(readEntryKey(*t, kNameIndex, 2), "B");
}

TEST(Entries, IndexCountBeyondItsFileReadsAsNoEntries) {
  MemoryWorkdir w;
  writeCodes({"A", "B"});
  writeAt(kNameIndexPath, 0, be32(50));  // the file holds 2 entries
  TestStore t;
  SearchHit hit = search(t, "B", 0);
  EXPECT_GE(hit.position, 1);
  EXPECT_LE(hit.position, 51);
  EXPECT_EQ(readEntryRecord(*t, kNameIndex, 40), 0);
  EXPECT_EQ(readEntryKey(*t, kNameIndex, 40), "");
}

TEST(Lookup, FindsTheCurrentRecordsEntryAmongEqualKeys) {
  MemoryWorkdir w;
  writeCodes({"B", "B", "B", "C"});
  TestStore t;
  int left = 0;
  EXPECT_EQ(findRecordEntry(*t, kNameIndex, "B", 3, &left), 3);
  EXPECT_EQ(left, 3);
}

TEST(Lookup, MissingOrMismatchedEntryIsCorrupt) {
  MemoryWorkdir w;
  writeCodes({"B", "C", "D"});
  TestStore t;
  int left = -1;
  EXPECT_EQ(findRecordEntry(*t, kNameIndex, "X", 2, &left), 0);  // no such key
  EXPECT_EQ(left, 0);
  EXPECT_EQ(t.notes.last(), StoreNote::kIndexCorrupt);
  writeEntry(kNameIndexPath, 2, "C", 1);  // record 2 has no entry any more
  t.notes.clear();
  EXPECT_EQ(findRecordEntry(*t, kNameIndex, "C", 2, &left), 0);
  EXPECT_EQ(left, 0);
  EXPECT_EQ(t.notes.last(), StoreNote::kIndexCorrupt);
  writeEntry(kNameIndexPath, 3, "D", 2);  // record 2's entry is found after the run of C, with key D
  t.notes.clear();
  EXPECT_EQ(findRecordEntry(*t, kNameIndex, "C", 2, &left), 0);
  EXPECT_EQ(left, 3);  // where the lookup stopped
  EXPECT_EQ(t.notes.last(), StoreNote::kIndexCorrupt);
}

// The block moves against the entry-by-entry moves done on a copy of the file, with
// every byte of the entries distinct and ranges larger than one block.
TEST(Moves, BlockMovesEndLikeEntryByEntryMoves) {
  MemoryWorkdir w;
  writeEmptyStore();
  const int n = 70000;  // 2.2 MB: more than two blocks
  std::mt19937 rng(7);
  std::string file(32L * (n + 1), '\0');
  for (char& c : file) c = static_cast<char>(rng());
  writeFile(kNameIndexPath, file);
  TestStore t;
  struct Case {
    bool up;
    int a, b;
  };
  for (Case c : {Case{true, n, 1}, Case{false, 1, n}, Case{true, 40000, 39999}, Case{false, 5, 6},
                 Case{true, 65000, 3}, Case{false, 2, 69999}, Case{true, 3, 3}, Case{false, 9, 4}}) {
    SCOPED_TRACE(std::to_string(c.up) + " " + std::to_string(c.a) + " " + std::to_string(c.b));
    if (c.up) {
      for (int i = c.a - 1; i >= c.b && c.a > c.b; --i) file.replace(32L * (i + 1), 32, file, 32L * i, 32);
      shiftEntriesUp(*t, kNameIndex, c.a, c.b);
    } else {
      for (int i = c.a + 1; i <= c.b && c.a < c.b; ++i) file.replace(32L * (i - 1), 32, file, 32L * i, 32);
      shiftEntriesDown(*t, kNameIndex, c.a, c.b);
    }
    ASSERT_TRUE(readFile(kNameIndexPath) == file);
  }
}

namespace {
std::vector<FixtureRecord> ace() {
  return {rec("A", "AB1 1AA", "0111"), rec("C", "CD2 2BB", "0222"), rec("E", "EF3 3CC", "0333")};
}

int indexOf(int line) { return line == 1 ? 0 : line == 6 ? 1 : 2; }

// What the ADDRESS form does before it writes an edited indexed line of record r.
EntryMove editLine(TestStore& t, int r, int line, const std::string& text) {
  return moveRecordEntry(*t, indexOf(line), r, text);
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
    MemoryWorkdir w;
    std::vector<FixtureRecord> recs = ace();
    writeStore(recs, 4);
    TestStore t;
    int index = indexOf(c.line);
    std::string nad = readFile(kRecordPath);
    EntryMove move = editLine(t, 2, c.line, c.text);
    EXPECT_TRUE(move.result.ok());
    recs[1].lines[c.line] = c.text;
    EXPECT_EQ(readFile(kIndexPaths[index]), indexBytes(recs, index, 4));
    recs[1].lines[c.line] = ace()[1].lines[c.line];
    for (int i = 0; i < 3; ++i) {
      if (i == index) continue;
      EXPECT_EQ(readFile(kIndexPaths[i]), indexBytes(recs, i, 4)) << i;
    }
    EXPECT_EQ(readFile(kRecordPath), nad);  // the form writes the line itself afterwards
    ASSERT_TRUE(move.left);
    EXPECT_EQ(move.left->index, index);
  }
}

TEST(ShiftIX, UnchangedKeyGoesToTheEndOfItsRun) {
  MemoryWorkdir w;
  writeStore({rec("A"), rec("C"), rec("C"), rec("C"), rec("E")});
  TestStore t;
  EntryMove move = editLine(t, 2, 1, "C");
  EXPECT_EQ(move.left->entry, 5);  // the form steps on from the insertion point after the run
  EXPECT_EQ(readFile(kNameIndexPath), be32(5) + std::string(28, '\0') + entryBytes("A", 1) + entryBytes("C", 3) +
                                          entryBytes("C", 4) + entryBytes("C", 2) + entryBytes("E", 5));
}

TEST(ShiftIX, AKeyGoesAheadOfLongerKeysItBegins) {
  for (const char* key : {"SMI", ""}) {
    SCOPED_TRACE(key);
    MemoryWorkdir w;
    writeStore({rec("A"), rec("SMALL"), rec("SMITH"), rec("SMITHSON"), rec("Z")});
    TestStore t;
    editLine(t, 5, 1, key);
    std::string expected = *key ? entryBytes("A", 1) + entryBytes("SMALL", 2) + entryBytes(key, 5) +
                                      entryBytes("SMITH", 3) + entryBytes("SMITHSON", 4)
                                : entryBytes("", 5) + entryBytes("A", 1) + entryBytes("SMALL", 2) +
                                      entryBytes("SMITH", 3) + entryBytes("SMITHSON", 4);
    EXPECT_EQ(bytesAt(kNameIndexPath, 32, 160), expected);
  }
}

TEST(ShiftIX, MissingEntryLeavesTheIndexAlone) {
  MemoryWorkdir w;
  writeStore(ace(), 4);
  writeEntry(kNameIndexPath, 2, "C", 3);  // record 2's entry names record 3
  TestStore t;
  std::string before = storeSnapshot();
  EntryMove move = editLine(t, 2, 1, "Z");
  EXPECT_EQ(move.result.outcome, WriteResult::kRefused);
  EXPECT_EQ(storeSnapshot(), before);
  EXPECT_EQ(t.notes.last(), StoreNote::kIndexCorrupt);
}

TEST(ShiftIX, OverLongLengthByteReadsAsSixteenCharacters) {
  MemoryWorkdir w;
  std::vector<FixtureRecord> recs = ace();
  recs[1].lines[1] = "CCCCCCCCCCCCCCCCCCCC";  // 20 characters: the key is the first 16
  writeStore(recs, 0);
  writeAt(kRecordPath, 2 * 2048 + 32, std::string(1, '\xC8'));  // length byte 200
  TestStore t;
  editLine(t, 2, 1, "D");
  recs[1].lines[1] = "D";
  EXPECT_EQ(readFile(kNameIndexPath), indexBytes(recs, 0));
}
