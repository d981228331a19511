#include "tabs/profile/keycolumns.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "shell/editor.h"
#include "shell/screen.h"
#include "shell/shell.h"
#include "store/keys.h"
#include "tabs/tabs.h"
#include "tests/support/filebytes.h"
#include "tests/support/input.h"
#include "tests/support/profile_fixtures.h"
#include "tests/support/recorder.h"
#include "tests/support/workdir.h"

namespace {
constexpr long kWords = 2048 + 456;  // record 1's value word of key 0

int rowY(int i) { return 85 + 17 * i; }  // a y inside click row i
void clickName(int k) { click(40, rowY(k)); }
void clickValue(int v) { click(150, rowY(v)); }
void profileTab() { click(90, 25); }
void editNamesButton() { click(30, 370); }
void editValuesButton() { click(110, 370); }

std::string word(int k) { return bytesAt("db/contacts.nad", kWords + 2 * k, 2); }

// All sixteen values of key k named "k.v".
void nameAllValues(int k) {
  for (int v = 0; v < 16; ++v) writeKeysBytes(keyValueAt(k, v), keySlot(std::to_string(k) + "." + std::to_string(v)));
}

class Keys : public ::testing::Test {
 protected:
  Workdir w;
  void SetUp() override { writeStoreWithRecords(2); }
};
}  // namespace

TEST_F(Keys, AZeroKeysFileShowsNothingAndSelectingAKeyClearsItsWord) {
  writeRecordBytes(1, 456, be16(0xFFFF) + be16(0x1234) + be16(0xFFFF));
  startShell();
  profileTab();
  EXPECT_EQ(word(0), be16(0xFFFF));  // the summary view writes nothing
  clearRecorded();
  clickName(2);
  EXPECT_EQ(shellPages().profile.selectedKey, 2);
  EXPECT_EQ(word(2), be16(0));
  EXPECT_EQ(word(1), be16(0x1234));  // other keys untouched
  EXPECT_EQ(word(0), be16(0xFFFF));
  for (int v = 0; v < 16; ++v) EXPECT_EQ(textAt(140, 88 + 17 * v), nullptr);
}

TEST_F(Keys, TickingAValueFlipsItsBitInTheRecord) {
  nameAllValues(3);
  writeKeysBytes(keyNameAt(3), keySlot("SIZE"));
  writeRecordBytes(1, 456 + 6, be16(0x0001));
  startShell();
  profileTab();
  clickName(3);
  clickValue(15);
  EXPECT_EQ(word(3), be16(0x8001));
  ASSERT_NE(textAt(140, 88 + 17 * 15), nullptr);
  EXPECT_EQ(textAt(140, 88 + 17 * 15)->colour, kText);
  EXPECT_EQ(textAt(140, 88 + 17 * 15)->s, "3.15");
  EXPECT_EQ(textAt(30, 88 + 17 * 3)->colour, kText);  // the selected key's name
  clickValue(15);
  EXPECT_EQ(word(3), be16(0x0001));
  EXPECT_EQ(textAt(140, 88 + 17 * 15)->colour, kLabel);
  clickValue(0);
  EXPECT_EQ(word(3), be16(0x0000));
  EXPECT_EQ(recordBytes(2, 456, 32), std::string(32, '\0'));  // record 2 is another record
}

TEST_F(Keys, VacantValuesAreClearedAndAnOverlongSlotEndsTheList) {
  writeKeysBytes(keyValueAt(1, 0), keySlot("A"));
  writeKeysBytes(keyValueAt(1, 1), keySlot(""));
  writeKeysBytes(keyValueAt(1, 2), keySlot("C"));
  writeKeysBytes(keyValueAt(1, 3), std::string(1, 25) + std::string(31, 'x'));  // above 24
  writeKeysBytes(keyValueAt(1, 4), keySlot("E"));
  writeRecordBytes(1, 456 + 2, be16(0xFFFF));
  startShell();
  profileTab();
  clickName(1);
  EXPECT_EQ(word(1), be16(0xFFFD));  // bit 1 vacant; bits 3..15 beyond the end left alone
  EXPECT_EQ(textAt(140, 88 + 17 * 2)->s, "C");
  EXPECT_EQ(textAt(140, 88 + 17 * 3), nullptr);
  EXPECT_EQ(textAt(140, 88 + 17 * 4), nullptr);
}

