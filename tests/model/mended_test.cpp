// Regression tests of store faults that the model test and the fuzz targets found.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "shell/shell.h"
#include "store/record.h"
#include "store/store.h"
#include "tabs/data/data.h"
#include "tabs/diary/diary.h"
#include "tests/support/filebytes.h"
#include "tests/support/input.h"
#include "tests/support/recorder.h"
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
    MemoryWorkdir w;
    writeStore({rec("NEWTON", "NEW", "0000"), rec("ABC", "NEWA", "10000"), rec("ZED", "ZZ", "5")});
    startShell();
    shellApp().record = 3;
    runOp(c.op);
    StoreView s = readStore();
    EXPECT_EQ(joined(storeProblems(s)), "");
  }
}

// A record count far beyond the record file (a damaged header) never makes stepping or
// the trawl walk through the slots that are not there: they find the file's records.
TEST(MendedStore, ACountBeyondTheFileStepsOnlyThroughTheFile) {
  AppState& app = shellApp();
  MemoryWorkdir w;
  writeStore({rec("AAA"), rec("BBB")});
  writeAt(kRecordPath, 0, be32(0x7FFFFFFF));
  startShell();
  searchRow(0, "2");
  EXPECT_EQ(app.record, 2);
  clickNext();  // from the last record in the file round to the first
  EXPECT_EQ(app.record, 1);
  clickPrev();
  EXPECT_EQ(app.record, 2);
  searchRow(4, "Company AAA");
  EXPECT_EQ(app.record, 1);
  searchRow(4, "nowhere");
  EXPECT_EQ(app.record, 1);
}

// An index count far beyond its file never makes a search or a lookup walk through the
// entries that are not there.
TEST(MendedStore, AnIndexCountBeyondTheFileSearchesOnlyTheFile) {
  AppState& app = shellApp();
  MemoryWorkdir w;
  writeStore({rec("AAA"), rec("BBB"), rec("CCC")});
  writeAt(kNameIndexPath, 0, be32(0x7FFFFFFF));
  startShell();
  searchRow(1, "");  // the empty key matches every entry: the first one
  EXPECT_EQ(app.record, 1);
  searchRow(1, "CCC");
  EXPECT_EQ(app.record, 3);
  searchRow(1, "ZZZ");  // past the last entry the file holds: its record is the nearest
  EXPECT_EQ(app.record, 3);
  editLine(1, "ABC");  // the lookup of record 3's entry ends inside the file too
  EXPECT_EQ(readStore().line(3, 1), "ABC");
}

// A record count far beyond the record file never sizes the LETTERS output's work: with
// both lists chosen, only the records in both are written.
TEST(MendedStore, LettersWithACountBeyondTheFileWriteTheListedRecords) {
  MemoryWorkdir w;
  writeStore({rec("AAA", "AB1", "111"), rec("BBB", "AB2", "222"), rec("CCC", "AB3", "333")});
  writeAt(kRecordPath, 0, be32(0x7FFFFFFF));
  // The lists also name a record far past the end of the file, which no slot holds.
  writeFile("geo/geolst1.dat", be32(4) + be32(1) + be32(2) + be32(0x7FFFFF00));
  writeFile("key/keylst1.dat", be32(4) + be32(2) + be32(3) + be32(0x7FFFFF00));
  startShell();
  click(30 + 57 * 6, 25);                                                    // LETTERS
  for (int column : {1, 2}) click(24 + 57 * column + 20, 80 + 25 * 1 + 10);  // region and profile list 1
  click(24 + 57 * 3 + 20, 80 + 25 * 3 + 10);                                 // PHONE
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
    MemoryWorkdir w;
    writeStore({rec("AAA")});
    writeFile(kRecordPath, nad);
    startShell();
    click(30 + 57 * 7, 25);      // MAINT
    click(30, 56 + 20 * 2 + 5);  // REBUILD
    StoreView s = readStore();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(s.count[i], 0);
    EXPECT_EQ(s.deletedCount, 0);
    click(30, 56 + 5);  // INTEGRITY
    EXPECT_EQ(readFile("reports/idxerr.txt"),
              "Namecodes Index: 0 entries OK.\nPostcodes Index: 0 entries OK.\nPhone Nos Index: 0 entries OK.\n");
    click(30, 25);  // ADDRESS: NEW works again, where the count of -1 refused it for ever
    clickNew();
    EXPECT_EQ(shellApp().store->recordCount, 1);
    EXPECT_EQ(readStore().line(1, 0), "NEW");
  }
}
}  // namespace

namespace {
// Twelve records; the last one deleted and listed, so that NEW would take its slot.
std::vector<FixtureRecord> twelve() {
  std::vector<FixtureRecord> recs;
  for (int r = 1; r <= 12; ++r)
    recs.push_back(rec('R' + std::to_string(r), std::string("AB").append(std::to_string(r)), std::to_string(r)));
  recs[11].deleted = true;
  return recs;
}

void maint(int row) {
  click(30 + 57 * 7, 25);
  click(30, 56 + 20 * row + 5);
}
}  // namespace

