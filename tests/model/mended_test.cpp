// Regression tests of store faults that the model test and the fuzz targets found.
#include <gtest/gtest.h>

#include <algorithm>

#include "shell/shell.h"
#include "store/record.h"
#include "tests/support/filebytes.h"
#include "tests/support/input.h"
#include "tests/support/store_check.h"
#include "tests/support/store_fixtures.h"
#include "tests/support/store_input.h"
#include "tests/support/workdir.h"

namespace {
// A new or edited key that begins another key (NEW before NEWTON) sorts before it: the
// insertion search compares whole keys, so the index stays in order.
TEST(MendedStore, AKeyThatBeginsAnotherGoesBeforeIt) {
  struct Case {
    const char* what;
    FormOp op;  // on record 3
  };
  const Case cases[] = {
      {"NEW beside NEWTON", {FormOp::New, 0, ""}},
      {"search code AB beside ABC", {FormOp::Edit, 1, "AB"}},
      {"post code NE beside NEW", {FormOp::Edit, 6, "NE"}},
      {"phone 000 beside 0000", {FormOp::Edit, 7, "000"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Workdir w;
    writeStore({rec("NEWTON", "NEW", "0000"), rec("ABC", "NEWA", "10000"), rec("ZED", "ZZ", "5")});
    startShell();
    currentRecord = 3;
    runOp(c.op);
    StoreView s = readStore();
    EXPECT_EQ(joined(storeProblems(s)), "");
  }
}

// A record count far beyond the record file (a damaged header) never makes stepping or
// the trawl walk through the slots that are not there: they find the file's records.
TEST(MendedStore, ACountBeyondTheFileStepsOnlyThroughTheFile) {
  Workdir w;
  writeStore({rec("AAA"), rec("BBB")});
  writeAt(kRecordPath, 0, be32(0x7FFFFFFF));
  startShell();
  searchRow(0, "2");
  EXPECT_EQ(currentRecord, 2);
  clickNext();  // from the last record in the file round to the first
  EXPECT_EQ(currentRecord, 1);
  clickPrev();
  EXPECT_EQ(currentRecord, 2);
  searchRow(4, "Company AAA");
  EXPECT_EQ(currentRecord, 1);
  searchRow(4, "nowhere");
  EXPECT_EQ(currentRecord, 1);
}

// An index count far beyond its file never makes a search or a lookup walk through the
// entries that are not there.
TEST(MendedStore, AnIndexCountBeyondTheFileSearchesOnlyTheFile) {
  Workdir w;
  writeStore({rec("AAA"), rec("BBB"), rec("CCC")});
  writeAt(kNameIndexPath, 0, be32(0x7FFFFFFF));
  startShell();
  searchRow(1, "");  // the empty key matches every entry: the first one
  EXPECT_EQ(currentRecord, 1);
  searchRow(1, "CCC");
  EXPECT_EQ(currentRecord, 3);
  searchRow(1, "ZZZ");  // past the last entry the file holds: its record is the nearest
  EXPECT_EQ(currentRecord, 3);
  editLine(1, "ABC");  // the lookup of record 3's entry ends inside the file too
  EXPECT_EQ(readStore().line(3, 1), "ABC");
}

// A record count far beyond the record file never sizes the LETTERS output's work: with
// both lists chosen, only the records in both are written.
TEST(MendedStore, LettersWithACountBeyondTheFileWriteTheListedRecords) {
  Workdir w;
  writeStore({rec("AAA", "AB1", "111"), rec("BBB", "AB2", "222"), rec("CCC", "AB3", "333")});
  writeAt(kRecordPath, 0, be32(0x7FFFFFFF));
  // The lists also name a record far past the end of the file, which no slot holds.
  writeFile("geo/geolst1.dat", be32(4) + be32(1) + be32(2) + be32(0x7FFFFF00));
  writeFile("key/keylst1.dat", be32(4) + be32(2) + be32(3) + be32(0x7FFFFF00));
  startShell();
  click(30 + 57 * 6, 25);  // LETTERS
  for (int column : {1, 2}) click(24 + 57 * column + 20, 80 + 25 * 1 + 10);  // region and profile list 1
  click(24 + 57 * 3 + 20, 80 + 25 * 3 + 10);  // PHONE
  std::string out = readFile("targets/phone11.txt");
  EXPECT_NE(out.find("222"), std::string::npos) << out;
  EXPECT_EQ(out.find("111"), std::string::npos) << out;
  EXPECT_EQ(out.find("333"), std::string::npos) << out;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2) << out;  // the header line and record 2
}

// A record file without a count (empty, or a negative count) is rebuilt as a store of no
// records: empty indexes and deleted list, and the check finds them in order.
TEST(MendedStore, ARecordFileWithoutACountRebuildsAsEmpty) {
  for (const std::string& nad : {std::string(), be32(0xFFFFFFFF) + std::string(2044, '\0')}) {
    SCOPED_TRACE(nad.size());
    Workdir w;
    writeStore({rec("AAA")});
    writeFile(kRecordPath, nad);
    startShell();
    click(30 + 57 * 7, 25);  // MAINT
    click(30, 56 + 20 * 2 + 5);  // REBUILD
    StoreView s = readStore();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(s.count[i], 0);
    EXPECT_EQ(s.deletedCount, 0);
    click(30, 56 + 5);  // INTEGRITY
    EXPECT_EQ(readFile("reports/idxerr.txt"),
              "Namecodes Index: 0 entries OK.\nPostcodes Index: 0 entries OK.\nPhone Nos Index: 0 entries OK.\n");
  }
}
}  // namespace
