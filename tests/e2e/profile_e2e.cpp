// The real program under Xvfb: PROFILE ticks and dates, a DIARY entry and a DATA value
// reach the record slot; the PROFILE buttons start the outside programs.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "shell/screen.h"
#include "tests/e2e/screens.h"
#include "tests/e2e/xharness.h"
#include "tests/support/filebytes.h"
#include "tests/support/store_fixtures.h"

using e2e::App;
using e2e::waitFor;

namespace {

// One record "ACME LTD" with a web site and an e-mail address, listed in the three
// indexes, and key 0 "SIZE" with three values.
void oneRecord(App& a) {
  FixtureRecord acme;
  acme.lines.assign(14, "");
  acme.lines[0] = "ACME LTD";
  acme.lines[9] = "sales@acme.example";
  acme.lines[10] = "www.acme.example";
  writeFile(a.path(kRecordPath), be32(1) + std::string(2044, '\0') + slotBytes(acme));
  for (const char* ix : kIndexPaths) writeFile(a.path(ix), be32(1) + std::string(28, '\0') + entryBytes("", 1));
  std::string keys = readFile(a.path("db/contacts.keys"));
  ASSERT_EQ(keys.size(), 9216u);
  auto slotAt = [&](long at, const std::string& s) { lenText(s).copy(keys.data() + at, s.size() + 1); };
  slotAt(0, "SIZE");
  slotAt(512, "SMALL");
  slotAt(544, "MEDIUM");
  slotAt(576, "LARGE");
  writeFile(a.path("db/contacts.keys"), keys);
}

std::string recordBytes(App& a, long offset, size_t n) {
  return bytesAt(a.path(kRecordPath), 2048 + offset, static_cast<long>(n));
}

bool recordHolds(App& a, long offset, const std::string& want) {
  return waitFor(a, [&] { return recordBytes(a, offset, want.size()) == want; });
}

// Pixels of a colour on one text row (baseline y) from x over w pixels.
int textPixels(App& a, int x, int y, int w, unsigned long rgb) { return a.countColour(x, y - 10, w, 12, rgb); }

std::string today() {
  std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  int y = t.tm_year + 1900;
  return {static_cast<char>(y >> 8), static_cast<char>(y), static_cast<char>(t.tm_mon + 1),
          static_cast<char>(t.tm_mday)};
}
}  // namespace

TEST(ProfileDiaryData, EditsReachTheRecordSlot) {
  App app(oneRecord);
  ASSERT_TRUE(app.start());
  app.click(90, 25);                                                                  // PROFILE
  ASSERT_TRUE(waitFor(app, [&] { return textPixels(app, 30, 88, 60, kForm) > 5; }));  // key name SIZE

  app.click(40, 85);  // select SIZE: its value list
  ASSERT_TRUE(waitFor(app, [&] { return textPixels(app, 140, 105, 60, kLabel) > 5; }));
  app.click(150, 102);  // tick MEDIUM
  ASSERT_TRUE(recordHolds(app, 456, std::string("\x00\x02", 2)));
  ASSERT_TRUE(waitFor(app, [&] { return textPixels(app, 140, 105, 60, kText) > 5; }));
  app.click(150, 119);  // tick LARGE
  ASSERT_TRUE(recordHolds(app, 456, std::string("\x00\x06", 2)));
  app.click(150, 102);  // untick MEDIUM
  ASSERT_TRUE(recordHolds(app, 456, std::string("\x00\x04", 2)));
  app.click(40, 85);  // back to the summary, which frees the profile fields

  app.click(300, 320);  // first profile date
  app.type("12 jan 2021");
  app.click(300, 320);  // the open row again saves it
  ASSERT_TRUE(recordHolds(app, 448, "\x07\xE5\x01\x0C"));

  app.click(150, 25);  // DIARY
  ASSERT_TRUE(waitFor(app, [&] { return textPixels(app, 30, 375, 60, kLabel) > 5; }));
  app.click(30, 370);  // NEW ENTRY
  app.type("Called Ann");
  app.click(30, 370);  // NEW ENTRY again saves it
  ASSERT_TRUE(recordHolds(app, 512, today() + lenText("Called Ann")));
  ASSERT_TRUE(waitFor(app, [&] { return textPixels(app, 118, 90, 60, kLabel) > 5; }));

  app.click(212, 25);   // DATA
  app.click(340, 370);  // EDIT DATA
  app.click(390, 114);  // value row 2
  app.type("42 staff");
  app.key(XK_Return);
  ASSERT_TRUE(recordHolds(app, 1536 + 32, lenText("42 staff")));

  app.closeWindow();
  ASSERT_TRUE(app.waitExit());
  EXPECT_EQ(app.status, 0);
  EXPECT_EQ(recordBytes(app, 448, 4), "\x07\xE5\x01\x0C");  // nothing else moved them
  EXPECT_EQ(recordBytes(app, 456, 2), std::string("\x00\x04", 2));
  EXPECT_EQ(app.err(), "");
}