// A record count too low, zero, impossible or beyond the file, or a file cut inside the
// last slot: the check reports it, NEW refuses rather than write over a record, and
// REBUILD sets the count to the last slot holding a record (making that slot whole),
// indexing every record and overwriting none. NEW then works again.
TEST(MendedStore, ADamagedRecordCountLosesNoRecord) {
  AppState& app = shellApp();
  struct Case {
    const char* what;
    uint32_t count;
    long cut;          // the record file's length, or -1 for all of it
    const char* line;  // what the check reports of the record file
    const char* row;   // the REBUILD row's word
  };
  const Case cases[] = {
      {"too low", 6, -1, "Records: slot 12 after the count 6 holds a record.\n", "COUNT NOW 12"},
      {"zero", 0, -1, "Records: slot 12 after the count 0 holds a record.\n", "COUNT NOW 12"},
      {"minus one", 0xFFFFFFFF, -1, "Records: count -1 does not fit the file; the last record is in slot 12.\n",
       "COUNT NOW 12"},
      {"beyond the file", 5000, -1, "Records: count 5000 does not fit the file; the last record is in slot 12.\n",
       "COUNT NOW 12"},
      {"last slot cut", 12, 12 * 2048 + 100, "Records: the file ends inside slot 12.\n", "DONE"},
      {"beyond a cut file", 40, 12 * 2048 + 100,
       "Records: count 40 does not fit the file; the last record is in slot 12.\n", "COUNT NOW 12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryWorkdir w;
    writeStore(twelve(), 4);
    writeAt(kRecordPath, 0, be32(c.count));
    if (c.cut >= 0) writeFile(kRecordPath, readFile(kRecordPath).substr(0, static_cast<size_t>(c.cut)));
    std::string slots = readFile(kRecordPath).substr(2048);
    startShell();
    maint(0);
    std::string report = readFile("reports/idxerr.txt");
    EXPECT_NE(report.find(c.line), std::string::npos) << report;
    EXPECT_EQ(textAt(390, 67)->s, "ERRORS");
    click(30, 25);  // ADDRESS
    clickNew();
    EXPECT_EQ(textAt(329, 378)->s, "INDEX CORRUPT: REBUILD");
    EXPECT_TRUE(readFile(kRecordPath).substr(2048) == slots) << "NEW wrote into the record file";
    maint(2);
    EXPECT_EQ(textAt(390, 107)->s, c.row);
    EXPECT_EQ(app.store->recordCount, 12);
    StoreView s = readStore();
    EXPECT_EQ(joined(storeProblems(s)), "");  // records 1 to 11 indexed, 12 listed
    EXPECT_TRUE(s.nad.substr(2048, slots.size()) == slots) << "REBUILD changed a record";
    if (c.cut >= 0) {
      EXPECT_EQ(s.nad.size(), 13u * 2048);  // the cut slot made whole
    }
    maint(0);
    EXPECT_EQ(textAt(390, 67)->s, "OK");
    click(30, 25);
    clickNew();
    EXPECT_EQ(app.record, 12);  // the listed slot, not one of the records
    EXPECT_TRUE(readStore().nad.substr(2048, 11 * 2048) == slots.substr(0, 11 * 2048)) << "NEW wrote over a record";
  }
}

// A record file cut inside slot 9 with a count of 10: no page writes into slot 9 or 10,
// which would grow the file with phantom records; each refusal says INDEX CORRUPT:
// REBUILD. A record the file holds whole is written as ever.
TEST(MendedStore, PagesWriteOnlySlotsTheFileHolds) {
  AppState& app = shellApp();
  struct Case {
    const char* what;
    void (*act)();
  };
  const Case cases[] = {
      {"PROFILE SIC and date",
       [] {
         click(90, 25);
         click(372, 210);  // SIC
         type("12345");
         click(300, 320);  // the first date saves the SIC
         type("01 JAN 2024");
         click(300, 320);
       }},
      {"PROFILE selector code",
       [] {
         click(90, 25);
         click(330, 270);
         type("SEL");
         click(372, 210);
       }},
      {"DIARY new entry",
       [] {
         click(150, 25);
         click(30, 370);  // NEW ENTRY writes the dated entry at once
         type("called");
         click(30, 370);
       }},
      {"DATA value",
       [] {
         click(212, 25);
         click(340, 370);  // EDIT DATA
         click(390, 80);
         type("v");
         press(XK_Return);
       }},
      {"ADDRESS name line",
       [] {
         click(30, 25);
         editLine(2, "Street");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryWorkdir w;
    writeStore(std::vector<FixtureRecord>(10, rec("R")));
    writeFile(kRecordPath, readFile(kRecordPath).substr(0, 9 * 2048 + 1024));
    const std::string nad = readFile(kRecordPath);
    for (int r : {10, 9}) {
      SCOPED_TRACE(r);
      closeOpenStore(app);
      startShell();  // the DIARY and DATA modes start unlit
      app.record = r;
      c.act();
      EXPECT_TRUE(readFile(kRecordPath) == nad) << "a page wrote into the record file";
      if (r == 9) {  // a slot begun in the file: each page tries and is refused
        EXPECT_EQ(messageShown(), "INDEX CORRUPT: REBUILD");
      }
    }
    closeOpenStore(app);
    startShell();
    app.record = 3;
    c.act();
    EXPECT_FALSE(readFile(kRecordPath) == nad) << "the page wrote nothing into a whole slot";
    EXPECT_EQ(fileSize(kRecordPath), static_cast<long>(nad.size()));
  }
}
