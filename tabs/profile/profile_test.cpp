#include "tabs/profile/profile.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cerrno>
#include <filesystem>

#include "shell/editor.h"
#include "shell/outside.h"
#include "shell/screen.h"
#include "shell/shell.h"
#include "store/record.h"
#include "store/store.h"
#include "tabs/profile/keycolumns.h"
#include "tabs/tabs.h"
#include "tests/support/address_fixtures.h"
#include "tests/support/filebytes.h"
#include "tests/support/input.h"
#include "tests/support/profile_fixtures.h"
#include "tests/support/recorder.h"
#include "tests/support/workdir.h"

namespace {
void profileTab() { click(90, 25); }
void clickSic(int x = 372) { click(x, 210); }
void clickSelector(int x) { click(x, 270); }
void clickDate(int row, int x = 300) { click(x, row ? 338 : 320); }

class Profile : public ::testing::Test {
 protected:
  Workdir w;
  void SetUp() override {
    writeStoreWithRecords(2);
    setTodayTo(2024, 6, 15);
  }
};
}  // namespace

TEST_F(Profile, ANewRecordShowsZerosAndUnknownElapsedTimes) {
  Editor& ed = shellApp().editor;
  startShell();
  profileTab();
  EXPECT_EQ(textAt(370, 215)->s, "00000");
  EXPECT_EQ(textAt(327, 275), nullptr);  // the selector code of zero bytes is empty
  for (int y : {326, 343}) {
    SCOPED_TRACE(y);
    EXPECT_EQ(textAt(297, y)->s, "00 MMM 0000");
    EXPECT_EQ(textAt(375, y)->s, "?????");
    EXPECT_TRUE(filled(371, y - 12, 105, 15, kPanel));
  }
  EXPECT_EQ(ed.openPanel, -1);
  EXPECT_EQ(ed.openRow, -1);
  for (const char* s :
       {"KEY NAMES", "KEY VALUES", "Standard Industrial", "Classification", "Arbitrary Selector Code"})
    EXPECT_TRUE(drewText(s)) << s;
}

TEST_F(Profile, ShowsTheIdentityBlockAndStoredFields) {
  writeRecordBytes(1, 352, lenText("Ann Smith"));
  writeRecordBytes(1, 384, lenText("Buyer"));
  writeRecordBytes(1, 0, lenText("ACME LTD"));
  writeRecordBytes(1, 224, lenText("01234 5678"));
  writeRecordBytes(1, 288, std::string(1, char(200)) + std::string(31, 'e'));  // overlong: 30 shown
  writeRecordBytes(1, 448, packed(2024, 6, 14) + packed(2024, 6, 16));
  writeRecordBytes(1, 488, be32(123456) + "SELECTOR CODE 123456");
  startShell();
  profileTab();
  struct Row {
    int y;
    std::string s;
  };
  for (const Row& r : {Row{67, "Ann Smith"}, Row{82, "Buyer"}, Row{97, "ACME LTD"}, Row{112, "01234 5678"},
                       Row{127, std::string(30, 'e')}}) {
    SCOPED_TRACE(r.y);
    ASSERT_NE(textAt(294, r.y), nullptr);
    EXPECT_EQ(textAt(294, r.y)->s, r.s);
    EXPECT_EQ(textAt(294, r.y)->colour, kLabel);
  }
  EXPECT_EQ(textAt(370, 215)->s, "23456");
  EXPECT_EQ(textAt(327, 275)->s, "SELECTOR CODE 123456");
  EXPECT_EQ(textAt(297, 326)->s, "14 JUN 2024");
  EXPECT_EQ(textAt(375, 326)->s, "    1 days");
  EXPECT_EQ(textAt(441, 326)->s, "ago");
  EXPECT_EQ(textAt(441, 343)->s, "hence");
}

TEST_F(Profile, SicIsStoredAsABigEndianInteger) {
  Editor& ed = shellApp().editor;
  writeRecordBytes(1, 488, be32(99999) + "KEEPSELECTOR");
  startShell();
  profileTab();
  clickSic(370);
  EXPECT_EQ(ed.openPanel, 4);
  EXPECT_EQ(ed.cursor, 0);
  type("x00042");  // the letter is refused
  press(XK_Return);
  EXPECT_EQ(recordBytes(1, 488, 4), be32(42));
  EXPECT_EQ(recordBytes(1, 492, 4), "KEEP");
  EXPECT_EQ(ed.openPanel, 4);  // Return saves and opens nothing else
  clickSic();
  press(XK_End);
  press(XK_BackSpace);
  press(XK_BackSpace);
  press(XK_Return);
  EXPECT_EQ(recordBytes(1, 488, 4), be32(0));  // "000"
}

