// The record display: status line, name lines, and the post area from the postal code.
#include "tabs/address/display.h"

#include <gtest/gtest.h>

#include "shell/screen.h"
#include "shell/shell.h"
#include "store/namelines.h"
#include "store/record.h"
#include "tests/support/address_fixtures.h"
#include "tests/support/filebytes.h"
#include "tests/support/recorder.h"
#include "tests/support/store_fixtures.h"
#include "tests/support/workdir.h"

namespace {
const FixtureRecord kRec = {{"ACME WIDGETS LTD", "ACME", "Unit 4", "High Street", "Leeds", "West Yorkshire",
                             "LS1 4AB", "0113 496 0000", "07700 900000", "sales@acme.example", "www.acme.example",
                             "Jo Bloggs", "Buyer", "ACME2"}};

// A map whose area 0 has the code (LS unless told), outlined by one segment.
void writeAreaMap(int code = 'L' << 8 | 'S') {
  MapImage m;
  m.area(0, code, 0, 2);
  m.point(0, -20, 10);
  m.point(1, -18, 12);
  m.write();
}

int areaLines() {
  int n = 0;
  for (const Op& op : recorded) n += op.kind == Op::Line && op.colour == kBox;
  return n;
}

int nameLinesDrawn() {
  int n = 0;
  for (int i = 0; i < 14; ++i) n += textAt(124, 88 + 18 * i) != nullptr;
  return n;
}
}  // namespace

TEST(Display, StatusLineCountsRecordsEntriesAndDeleted) {
  Workdir w;
  std::vector<FixtureRecord> book(12, kRec);
  book[2].deleted = book[3].deleted = true;
  writeStore(book);
  startShell();
  shellApp().record = 5;
  showRecord(shellApp());
  const Op* status = textAt(124, 70);
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->s, "5 of 12 [10+2]");
  EXPECT_EQ(status->colour, kText);
  EXPECT_TRUE(filled(119, 55, 198, 275, kPanel));
}

TEST(Display, ShowsTheNameLinesAndOutlinesThePostArea) {
  Workdir w;
  writeStore({rec("OTHER"), kRec});
  writeAreaMap();
  startShell();
  shellApp().record = 2;
  showRecord(shellApp());
  for (int i = 0; i < 14; ++i) {
    SCOPED_TRACE(i);
    const Op* t = textAt(124, 88 + 18 * i);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->s, kRec.lines[i]);
    EXPECT_EQ(t->colour, kText);
  }
  EXPECT_TRUE(filled(327, 55, 149, 175, kPanel));
  EXPECT_EQ(areaLines(), 1);
}

TEST(Display, DeletedRecordShowsStatusAndMapOnly) {
  Workdir w;
  FixtureRecord gone = kRec;
  gone.deleted = true;
  writeStore({gone});
  writeAreaMap();
  startShell();
  showRecord(shellApp());
  EXPECT_NE(textAt(124, 70), nullptr);
  EXPECT_EQ(nameLinesDrawn(), 0);
  EXPECT_TRUE(filled(327, 55, 149, 175, kPanel));
  EXPECT_EQ(areaLines(), 0);
}

// Slots that end early or hold bad lengths show the lines before the fault and no more.
TEST(Display, ReadingStopsAtABadLengthOrTheEndOfTheFile) {
  AppState& app = shellApp();
  struct Case {
    const char* what;
    int cut;
    int badLine;
    int currentRecord;
    int count;
    int lines;
    int area;
  };
  const Case cases[] = {
      {"whole record", -1, -1, 1, 1, 14, 1},
      {"length 200 in line 3", -1, 3, 1, 1, 3, 0},
      {"length 31 in line 7", -1, 7, 1, 1, 7, 1},
      {"file ends inside line 3", 2048 + 100, -1, 1, 1, 3, 0},
      {"file ends after the header", 2048, -1, 1, 1, 0, 0},
      {"header counts more records than the file holds", -1, -1, 3, 3, 0, 0},
      {"record number 0 is the header, not a record", -1, -1, 0, 1, 0, 0},
      {"record number beyond RD", -1, -1, 2, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Workdir w;
    writeStore({kRec, kRec});
    writeAreaMap();
    if (c.badLine >= 0)
      writeAt(kRecordPath, 2048 + 32 * c.badLine, std::string(1, static_cast<char>(c.badLine == 3 ? 200 : 31)));
    writeAt(kRecordPath, 0, be32(static_cast<uint32_t>(c.count)));
    if (c.cut >= 0) writeFile(kRecordPath, readFile(kRecordPath).substr(0, static_cast<size_t>(c.cut)));
    startShell();
    app.record = c.currentRecord;
    showRecord(shellApp());
    EXPECT_EQ(nameLinesDrawn(), c.lines);
    EXPECT_EQ(areaLines(), c.area);
  }
}

TEST(Display, PostalCodeOfOneCharacterOutlinesNothing) {
  Workdir w;
  FixtureRecord one = kRec;
  one.lines[6] = 'L';
  writeStore({one});
  writeAreaMap('L' << 8);  // an area coded with a zero second character
  startShell();
  showRecord(shellApp());
  EXPECT_EQ(areaLines(), 0);
}

// Manchester is on the map as M1 only; a record in M4 is outlined there all the same.
TEST(Display, DistrictOfAOneLetterAreaOutlinesTheLettersDistrictOne) {
  Workdir w;
  FixtureRecord m4 = kRec;
  m4.lines[6] = "M4 1AB";
  writeStore({m4});
  writeAreaMap('M' << 8 | '1');
  startShell();
  showRecord(shellApp());
  EXPECT_EQ(areaLines(), 1);
}

TEST(Display, ReadNamesLeavesUnreadLinesEmpty) {
  Workdir w;
  writeStore({kRec});
  writeAt(kRecordPath, 2048 + 32 * 5, "\x63");
  startShell();
  std::string lines[14];
  lines[9] = "stale";
  EXPECT_EQ(readFormLines(*shellApp().store, 1, lines), 5);
  EXPECT_EQ(lines[4], "Leeds");
  for (int i = 5; i < 14; ++i) EXPECT_EQ(lines[i], "") << i;
}
