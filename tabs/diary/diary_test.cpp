#include "tabs/diary/diary.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "shell/editor.h"
#include "shell/screen.h"
#include "shell/shell.h"
#include "store/store.h"
#include "tabs/tabs.h"
#include "tests/support/filebytes.h"
#include "tests/support/input.h"
#include "tests/support/profile_fixtures.h"
#include "tests/support/recorder.h"
#include "tests/support/workdir.h"

namespace {
enum { NewEntry, EditDate, EditText, Insert, Delete, Help };
void button(int i) { click(30 + 76 * i, 370); }
void diaryTab() { click(150, 25); }
int rowY(int e) { return 81 + 17 * e; }
void clickText(int e, int x = 150) { click(x, rowY(e)); }
void clickDate(int e, int x = 40) { click(x, rowY(e)); }

std::string entry(int e) { return recordBytes(1, 512 + 64L * e, 64); }
std::string today(const std::string& text) { return diaryEntry(2024, 6, 15, text); }
std::string e(int i) { return diaryEntry(2020, 1, i + 1, "entry " + std::to_string(i)); }

// A diary of n entries "entry 0" .. dated 01 JAN 2020, 02 JAN 2020, ...
void writeDiary(int n) {
  std::string d;
  for (int i = 0; i < n; ++i) d += e(i);
  writeRecordBytes(1, 512, d);
}

class Diary : public ::testing::Test {
 protected:
  Workdir w;
  void SetUp() override {
    writeStoreWithRecords(2);
    setTodayTo(2024, 6, 15);
  }
};
}  // namespace

TEST_F(Diary, DrawsTheHeadingAndTheEntriesUpToTheFirstEmptyOne) {
  writeRecordBytes(1, 352, lenText("Ann Smith"));  // 9 characters
  writeRecordBytes(1, 0, lenText("ACME"));
  writeDiary(3);
  writeRecordBytes(1, 512 + 64, diaryEntry(2020, 1, 2, ""));  // entry 1 empty: the diary ends there
  writeRecordBytes(1, 512 + 64 * 2 + 4, std::string(1, char(200)) + std::string(59, 'L'));
  startShell();
  diaryTab();
  EXPECT_EQ(textAt(30, 70)->s, "Ann Smith");
  EXPECT_EQ(textAt(94, 70)->s, "ACME");
  EXPECT_EQ(textAt(30, 90)->s, "01 JAN 2020");
  EXPECT_EQ(textAt(30, 90)->colour, kForm);
  EXPECT_EQ(textAt(118, 90)->s, "entry 0");
  EXPECT_EQ(textAt(118, 90)->colour, kLabel);
  EXPECT_EQ(textAt(30, 107), nullptr);
  EXPECT_EQ(textAt(118, 124), nullptr);
  EXPECT_EQ(shellPages().diary.entryCount, 1);
}

TEST_F(Diary, AnOverlongTextIsDrawnAs59Characters) {
  writeRecordBytes(1, 512, packed(2020, 13, 99) + std::string(1, char(60)) + std::string(59, 'T'));
  startShell();
  diaryTab();
  EXPECT_EQ(textAt(30, 90)->s, "00 MMM 2020");
  EXPECT_EQ(textAt(118, 90)->s, std::string(59, 'T'));
}