// The whole code is written: what the field shows, then blanks. Deleting characters
// deletes them from the store too, all of them included, and that lasts.
TEST_F(Profile, SelectorCodeWritesTheWholeCodeItShows) {
  Editor& ed = shellApp().editor;
  writeRecordBytes(1, 492, "ABCDEFGHIJKLMNOPQRST");
  startShell();
  profileTab();
  clickSelector(294);
  EXPECT_EQ(ed.cursor, 0);
  type("ab-1");
  press(XK_End);
  for (int i = 0; i < 5; ++i) press(XK_BackSpace);
  press(XK_Return);
  EXPECT_EQ(recordBytes(1, 492, 20), "AB-1EFGHIJKLMNO     ");
  EXPECT_EQ(ed.length, 15);
  profileTab();
  EXPECT_EQ(textAt(327, 275)->s, "AB-1EFGHIJKLMNO");
  clickSelector(450);  // right of the code: the cursor at its end
  EXPECT_EQ(ed.cursor, 15);
  for (int i = 0; i < 15; ++i) press(XK_BackSpace);
  press(XK_Return);
  EXPECT_EQ(recordBytes(1, 492, 20), std::string(20, ' '));
  reopenStore();
  profileTab();
  clickSelector(390);
  EXPECT_EQ(ed.length, 0);
  EXPECT_EQ(ed.cursor, 0);
}