TEST(ProfileDiaryData, ProfileButtonsStartTheOutsidePrograms) {
  App app(oneRecord);
  ASSERT_TRUE(app.start());
  app.click(90, 25);
  app.click(305, 370);  // WEB SITE
  app.click(365, 370);  // EMAIL
  app.click(185, 370);  // NOTES
  app.click(425, 370);  // HELP
  ASSERT_TRUE(waitFor(app, [&] { return app.launches().size() >= 4; }));
  auto l = app.launches();  // the programs run side by side: their lines come in any order
  std::vector<std::string> want = {"browser https://www.acme.example", "browser mailto:sales@acme.example",
                                   "editor notes/N000001.txt",
                                   "browser file://" + app.dir + "/help/software/qrbn.html#profile"};
  std::sort(l.begin(), l.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(l, want);
  EXPECT_EQ(readFile(app.path("notes/N000001.txt")), "New Diary file for: 000001\n");
}

TEST(ProfileDiaryData, EmptyWebSiteAndEmailStartNothing) {
  App app;  // a new store: record 1, the sender, has no web site or e-mail address
  ASSERT_TRUE(app.start());
  app.click(90, 25);
  app.click(305, 370);
  app.click(365, 370);
  app.click(425, 370);  // HELP, to know when the clicks have been handled
  ASSERT_TRUE(waitFor(app, [&] { return app.launches().size() >= 1; }));
  ASSERT_EQ(app.launches().size(), 1u);
  EXPECT_NE(app.launches()[0].find("#profile"), std::string::npos);

  // NEW's placeholders are no addresses either: nothing starts, and the line says so
  // below the buttons.
  app.click(30, 25);
  app.click(50 + 57 * 2, 350);                           // NEW: record 2
  ASSERT_TRUE(recordHolds(app, 2048 + 320, "\x03NEW"));  // its Web Site line
  app.click(90, 25);
  app.click(305, 370);  // WEB SITE
  EXPECT_TRUE(waitFor(app, [&] { return e2e::shows(app, 329, 395, "No web site.", kForm, kBlack); }));
  app.click(365, 370);  // EMAIL
  EXPECT_TRUE(waitFor(app, [&] { return e2e::shows(app, 329, 395, "No email address.", kForm, kBlack); }));
  app.click(425, 370);
  ASSERT_TRUE(waitFor(app, [&] { return app.launches().size() >= 2; }));
  EXPECT_EQ(app.launches().size(), 2u);
}

// A selector code typed into a new record from the middle of its box: it starts at the
// first place, is stored with blanks after it, and the store's export imports into
// another store. Emptied, it stays empty after a restart.
TEST(ProfileDiaryData, ASelectorCodeTypedIntoANewRecordExportsAndImports) {
  App app(e2e::emptyStore);  // NEW makes record 1
  ASSERT_TRUE(app.start());
  app.click(50 + 57 * 2, 350);  // NEW
  ASSERT_TRUE(recordHolds(app, 0, "\x03NEW"));
  app.click(90, 25);
  app.click(390, 270);  // the middle of the selector code's box
  app.type("SPRING");
  app.key(XK_Return);
  ASSERT_TRUE(recordHolds(app, 492, "SPRING              "));
  std::string other = app.dir + "/other";
  std::string run = std::string(QB_EXPORT) + " '" + app.dir + "' '" + app.dir + "/x.csv' && " + QB_INIT + " '" +
                    other + "' >/dev/null && " + QB_IMPORT + " '" + app.dir + "/x.csv' '" + other + "' >/dev/null";
  ASSERT_EQ(std::system(run.c_str()), 0);
  EXPECT_EQ(bytesAt(other + "/" + kRecordPath, 2048 + 492, 20), "SPRING              ");

  app.click(390, 270);  // every character deleted: the empty code, kept
  for (int i = 0; i < 6; ++i) app.key(XK_BackSpace);
  app.key(XK_Return);
  ASSERT_TRUE(recordHolds(app, 492, std::string(20, ' ')));
  app.closeWindow();
  ASSERT_TRUE(app.waitExit());
  ASSERT_TRUE(app.start());
  app.click(90, 25);
  ASSERT_TRUE(waitFor(app, [&] { return textPixels(app, 297, 326, 60, kText) > 0; }));  // the page is drawn
  EXPECT_EQ(textPixels(app, 327, 275, 126, kText), 0);
  EXPECT_EQ(recordBytes(app, 492, 20), std::string(20, ' '));
}