TEST_F(Keys, SummaryShowsTheLowestValueAndACountMarker) {
  nameAllValues(0);
  nameAllValues(1);
  nameAllValues(2);
  writeKeysBytes(keyValueAt(4, 0), std::string(1, 31) + std::string(31, 'x'));  // above 30
  nameAllValues(5);
  writeRecordBytes(
      1, 456, be16(1 << 0 | 1 << 3 | 1 << 7) + be16(0x03FF) + be16(0x0010) + be16(0) + be16(0x0001) + be16(0x0001));
  startShell();
  profileTab();
  struct Row {
    int k;
    const char* value;
    const char* mark;
  };
  for (Row r : {Row{0, "0.0", "3"}, Row{1, "1.0", "+"}, Row{2, "2.4", nullptr}}) {
    SCOPED_TRACE(r.k);
    const Op* v = textAt(140, 88 + 17 * r.k);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->s, r.value);
    EXPECT_EQ(v->colour, kLabel);
    const Op* m = textAt(275, 88 + 17 * r.k);
    if (r.mark) {
      ASSERT_NE(m, nullptr);
      EXPECT_EQ(m->s, r.mark);
    } else {
      EXPECT_EQ(m, nullptr);
    }
  }
  EXPECT_EQ(textAt(140, 88 + 17 * 3), nullptr);  // no value set
  EXPECT_EQ(textAt(140, 88 + 17 * 4), nullptr);  // the overlong slot ends the summary
  EXPECT_EQ(textAt(140, 88 + 17 * 5), nullptr);
}

TEST_F(Keys, AnOverlongKeyNameHidesItAndEveryLaterKey) {
  writeKeysBytes(keyNameAt(0), keySlot("FIRST"));
  writeKeysBytes(keyNameAt(1), keySlot(std::string(16, 'S')));  // 16 is still read
  writeKeysBytes(keyNameAt(2), std::string(1, 17) + std::string(31, 'L'));
  writeKeysBytes(keyNameAt(3), keySlot("FOURTH"));
  startShell();
  profileTab();
  EXPECT_EQ(textAt(30, 88)->s, "FIRST");
  EXPECT_EQ(textAt(30, 88)->colour, kForm);
  EXPECT_EQ(textAt(30, 105)->s, std::string(16, 'S'));
  EXPECT_EQ(textAt(30, 122), nullptr);
  EXPECT_EQ(textAt(30, 139), nullptr);
}

TEST_F(Keys, ClicksOnGapsAndOnValuesWithoutAKeyDoNothing) {
  nameAllValues(0);
  startShell();
  profileTab();
  std::string before = readFile("db/contacts.nad");
  clearRecorded();
  click(40, 94);   // the gap between rows 0 and 1
  click(40, 79);   // above row 0
  click(124, 90);  // between the columns
  clickValue(0);   // no key selected
  EXPECT_TRUE(recorded.empty());
  EXPECT_EQ(shellPages().profile.selectedKey, -1);
  clickName(0);
  click(150, 93 + 17);  // last pixel row of value row 1
  EXPECT_EQ(word(0), be16(0x0002));
  EXPECT_EQ(readFile("db/contacts.nad").size(), before.size());
}