// A selector code of zero bytes (a new record's, or an old store's with zero bytes in
// it) is typed from its first place wherever the click falls, and never stores a zero
// byte between characters.
TEST_F(Profile, SelectorCodeOfZeroBytesIsTypedFromItsStart) {
  struct Case {
    std::string stored;
    int clickX;
    const char* typed;
    std::string want;
  };
  const Case cases[] = {
      {std::string(20, '\0'), 390, "SPRING", "SPRING              "},
      {std::string("SPRING27\0SPRING27\0\0\0", 20), 470, "X", "SPRING27 SPRING27X  "},
      {std::string("\0\0AB\0\0CD", 8) + std::string(12, '\0'), 341, "Z", "  ZB  CD            "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    writeRecordBytes(1, 492, c.stored);
    startShell();
    profileTab();
    clickSelector(c.clickX);
    type(c.typed);
    press(XK_Return);
    EXPECT_EQ(recordBytes(1, 492, 20), c.want);
  }
}

TEST_F(Profile, DateRowsOpenSaveAndCloseByClicks) {
  Editor& ed = shellApp().editor;
  startShell();
  profileTab();
  clickDate(0, 296);
  EXPECT_EQ(ed.openPanel, 6);
  EXPECT_EQ(ed.openRow, 0);
  type("12 jan 2021");  // capitals by the field editor
  clickDate(1);         // saves row 0, opens row 1
  EXPECT_EQ(recordBytes(1, 448, 4), "\x07\xE5\x01\x0C");
  EXPECT_EQ(ed.openPanel, 6);
  EXPECT_EQ(ed.openRow, 1);
  type("01 JUL 2024");
  clickDate(1);  // the open row again: saved and closed
  EXPECT_EQ(recordBytes(1, 452, 4), packed(2024, 7, 1));
  EXPECT_EQ(ed.openPanel, -1);
  EXPECT_EQ(textAt(375, 343)->s, "   16 days");
  EXPECT_EQ(textAt(441, 343)->s, "hence");
  clickDate(0);
  type("31 FEB 2021");
  press(XK_Down);  // saves and moves to the other row
  EXPECT_EQ(recordBytes(1, 448, 4), packed(2021, 2, 31));
  EXPECT_EQ(ed.openRow, 1);
  type("01 XYZ 2024");
  press(XK_Escape);  // abandoned
  EXPECT_EQ(recordBytes(1, 452, 4), packed(2024, 7, 1));
  EXPECT_EQ(textAt(297, 343)->s, "01 JUL 2024");
}

TEST_F(Profile, AnUnmatchedMonthIsStoredAsNoMonth) {
  writeRecordBytes(1, 448, packed(2020, 5, 3));
  startShell();
  profileTab();
  clickDate(0, 296 + 6 * 3);
  type("XYZ");
  clickDate(0);
  EXPECT_EQ(recordBytes(1, 448, 4), packed(2020, 0, 3));
  EXPECT_EQ(textAt(375, 326)->s, "?????");
}

TEST_F(Profile, ImpossibleStoredDatesAreShownAndOnlyRewrittenWhenEdited) {
  writeRecordBytes(1, 448, packed(998, 13, 40) + packed(9999, 12, 31));
  startShell();
  profileTab();
  EXPECT_EQ(textAt(297, 326)->s, "00 MMM 0998");
  EXPECT_EQ(textAt(375, 326)->s, "?????");
  EXPECT_EQ(textAt(375, 343)->s, "    0 days");  // past the day-count cap
  EXPECT_EQ(textAt(441, 343)->s, "ago");
  clickDate(0);
  clickDate(0);  // opened and closed unchanged
  EXPECT_EQ(recordBytes(1, 448, 4), packed(998, 13, 40));
}

TEST_F(Profile, ASelectedKeyLocksTheProfileFields) {
  Editor& ed = shellApp().editor;
  startShell();
  profileTab();
  click(40, 85);  // select key 0
  ASSERT_EQ(shellPages().profile.selectedKey, 0);
  clickSic();
  clickSelector(330);
  clickDate(0);
  EXPECT_NE(ed.openPanel, 4);
  EXPECT_NE(ed.openPanel, 5);
  EXPECT_NE(ed.openPanel, 6);
  click(40, 85);  // deselect
  clickSic();
  EXPECT_EQ(ed.openPanel, 4);
}

TEST_F(Profile, OpeningAnotherFieldSavesTheOpenOne) {
  startShell();
  profileTab();
  clickSic();
  type("123");
  clickSelector(330);  // saves the SIC: typed over the zeros, which give way
  EXPECT_EQ(recordBytes(1, 488, 4), be32(123));
  type("Z");
  clickDate(1);
  EXPECT_EQ(recordBytes(1, 492, 1), "Z");
  type("05 MAY 2024");
  click(40, 85);  // selecting a key closes the date, saved at its row
  EXPECT_EQ(recordBytes(1, 452, 4), packed(2024, 5, 5));
  EXPECT_EQ(shellPages().profile.selectedKey, 0);
}

TEST_F(Profile, EditModeButtonsLightAndExcludeEachOther) {
  TabPages& pages = shellPages();
  startShell();
  profileTab();
  EXPECT_EQ(textAt(30, 375)->colour, kLabel);
  click(30, 370);
  EXPECT_EQ(textAt(30, 375)->colour, kText);
  click(110, 370);
  EXPECT_EQ(pages.profile.keyEditMode, 3);
  EXPECT_EQ(textAt(30, 375)->colour, kLabel);
  EXPECT_EQ(textAt(106, 375)->colour, kText);
  click(98, 370);  // between the buttons
  EXPECT_EQ(pages.profile.keyEditMode, 3);
  click(110, 370);
  EXPECT_EQ(pages.profile.keyEditMode, -1);
  EXPECT_EQ(textAt(106, 375)->colour, kLabel);
}

TEST_F(Profile, FieldsOfARecordBeyondTheStoreAreNotWritten) {
  startShell();
  shellApp().record = 5;  // the store holds records 1 and 2
  profileTab();
  clickSic();
  type("12345");
  clickDate(0);
  type("01 JAN 2024");
  clickDate(0);
  EXPECT_EQ(fileSize("db/contacts.nad"), 3 * 2048);
}

// WEB SITE and EMAIL start the browser only with a safe address, and say why not.
TEST_F(Profile, WebSiteAndEmailOpenOnlySafeAddresses) {
  writeRecorderScript(w.path("browser"), w.path("browser.log"));
  setenv("QUORBANEL_BROWSER", w.path("browser").c_str(), 1);
  shellApp().settings = readSettings();
  struct Case {
    int button;
    std::string field;
    const char* opened;
    const char* message;
  };
  const Case cases[] = {
      {305, "www.acme.example", "1 [https://www.acme.example]\n", nullptr},
      {305, "file:///etc/passwd", "", "Not an http(s) address."},
      {305, "-e", "", "Not an http(s) address."},
      {365, "sales@acme.example", "1 [mailto:sales@acme.example]\n", nullptr},
      {365, "x@y?attach=/etc/passwd", "", "Not one mail address."},
      // An empty line, or one that holds only NEW's placeholder or blanks or zeros, starts
      // nothing and says there is none.
      {305, "", "", "No web site."},
      {305, "NEW", "", "No web site."},
      {305, "   ", "", "No web site."},
      {305, std::string("\0\0", 2), "", "No web site."},
      {305, "NEWS.example", "1 [https://NEWS.example]\n", nullptr},
      {365, "", "", "No email address."},
      {365, "NEW", "", "No email address."},
      {365, "  ", "", "No email address."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    writeRecordBytes(1, c.button == 305 ? 320 : 288, lenText(c.field));
    std::filesystem::remove(w.path("browser.log"));
    closeOpenStore(shellApp());  // the store is opened afresh for each record
    startShell();
    profileTab();
    clearRecorded();
    click(c.button, 370);
    if (*c.opened) {
      int status = 0;
      ASSERT_GT(waitpid(-1, &status, 0), 0) << "no program was started";
    } else {
      errno = 0;
      EXPECT_EQ(waitpid(-1, nullptr, 0), -1);  // no program was started
    }
    EXPECT_EQ(readFile(w.path("browser.log")), c.opened);
    EXPECT_EQ(messageShown(), c.message ? c.message : "");
  }
  unsetenv("QUORBANEL_BROWSER");
}
