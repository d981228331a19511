#include "shell/fields.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "shell/editor.h"
#include "shell/shell.h"
#include "store/dates.h"
#include "store/index.h"
#include "tests/support/filebytes.h"
#include "tests/support/store_fixtures.h"
#include "tests/support/teststore.h"
#include "tests/support/workdir.h"

namespace {
std::string edText(const Editor& ed) { return std::string(ed.buffer, ed.length); }
}  // namespace

TEST(DateText, DecodesPartsAndZeroesThoseOutOfRange) {
  Editor ed;
  struct Case {
    int d, m, y;
    const char* text;
  };
  const Case cases[] = {
      {7, 3, 5, "07 MAR 0005"},     {31, 12, 9999, "31 DEC 9999"},    {0, 0, 0, "00 MMM 0000"},
      {7, 13, 5, "07 MMM 0005"},    {32, 1, 2021, "00 JAN 2021"},     {-1, -1, -1, "00 MMM 0000"},
      {1, 1, 10000, "01 JAN 0000"}, {255, 255, 65535, "00 MMM 0000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ed.length = 0;
    writeEditDate(ed, c.d, c.m, c.y);
    EXPECT_EQ(ed.length, 11);
    EXPECT_EQ(edText(ed), c.text);
    EXPECT_EQ(ed.buffer[11], 0);
  }
}

TEST(DateText, EncodesTheTextAsTyped) {
  Editor ed;
  struct Case {
    const char* text;
    int d, m, y;
    unsigned value;
  };
  const Case cases[] = {
      {"12 JAN 2021", 12, 1, 2021, 0x07E5010C},
      {"31 FEB 2021", 31, 2, 2021, 0x07E5021F},  // no calendar check
      {"00 JAN 2021", 0, 1, 2021, 0x07E50100},
      {"12 XYZ 2021", 12, 0, 2021, 0x07E5000C},  // no month matches: month 0
      {"12 jan 2021", 12, 0, 2021, 0x07E5000C},  // the comparison is exact
      {" 5 MAR 2020", 5, 3, 2020, 0x07E40305},   // leading blank skipped
      {"-5 MAR 2020", 0, 3, 2020, 0x07E40300},   // below 0 gives 0
      {"45 MAR 2020", 0, 3, 2020, 0x07E40300},   // above 31 gives 0
      {"12 MAR -999", 12, 3, 0, 0x0000030C},
      {"12 MAR 20A0", 12, 3, 20, 0x0014030C},  // digits up to the first non-digit
      {"12 MAR +201", 12, 3, 201, 0x00C9030C},
      {"AB MMM     ", 0, 0, 0, 0},
      {"07 DEC 9999", 7, 12, 9999, 0x270F0C07},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ed.date = {77, 77, 77};
    std::string t = c.text;
    t.copy(ed.buffer, 11);
    ed.buffer[11] = 0;
    ed.length = 11;
    EXPECT_EQ(packEditDate(ed), c.value);
    EXPECT_EQ(ed.date.day, c.d);
    EXPECT_EQ(ed.date.month, c.m);
    EXPECT_EQ(ed.date.year, c.y);
  }
}

TEST(DateText, AShortenedTextEndsAtItsLength) {
  Editor ed;
  std::string t = "12 JAN 2021";
  t.copy(ed.buffer, 11);
  ed.length = 5;  // "12 JA": the month and year are gone, though the old bytes are still in editBuffer
  EXPECT_EQ(packEditDate(ed), 12u);
  ed.length = 9;  // "12 JAN 20"
  EXPECT_EQ(packEditDate(ed), (20u << 16) | (1u << 8) | 12u);
  EXPECT_EQ(packDateText("03 APR 1999", 11), (1999u << 16) | (4u << 8) | 3u);
  EXPECT_EQ(packDateText("", 11), 0u);
}

TEST(DateText, EveryValidDateSurvivesTheRoundTrip) {
  Editor ed;
  for (int y : {0, 999, 1900, 2000, 2024, 9999})
    for (int m = 0; m <= 12; ++m)
      for (int d : {0, 1, 9, 10, 28, 31}) {
        writeEditDate(ed, d, m, y);
        ASSERT_EQ(packEditDate(ed), static_cast<unsigned>(y << 16 | m << 8 | d)) << edText(ed);
      }
}

namespace {
void field(Editor& ed, long sb, int le) {
  ed.fieldOffset = sb;
  ed.limit = le;
}
}  // namespace

TEST(Fields, ReadingClampsTheLengthAndStopsAtTheEnd) {
  Editor ed;
  Workdir w;
  writeEmptyStore();
  writeSlot(1, rec("ABCDEFGHIJKLMNOPQRSTUVWXYZ"));
  writeAt(kRecordPath, 2048 + 32, std::string(1, '\xC8'));  // length byte 200 in a 16-character line
  TestStore store;  // the working directory's store, opened as the program opens it
  field(ed, 2048 + 32, 16);
  loadOpenField(ed, *store, StoreFile::kRecords, 1);
  EXPECT_EQ(ed.length, 16);
  EXPECT_STREQ(ed.buffer, "ABCDEFGHIJKLMNOP");
  field(ed, 50 * 2048, 30);  // past the end of the file
  loadOpenField(ed, *store, StoreFile::kRecords, 1);
  EXPECT_EQ(ed.length, 0);
  EXPECT_STREQ(ed.buffer, "");
}

TEST(Fields, SavingWritesOnlyAPendingEditAndLeavesTheTail) {
  Editor ed;
  Workdir w;
  writeEmptyStore();
  FixtureRecord r = rec("X");
  r.lines[3] = "TENLETTERS";
  writeSlot(1, r);
  writeAt(kRecordPath, 0, be32(1));  // record 1 is the store's: its slot may be written
  TestStore store;                   // the working directory's store, opened as the program opens it
  std::string before = readFile(kRecordPath);
  ed.openPanel = 1;
  ed.pendingEdit = -1;
  field(ed, 2048 + 96, 30);
  std::strcpy(ed.buffer, "ABC");
  ed.length = 3;
  EXPECT_EQ(saveOpenField(ed, *store, StoreFile::kRecords, 1).outcome, WriteResult::kNothing);
  EXPECT_EQ(readFile(kRecordPath), before);
  ed.pendingEdit = 1;
  EXPECT_TRUE(saveOpenField(ed, *store, StoreFile::kRecords, 1).ok());
  EXPECT_EQ(ed.pendingEdit, -1);
  EXPECT_EQ(bytesAt(kRecordPath, 2048 + 96, 11),
            "\x03"
            "ABCLETTERS");
  ed.pendingEdit = 1;  // a fixed-length field: editLength characters from its start, no length byte
  field(ed, 2048 + 492, 20);
  std::strcpy(ed.buffer, "SEL");
  ed.length = 3;
  EXPECT_TRUE(saveOpenField(ed, *store, StoreFile::kRecords, 0).ok());
  EXPECT_EQ(bytesAt(kRecordPath, 2048 + 491, 5), std::string("\0SEL\0", 5));
}