TEST_F(Keys, ValueEditWritesTheSlotOfKeyAndRowAndKeepsTheRest) {
  TabPages& pages = shellPages();
  Editor& ed = shellApp().editor;
  writeKeysBytes(keyValueAt(2, 4), keySlot("OLDVALUE", '#'));
  startShell();
  profileTab();
  clickName(2);
  editValuesButton();
  EXPECT_EQ(pages.profile.keyEditMode, 3);
  click(140 + 6 * 3, rowY(4));  // cursor after "OLD"
  EXPECT_EQ(ed.openPanel, 3);
  EXPECT_EQ(ed.cursor, 3);
  for (int i = 0; i < 5; ++i) press(XK_Delete);
  press(XK_Return);
  EXPECT_EQ(keysBytes(1664, 32), std::string("\x03OLDVALUE") + std::string(23, '#'));
  EXPECT_EQ(ed.openPanel, 3);  // Return opens the next row
  EXPECT_EQ(ed.openRow, 5);
  type("FIVE");
  editValuesButton();  // leaving the mode saves the open field
  EXPECT_EQ(keysBytes(keyValueAt(2, 5), 5),
            "\x04"
            "FIVE");
  EXPECT_EQ(pages.profile.keyEditMode, -1);
  EXPECT_EQ(pages.profile.selectedKey, 2);
}

TEST_F(Keys, NameEditSavesOnMovingAndOnLeavingTheMode) {
  TabPages& pages = shellPages();
  Editor& ed = shellApp().editor;
  writeKeysBytes(keyNameAt(1), keySlot("REGION"));
  startShell();
  profileTab();
  editNamesButton();
  EXPECT_EQ(pages.profile.keyEditMode, 2);
  click(29 + 6 * 6, rowY(1));
  type("S");
  click(40, rowY(3));  // saves row 1, opens row 3
  EXPECT_EQ(keysBytes(32, 8), "\x07REGIONS");
  EXPECT_EQ(ed.openRow, 3);
  type("NEW KEY");
  editNamesButton();
  EXPECT_EQ(keysBytes(96, 8), "\x07NEW KEY");
  EXPECT_EQ(pages.profile.keyEditMode, -1);
  EXPECT_EQ(ed.openPanel, -1);
  EXPECT_EQ(textAt(30, 139)->colour, kForm);
}

TEST_F(Keys, OpeningAndSavingWithoutTypingWritesNothing) {
  writeKeysBytes(keyNameAt(0), std::string(1, 16) + std::string(31, 'N'));  // above the 15 the field editor stores
  startShell();
  profileTab();
  editNamesButton();
  clickName(0);
  EXPECT_EQ(shellApp().editor.length, 15);
  press(XK_Down);
  editNamesButton();
  EXPECT_EQ(keysBytes(0, 32), std::string(1, 16) + std::string(31, 'N'));
}

TEST_F(Keys, ChoosingAnotherKeySavesAnOpenValueAtItsOwnKey) {
  writeKeysBytes(keyValueAt(5, 4), keySlot("KEEP"));
  startShell();
  profileTab();
  clickName(2);
  editValuesButton();
  clickValue(4);
  type("TYPED");
  clickName(5);
  EXPECT_EQ(keysBytes(keyValueAt(2, 4), 6), "\x05TYPED");
  EXPECT_EQ(keysBytes(keyValueAt(5, 4), 5), "\x04KEEP");
  EXPECT_EQ(shellPages().profile.selectedKey, 5);
  EXPECT_EQ(shellApp().editor.openPanel, -1);
  type("MORE");  // no field is open any more
  EXPECT_EQ(keysBytes(keyValueAt(5, 4), 5), "\x04KEEP");
}

TEST_F(Keys, LeavingNameEditWhileTheSicIsOpenLeavesTheKeysFile) {
  startShell();
  profileTab();
  std::string keys = readFile("db/contacts.keys");
  editNamesButton();
  click(372, 210);
  EXPECT_EQ(shellApp().editor.openPanel, 4);
  type("1");
  editNamesButton();
  EXPECT_EQ(readFile("db/contacts.keys"), keys);
  EXPECT_EQ(shellPages().profile.keyEditMode, -1);
}

TEST_F(Keys, WithoutARecordTicksAreNotWritten) {
  writeEmptyStore();  // record count 0: record 1 is not in the store
  nameAllValues(0);
  startShell();
  profileTab();
  clickName(0);
  clickValue(3);
  EXPECT_EQ(textAt(140, 88 + 17 * 3)->colour, kText);  // shown ticked
  EXPECT_EQ(fileSize("db/contacts.nad"), 2048);        // but the file is as it was
}
