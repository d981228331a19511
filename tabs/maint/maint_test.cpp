#include <gtest/gtest.h>

#include "shell/outside.h"
#include "shell/screen.h"
#include "shell/shell.h"
#include "tabs/maint/maint.h"
#include "tests/support/filebytes.h"
#include "tests/support/input.h"
#include "tests/support/letters_fixtures.h"
#include "tests/support/recorder.h"
#include "tests/support/workdir.h"

TEST(MaintPage, TenRowsOfButtonAndText) {
  AppState& app = shellApp();
  Workdir w;
  writeEmptyStore();
  startShell();
  app.tab = 7;
  showCurrentTab(app);
  const char* rows[10] = {
      "INTEGRITY   Test if all indexes are in alphanumeric order. ",
      "  ERROR     Open the Integrity Errors file in text editor. ",
      " REBUILD    Invoke the re-building of all three indexes.   ",
      " TO TEXT    Create readable text versions of the 3 indexes.",
      "SRCH CODE   Open the Search Code index in the text editor. ",
      "POST CODE   Open the Post Code index in the text editor.   ",
      "PHONE NUM   Open the Phone Number index in the text editor.",
      " DELETED    Open the 'Deleteds' file in the text editor.   ",
      " RECORDS    Create and open 'Records' file in text editor. ",
      "  HELP      Display the web-based HELP for the MAINT Tab.  ",
  };
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(filled(24, 55 + 20 * i, 60, 15, kPanel));
    const Op* t = textAt(27, 67 + 20 * i);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->s, rows[i]);
    EXPECT_EQ(t->colour, kLabel);
  }
}

namespace {
int extraRowPressed = 0;
}  // namespace

// The column is its table walked to the end: a row added below the ten (on a copy of
// the table) is drawn and hit like the others.
TEST(MaintPage, AnEleventhRowIsDrawnAndClickable) {
  Workdir w;
  writeEmptyStore();
  AppState& app = startShell();
  std::vector<MaintRow> rows(maintRows().begin(), maintRows().end());
  ASSERT_EQ(rows.size(), 10u);
  rows.push_back(
      {" ELEVENTH   A row added to a copy of the table of the page.  ", [](AppState&) { ++extraRowPressed; }});
  extraRowPressed = 0;
  drawMaintRows(rows);
  EXPECT_TRUE(filled(24, 55 + 20 * 10, 60, 15, kPanel));
  const Op* t = textAt(27, 67 + 20 * 10);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->s, rows[10].text);
  EXPECT_EQ(t->colour, kLabel);
  for (int y : {255, 256, 269, 270}) {  // the button's top line and the row below miss
    SCOPED_TRACE(y);
    app.clickX = 50;
    app.clickY = y;
    clickMaintRows(app, rows);
    EXPECT_EQ(extraRowPressed, y == 256 || y == 269 ? 1 : 0);
    extraRowPressed = 0;
  }
  EXPECT_EQ(fileSize("reports/idxerr.txt"), -1);  // no other row ran
}

TEST(MaintPage, ClicksHitButtonsWithoutTheirTopLine) {
  struct Case {
    int x, y;
    bool runs;
  };
  for (Case c : {Case{24, 56, true}, Case{83, 69, true}, Case{24, 55, false}, Case{84, 60, false},
                 Case{23, 60, false}, Case{50, 70, false}, Case{50, 75, false}}) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    Workdir w;
    writeEmptyStore();
    startShell();
    shellApp().tab = 7;
    click(c.x, c.y);
    EXPECT_EQ(fileSize("reports/idxerr.txt") > 0, c.runs);
  }
}

TEST(MaintPage, OpenButtonsStartTheTextEditorOnTheirReports) {
  AppState& app = shellApp();
  Workdir w;
  writeEmptyStore();
  startShell();
  recordLaunches();
  app.tab = 7;
  for (int row : {1, 4, 5, 6, 7, 9}) click(50, 62 + 20 * row);
  click(50, 250);  // below the last row
  std::vector<std::string> want = {
      "editor reports/idxerr.txt",   "editor reports/namecode.txt",
      "editor reports/postcode.txt", "editor reports/phonenum.txt",
      "editor reports/deleteds.txt", "browser " + app.settings.helpBase + "software/qrbn.html#maint"};
  std::vector<std::string> got = launches(want.size());
  std::sort(got.begin(), got.end());  // the stand-ins run side by side
  std::sort(want.begin(), want.end());
  EXPECT_EQ(got, want);
}