TEST_F(Diary, NewEntryGoesAfterTheLastAndCountsOnceSaved) {
  TabPages& pages = shellPages();
  Editor& ed = shellApp().editor;
  writeDiary(3);
  startShell();
  diaryTab();
  button(NewEntry);
  EXPECT_EQ(recordBytes(1, 512 + 64 * 3, 5), packed(2024, 6, 15) + '\0');
  EXPECT_EQ(ed.openPanel, 8);
  EXPECT_EQ(ed.openRow, 3);
  type("Called back");
  button(NewEntry);
  EXPECT_EQ(entry(3), today("Called back"));
  EXPECT_EQ(pages.diary.entryCount, 4);
  EXPECT_EQ(pages.diary.litButtons, 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(entry(i), e(i));
}

TEST_F(Diary, NewEntryInAFullDiaryShuntsUp) {
  writeDiary(16);
  startShell();
  diaryTab();
  button(NewEntry);
  type("latest");
  button(NewEntry);
  EXPECT_EQ(entry(0), e(0));
  for (int i = 1; i < 15; ++i) EXPECT_EQ(entry(i), e(i + 1)) << i;
  EXPECT_EQ(entry(15), today("latest"));
  EXPECT_EQ(shellPages().diary.entryCount, 16);
}

TEST_F(Diary, ANewEntryAbandonedByAnotherButtonIsNotCounted) {
  TabPages& pages = shellPages();
  writeDiary(2);
  startShell();
  diaryTab();
  button(NewEntry);
  type("lost");
  button(EditDate);
  EXPECT_EQ(entry(2), today(""));
  EXPECT_EQ(pages.diary.entryCount, 2);
  EXPECT_EQ(pages.diary.litButtons, 2);
  button(EditDate);  // nothing open: nothing saved
  EXPECT_EQ(entry(2), today(""));
}

TEST_F(Diary, InsertShuntsDownAndOpensADatedBlankEntry) {
  TabPages& pages = shellPages();
  Editor& ed = shellApp().editor;
  writeDiary(3);
  startShell();
  diaryTab();
  button(Insert);
  clickText(1);
  EXPECT_EQ(entry(0), e(0));
  EXPECT_EQ(entry(1), packed(2024, 6, 15) + std::string(60, ' '));
  EXPECT_EQ(entry(2), e(1));
  EXPECT_EQ(entry(3), e(2));
  EXPECT_EQ(pages.diary.entryCount, 4);
  EXPECT_EQ(ed.openPanel, 8);
  EXPECT_EQ(ed.cursor, 0);
  EXPECT_EQ(ed.length, 32);
  press(XK_Delete);
  type("X");
  clickText(3);  // inserts again before row 3; the typing on row 1 is dropped
  EXPECT_EQ(entry(1), packed(2024, 6, 15) + std::string(60, ' '));
  EXPECT_EQ(entry(4), e(2));
  type("Y");
  button(Insert);  // saves the open text
  std::string y = packed(2024, 6, 15) + std::string(1, 32) + "Y" + std::string(58, ' ');
  EXPECT_EQ(entry(3), y);
  EXPECT_EQ(pages.diary.litButtons, 0);
}

TEST_F(Diary, RefusedShuntsPrintTheirLineAndChangeNothing) {
  struct Case {
    int entries;
    int row;
    int button;
    const char* line;
  };
  const Case cases[] = {
      {16, 4, Insert, "LL=16 LN=4\n"},
      {3, 3, Insert, "LL=3 LN=3\n"},
      {3, 5, Delete, "delShunt(): LL=3 LN=5\n"},
      {0, 0, Delete, "delShunt(): LL=0 LN=0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    closeOpenStore(shellApp());
    writeStoreWithRecords(1);
    writeDiary(c.entries);
    startShell();
    shellPages().diary.litButtons = 0;
    diaryTab();
    std::string before = readFile("db/contacts.nad");
    button(c.button);
    testing::internal::CaptureStdout();
    clickText(c.row);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
    EXPECT_EQ(readFile("db/contacts.nad"), before);
    EXPECT_NE(shellApp().editor.openPanel, 8);  // a refused insertion opens no field
  }
}

TEST_F(Diary, DeleteShuntsUpAndEndsTheMode) {
  TabPages& pages = shellPages();
  writeDiary(3);
  startShell();
  diaryTab();
  button(Delete);
  EXPECT_EQ(textAt(345, 375)->colour, kText);
  clickDate(0);
  EXPECT_EQ(entry(0), e(1));
  EXPECT_EQ(entry(1), e(2));
  EXPECT_EQ(entry(2), std::string(64, '\0'));
  EXPECT_EQ(pages.diary.entryCount, 2);
  EXPECT_EQ(pages.diary.litButtons, 0);
  EXPECT_EQ(textAt(345, 375)->colour, kLabel);
  clickDate(0);  // the mode has ended
  EXPECT_EQ(entry(0), e(1));
}

TEST_F(Diary, DeletingTheLastRowOfAFullDiary) {
  writeDiary(16);
  startShell();
  diaryTab();
  button(Delete);
  clickText(15);
  EXPECT_EQ(entry(15), std::string(64, '\0'));
  EXPECT_EQ(entry(14), e(14));
  EXPECT_EQ(shellPages().diary.entryCount, 15);
}

TEST_F(Diary, EditDateAndEditTextOpenTheirColumnOnly) {
  Editor& ed = shellApp().editor;
  writeDiary(3);
  startShell();
  diaryTab();
  button(EditText);
  clickDate(1);  // date column while EDIT TEXT is lit
  EXPECT_NE(ed.openPanel, 7);
  clickText(1, 116 + 6 * 5);
  EXPECT_EQ(ed.openPanel, 8);
  EXPECT_EQ(ed.cursor, 5);
  press(XK_End);
  type("!");
  press(XK_Return);  // Return only moves the cursor home
  EXPECT_EQ(entry(1), e(1));
  EXPECT_EQ(ed.cursor, 0);
  button(EditText);
  EXPECT_EQ(entry(1), diaryEntry(2020, 1, 2, "entry 1!"));
  button(EditDate);
  clickDate(2, 24);
  EXPECT_EQ(ed.openPanel, 7);
  EXPECT_EQ(ed.cursor, 0);
  type("24 dec 1999");  // overwrites "03 JAN 2020" from the start
  button(EditDate);
  EXPECT_EQ(recordBytes(1, 512 + 128, 4), packed(1999, 12, 24));
}

TEST_F(Diary, EditingStopsAtTheFirstEmptyRow) {
  Editor& ed = shellApp().editor;
  writeDiary(2);
  startShell();
  diaryTab();
  button(EditText);
  clickText(3);  // beyond row n = 2
  EXPECT_NE(ed.openPanel, 8);
  clickText(2);
  EXPECT_EQ(ed.openPanel, 8);
  EXPECT_EQ(ed.openRow, 2);
  type("third");
  button(EditText);
  EXPECT_EQ(recordBytes(1, 512 + 128 + 4, 6), "\x05third");
  button(NewEntry);  // the saved row counts: the new entry is row 3, not row 2
  EXPECT_EQ(ed.openRow, 3);
  EXPECT_EQ(recordBytes(1, 512 + 128 + 4, 6), "\x05third");
}

TEST_F(Diary, TypingAbandonedBySwitchingModesIsNeverSaved) {
  writeDiary(2);
  startShell();
  diaryTab();
  button(EditText);
  clickText(0);
  type("zzz");
  button(EditDate);  // abandons the text
  button(EditText);
  button(EditText);  // nothing open: nothing saved
  EXPECT_EQ(entry(0), e(0));
  EXPECT_EQ(textAt(118, 90)->s, "entry 0");
}

TEST_F(Diary, ClicksOutsideTheRowsDoNothing) {
  writeDiary(16);
  startShell();
  diaryTab();
  std::string before = readFile("db/contacts.nad");
  for (int b : {Delete, Insert, EditText}) {
    button(b);
    for (int y : {348, 349, 75}) click(150, y);
    EXPECT_EQ(readFile("db/contacts.nad"), before);
    EXPECT_NE(shellApp().editor.openPanel, 8);
  }
}

TEST_F(Diary, ModesSurviveLeavingTheTab) {
  writeDiary(1);
  startShell();
  diaryTab();
  button(EditText);
  click(90, 25);
  diaryTab();
  EXPECT_EQ(textAt(185, 375)->colour, kText);
  EXPECT_FALSE(fieldOpen(shellApp().editor));
  type("x");
  EXPECT_EQ(entry(0), e(0));
}

TEST_F(Diary, ARefusedInsertKeepsTheOpenTextOnItsOwnRow) {
  writeDiary(15);
  startShell();
  diaryTab();
  button(Insert);
  clickText(0);  // the diary is full now, with row 0 open
  type("CALL");
  testing::internal::CaptureStdout();
  clickText(5);  // refused: the diary is full
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "LL=16 LN=5\n");
  button(Insert);  // saves the text of row 0, the row it was typed on
  EXPECT_EQ(entry(0), packed(2024, 6, 15) + std::string(1, 32) + "CALL" + std::string(55, ' '));
  EXPECT_EQ(entry(5), e(4));
}
