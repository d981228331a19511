#include "tabs/data/data.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "shell/editor.h"
#include "shell/screen.h"
#include "shell/shell.h"
#include "store/record.h"
#include "tabs/tabs.h"
#include "tests/support/filebytes.h"
#include "tests/support/input.h"
#include "tests/support/profile_fixtures.h"
#include "tests/support/recorder.h"
#include "tests/support/workdir.h"

namespace {
constexpr unsigned long kTeal = 0x66DDCC;
void dataTab() { click(212, 25); }
void editMeta() { click(260, 370); }
void editData() { click(340, 370); }
int rowY(int r) { return 80 + 17 * r; }
void clickLabel(int r, int x = 220) { click(x, rowY(r)); }
void clickValue(int r, int x = 390) { click(x, rowY(r)); }

std::string value(int rec, int r) { return recordBytes(rec, 1536 + 16L * r, 16); }

class Data : public ::testing::Test {
 protected:
  Workdir w;
  void SetUp() override { writeStoreWithRecords(2); }
};
}  // namespace

TEST_F(Data, DrawsCompanyLabelsAndValuesInRowColours) {
  writeRecordBytes(1, 0, lenText(std::string(30, 'C')));
  writeRecordBytes(1, 96, lenText("Street 1"));  // name line 3
  writeRecordBytes(1, 352, lenText("Ann"));
  writeRecordBytes(1, 384, lenText("Buyer"));
  writeKeysBytes(8704 + 32 * 3, keySlot("Turnover"));
  writeKeysBytes(8704 + 32 * 9, std::string(1, 28) + std::string(31, 'M'));  // above 25: 25 shown
  writeRecordBytes(1, 1536 + 16 * 3, lenText("1.2M"));
  writeRecordBytes(1, 1536 + 16 * 9, std::string(1, char(200)) + std::string(15, 'v'));
  startShell();
  dataTab();
  EXPECT_EQ(textAt(24, 89)->s, std::string(29, 'C'));
  EXPECT_EQ(textAt(24, 123)->s, "Street 1");
  EXPECT_EQ(textAt(24, 225)->s, "Ann");
  EXPECT_EQ(textAt(24, 225)->colour, kTeal);
  EXPECT_EQ(textAt(24, 242)->s, "Buyer");
  EXPECT_EQ(textAt(212, 89 + 17 * 3)->s, "Turnover");
  EXPECT_EQ(textAt(212, 89 + 17 * 3)->colour, kForm);
  EXPECT_EQ(textAt(212, 89 + 17 * 9)->s, std::string(25, 'M'));
  EXPECT_EQ(textAt(212, 89 + 17 * 9)->colour, kTeal);
  EXPECT_EQ(textAt(380, 89 + 17 * 3)->s, "1.2M");
  EXPECT_EQ(textAt(380, 89 + 17 * 9)->s, std::string(15, 'v'));
  EXPECT_EQ(textAt(33, 375)->s, "  SPARE  ");
  EXPECT_TRUE(drewText("META DATA"));
  EXPECT_EQ(textAt(24, 207)->colour, 0x00FFFFu);
}

TEST_F(Data, WithBothModesOffColumnClicksAndSpareButtonsDoNothing) {
  startShell();
  dataTab();
  clearRecorded();
  clickLabel(0);
  clickValue(0);
  for (int x : {30, 110, 190}) click(x, 370);
  EXPECT_EQ(shellPages().data.litButtons, 0);
  EXPECT_FALSE(fieldOpen(shellApp().editor));
  for (const Op& op : recorded) EXPECT_NE(op.colour, kText) << op.s;  // nothing lit, nothing opened
}

TEST_F(Data, EditDataSavesValuesPerRecordAndMovesWithReturn) {
  Editor& ed = shellApp().editor;
  writeRecordBytes(1, 1536 + 16 * 15, lenText("OLD") + "xxxxxxxxxxxx");
  startShell();
  dataTab();
  editData();
  EXPECT_EQ(shellPages().data.litButtons, 16);
  click(380 + 6 * 3, 349);  // row 15 reaches down to y 349
  EXPECT_EQ(ed.openRow, 15);
  EXPECT_EQ(ed.cursor, 3);
  type("!");
  press(XK_Return);
  EXPECT_EQ(value(1, 15), "\x04OLD!xxxxxxxxxxx");
  EXPECT_EQ(ed.openRow, 0);  // wrapped to row 0 and opened
  EXPECT_EQ(ed.openPanel, 10);
  type("first");
  editData();  // switching the mode off saves the field
  EXPECT_EQ(value(1, 0).substr(0, 6),
            "\x05"
            "first");
  EXPECT_EQ(value(2, 0), std::string(16, '\0'));
  shellApp().record = 2;
  dataTab();
  EXPECT_EQ(textAt(380, 89), nullptr);
}

TEST_F(Data, SwitchingToTheOtherModeSavesTheOpenLabel) {
  Editor& ed = shellApp().editor;
  startShell();
  dataTab();
  editMeta();
  clickLabel(3, 206);
  EXPECT_EQ(ed.cursor, 0);
  type("Staff");
  editData();
  EXPECT_EQ(keysBytes(8704 + 96, 6), "\x05Staff");
  EXPECT_EQ(shellPages().data.litButtons, 16);
  EXPECT_EQ(textAt(261, 375)->colour, kLabel);
  EXPECT_EQ(textAt(337, 375)->colour, kText);
  ASSERT_NE(textAt(212, 87 + 17 * 3), nullptr);  // the field's own baseline
  EXPECT_EQ(textAt(212, 87 + 17 * 3)->colour, kForm);
  EXPECT_FALSE(fieldOpen(ed));
}

TEST_F(Data, OpeningAnotherRowDropsTheChangeAndAnUnchangedSaveWritesNothing) {
  writeKeysBytes(8704 + 32 * 5, std::string(1, 28) + std::string(31, 'q'));  // overlong label
  startShell();
  dataTab();
  editMeta();
  clickLabel(3);
  type("lost");
  clickLabel(5);
  press(XK_Down);  // saves row 5 unchanged, opens row 6
  editMeta();
  EXPECT_EQ(keysBytes(8704 + 96, 32), std::string(32, '\0'));
  EXPECT_EQ(keysBytes(8704 + 160, 32), std::string(1, 28) + std::string(31, 'q'));
}

TEST_F(Data, ModeOnAndOffWithoutAFieldChangesNothing) {
  startShell();
  dataTab();
  std::string keys = readFile("db/contacts.keys"), records = readFile("db/contacts.nad");
  editMeta();
  editMeta();
  editData();
  editData();
  EXPECT_EQ(shellPages().data.litButtons, 0);
  EXPECT_EQ(readFile("db/contacts.keys"), keys);
  EXPECT_EQ(readFile("db/contacts.nad"), records);
}

TEST_F(Data, EscapeAbandonsTheValue) {
  writeRecordBytes(1, 1536, lenText("keep"));
  startShell();
  dataTab();
  editData();
  clickValue(0);
  type("XX");
  press(XK_Escape);
  EXPECT_EQ(textAt(380, 87)->s, "keep");
  editData();
  EXPECT_EQ(value(1, 0).substr(0, 5), "\x04keep");
}
