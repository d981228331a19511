#include "tabs/targets/targets.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <cerrno>

#include <filesystem>

#include "shell/editor.h"
#include "shell/screen.h"
#include "shell/shell.h"
#include "store/store.h"
#include "tabs/tabs.h"
#include "tests/support/filebytes.h"
#include "tests/support/input.h"
#include "tests/support/recorder.h"
#include "tests/support/regions_fixtures.h"
#include "tests/support/workdir.h"

namespace {
constexpr int kTargetsTab = 315;
const char* kListHeader =
    "# SHOWING THE NUMBERS OF THE NAME & ADDRESS RECORDS\n"
    "# THAT HAVE KEY VALUES WHICH MATCH THOSE SPECIFIED\n";
const std::string kEmptyProfile = std::string(64, '\0') + std::string(47, ' ');

std::string textOf(int x, int y) { return textAt(x, y) ? textAt(x, y)->s : "<none>"; }
unsigned long colourOf(int x, int y) { return textAt(x, y) ? textAt(x, y)->colour : 1; }

void start() { startShell(); }
void clickTab() { click(kTargetsTab, 25); }
void clickButton(int i) { click(30 + 57 * i, 370); }

TestRec rec(std::vector<std::pair<int, uint16_t>> words, int32_t sic = 0, std::string sel = "", uint32_t date = 0,
            bool deleted = false) {
  TestRec t = area("AB1", deleted);
  t.words = std::move(words);
  t.sic = sic;
  t.selector = std::move(sel);
  t.date = date;
  return t;
}

// The records a profile file lists, through LIST of the TARGETS tab.
std::vector<int> listed(const std::string& profile, const std::vector<TestRec>& recs) {
  writeFile("key/keytarg0.dat", profile);
  writeRecords(recs);
  closeOpenStore(shellApp());
  start();
  clickTab();
  clickButton(0);
  std::string dat = readFile("key/keylst0.dat");
  std::vector<int> out;
  for (size_t at = 4; at + 4 <= dat.size(); at += 4)
    out.push_back(static_cast<unsigned char>(dat[at]) << 24 | static_cast<unsigned char>(dat[at + 1]) << 16 |
                  static_cast<unsigned char>(dat[at + 2]) << 8 | static_cast<unsigned char>(dat[at + 3]));
  EXPECT_EQ(dat.substr(0, 4), be32(static_cast<uint32_t>(out.size() + 1)));
  std::string text = "";
  for (int r : out)
    text += std::string(6 - std::min<size_t>(6, std::to_string(r).size()), '0') + std::to_string(r) + "\n";
  EXPECT_EQ(afterFirstLine(readFile("key/keylst0.txt")),
            std::string(kListHeader) + "# IN TARGET PROFILE 0.\n\n" + text);
  return out;
}
}  // namespace

TEST(ProfileList, EachTestSelectsAsTheProfileSays) {
  Workdir w;
  writeEmptyStore();
  struct Case {
    const char* name;
    std::string profile;
    std::vector<TestRec> recs;
    std::vector<int> want;
  };
  const Case cases[] = {
      {"empty profile: every live record, the last included",
       kEmptyProfile,
       {rec({}), rec({}, 0, "", 0, true), rec({{3, 1}}), rec({})},
       {1, 3, 4}},
      {"values 0 and 2 of key 2",
       profileBytes({0, 0, 5}, "", "", "", ""),
       {rec({{2, 4}}), rec({{2, 2}}), rec({}), rec({{2, 0xFFFF}}), rec({{2, 4}}, 0, "", 0, true)},
       {1, 4}},
      {"keys 1 and 4 both",
       profileBytes({0, 1, 0, 0, 2}, "", "", "", ""),
       {rec({{1, 1}}), rec({{4, 2}}), rec({{1, 3}, {4, 2}}), rec({{1, 1}, {4, 1}})},
       {3}},
      {"SIC prefix 25",
       profileBytes({}, "25", "", "", ""),
       {rec({}, 25110), rec({}, 25999), rec({}, 2511), rec({}, 125110), rec({}, -25)},
       {1, 2, 4}},
      {"SIC prefix 0",
       profileBytes({}, "0", "", "", ""),
       {rec({}, 9999), rec({}, 10000), rec({}, 0), rec({}, -3)},
       {1, 3, 4}},
      {"SIC prefix with a blank inside", profileBytes({}, "2 5", "", "", ""), {rec({}, 21000), rec({}, 31000)}, {1}},
      {"selector AB",
       profileBytes({}, "", "AB", "", ""),
       {rec({}, 0, "ABC"), rec({}, 0, "AXB"), rec({}, 0, "")},
       {1}},
      {"selector with a leading blank: off",
       profileBytes({}, "", " AB", "", ""),
       {rec({}, 0, "X"), rec({}, 0, "")},
       {1, 2}},
      {"selector A B", profileBytes({}, "", "A B", "", ""), {rec({}, 0, "AB"), rec({}, 0, "AXB")}, {1}},
      {"selector in small letters", profileBytes({}, "", "ab", "", ""), {rec({}, 0, "AB")}, {}},
      {"start date",
       profileBytes({}, "", "", "01 JAN 2020", ""),
       {rec({}, 0, "", packed(2019, 12, 31)), rec({}, 0, "", 0), rec({}, 0, "", packed(2020, 1, 1))},
       {3}},
      {"end date",
       profileBytes({}, "", "", "", "31 DEC 2020"),
       {rec({}, 0, "", packed(2021, 1, 1)), rec({}, 0, "", packed(2020, 12, 31)), rec({}, 0, "", 0)},
       {2, 3}},
      {"one-digit day: no start date", profileBytes({}, "", "", "1 JAN 2020", ""), {rec({}, 0, "", 0)}, {1}},
      {"small month letters: no month",
       profileBytes({}, "", "", "15 jan 2020", ""),
       {rec({}, 0, "", packed(2020, 0, 14)), rec({}, 0, "", packed(2020, 0, 15)), rec({}, 0, "", packed(2020, 1, 1))},
       {2, 3}},
      {"matches nothing", profileBytes({1}, "", "", "", ""), {rec({}), rec({{1, 1}})}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(listed(c.profile, c.recs), c.want);
  }
}

TEST(ProfileList, ListTwiceRewritesAndUnlights) {
  TabPages& pages = shellPages();
  Workdir w;
  writeEmptyStore();
  writeRecords({rec({}), rec({})});
  start();
  clickTab();
  clickButton(0);
  EXPECT_EQ(pages.targets.litButtons, 1);
  EXPECT_EQ(colourOf(27, 375), kText);
  writeRecords({rec({}), rec({}), rec({})});  // a third record meanwhile
  reopenStore();
  clickTab();
  clickButton(0);
  EXPECT_EQ(pages.targets.litButtons, 0);
  EXPECT_EQ(readFile("key/keylst0.dat"), numbersBytes({1, 2, 3}));
  std::string text = readFile("key/keylst0.txt");
  EXPECT_TRUE(createdLine(text, "# TARGET LIST 0 CREATED: ")) << text;
}

TEST(ProfileList, RecordFileShorterThanItsCount) {
  AppState& app = shellApp();
  TabPages& pages = shellPages();
  Workdir w;
  writeEmptyStore();
  writeRecords({rec({{0, 1}}), rec({{0, 1}}), rec({{0, 1}}), rec({{0, 1}})});
  // Record 3 is cut after its first 100 bytes (its value words read as zero); record 4
  // lies past the end.
  writeFile("db/contacts.nad", readFile("db/contacts.nad").substr(0, 3 * 2048 + 100));
  writeFile("key/keytarg0.dat", profileBytes({1}, "", "", "", ""));
  start();
  pages.targets.profile = loadTargetProfile(*app.store, 0);
  writeProfileList(*app.store, pages.targets);
  EXPECT_EQ(readFile("key/keylst0.dat"), numbersBytes({1, 2}));
  writeFile("key/keytarg0.dat", kEmptyProfile);
  pages.targets.profile = loadTargetProfile(*app.store, 0);
  writeProfileList(*app.store, pages.targets);
  EXPECT_EQ(readFile("key/keylst0.dat"), numbersBytes({1, 2, 3}));
}

TEST(ProfileFile, MissingShortOrGarbageProfiles) {
  AppState& app = shellApp();
  TabPages& pages = shellPages();
  Workdir w;
  writeEmptyStore();
  start();
  for (const std::string& bytes : {std::string("\x01\x02\x03"), std::string()}) {
    writeFile("key/keytarg2.dat", bytes);
    pages.targets.profile.valueSets[3] = 9;
    pages.targets.profile.sic[0] = 'X';
    pages.targets.profile = loadTargetProfile(*app.store, 2);
    EXPECT_EQ(pages.targets.profile.valueSets[3], 0);
    EXPECT_EQ(std::string(pages.targets.profile.sic, 5) + std::string(pages.targets.profile.selector, 20) +
                  std::string(pages.targets.profile.start, 11) + std::string(pages.targets.profile.end, 11),
              std::string(47, ' '));
  }
  std::filesystem::remove("key/keytarg2.dat");
  pages.targets.profile = loadTargetProfile(*app.store, 2);
  EXPECT_EQ(pages.targets.profile.valueSets[0], 0);
  std::string garbage = std::string(64, '\xFF') + std::string(47, '\0');
  writeFile("key/keytarg1.dat", garbage + "extra");
  pages.targets.profile = loadTargetProfile(*app.store, 1);
  EXPECT_EQ(pages.targets.profile.valueSets[15], 0xFFFF);  // bits 16..31 are dropped
  EXPECT_EQ(pages.targets.profile.selector[19], 0);        // zero bytes are ordinary characters
  pages.targets.profileNumber = 1;
  saveTargetProfile(*app.store, pages.targets);
  EXPECT_EQ(readFile("key/keytarg1.dat"), std::string(64, '\0').replace(0, 64, [] {
    std::string s;
    for (int k = 0; k < 16; ++k) s += be32(0xFFFF);
    return s;
  }()) + std::string(47, '\0'));
}

TEST(ProfileFile, SaveWritesTheProfileInUseAndTogglesItsButton) {
  TabPages& pages = shellPages();
  Workdir w;
  writeEmptyStore();
  writeKeys({"SECTOR", "SIZE"}, {{"RETAIL", "TRADE"}, {"SMALL"}});
  std::filesystem::remove("key/keytarg3.dat");
  start();
  clickTab();
  clickButton(4);  // TARGET 3: profile 3, missing: empty
  EXPECT_EQ(pages.targets.profileNumber, 3);
  EXPECT_EQ(pages.targets.litButtons, 1 << 4);
  click(150, 88 + 17);  // value 1 of key 0
  click(30, 88 + 17);   // key 1
  click(150, 88);       // value 0 of key 1
  click(380, 210);      // the SIC prefix
  type("123");
  press(XK_Return);
  click(330, 270);  // the selector code
  type("AB");
  press(XK_Return);
  click(390, 322);  // the start date
  type("01 JAN 2020");
  press(XK_Return);
  click(390, 340);  // the end date: typed but not stored
  type("31");
  press(XK_Escape);
  clickButton(1);  // SAVE
  EXPECT_EQ(pages.targets.litButtons, (1 << 4) | 2);
  std::string want = be32(2) + be32(1) + std::string(56, '\0') + "123  " + "AB" + std::string(18, ' ') +
                     "01 JAN 2020" + std::string(11, ' ');
  EXPECT_EQ(readFile("key/keytarg3.dat"), want);
  writeFile("key/keytarg3.dat", kEmptyProfile);
  clickButton(1);  // lit: only unlights
  EXPECT_EQ(pages.targets.litButtons, 1 << 4);
  EXPECT_EQ(readFile("key/keytarg3.dat"), kEmptyProfile);
  clickButton(1);
  clickButton(1);
  click(150, 88);  // ticking a value unlights LIST and SAVE
  EXPECT_EQ(pages.targets.litButtons, 1 << 4);
}

TEST(TargetsPage, ChangingTheProfileClosesAnOpenFieldUnsaved) {
  Workdir w;
  writeEmptyStore();
  writeFile("key/keytarg2.dat", profileBytes({}, "", "CODE", "", ""));
  start();
  clickTab();
  click(330, 270);  // the selector code of profile 0
  type("ZZ");
  clickButton(3);  // TARGET 2
  EXPECT_FALSE(fieldOpen(shellApp().editor));
  press(XK_Return);
  EXPECT_EQ(std::string(shellPages().targets.profile.selector, 4), "CODE");
  clickButton(1);  // SAVE writes profile 2 as it was read
  EXPECT_EQ(readFile("key/keytarg2.dat"), profileBytes({}, "", "CODE", "", ""));
}

TEST(TargetsPage, DrawsProfileKeysAndFields) {
  Workdir w;
  writeEmptyStore();
  std::vector<std::string> names = {"SECTOR", std::string(16, 'N'), "GONE"};
  writeKeys(names, {{"RETAIL", "", "TRADE", std::string(24, 'V'), "AFTER"}});
  writeAt("db/contacts.keys", 64, std::string(1, '\x11'));  // key name 2: length 17 ends the column
  writeFile("key/keytarg0.dat", profileBytes({4}, "25", "SEL", "01 JAN 2020", "31 DEC 2020"));
  start();
  clickTab();
  EXPECT_EQ(textOf(30, 70), "KEY NAMES");
  EXPECT_EQ(textOf(140, 70), "KEY VALUES");
  EXPECT_EQ(textOf(30, 88), "SECTOR");
  EXPECT_EQ(colourOf(30, 88), kText);
  EXPECT_EQ(textOf(30, 105), std::string(16, 'N'));
  EXPECT_EQ(colourOf(30, 105), kForm);
  EXPECT_EQ(textOf(30, 122), "<none>");
  EXPECT_EQ(textOf(140, 88), "RETAIL");
  EXPECT_EQ(colourOf(140, 88), kLabel);
  EXPECT_EQ(textOf(140, 105), "<none>");  // an empty value name draws nothing
  EXPECT_EQ(colourOf(140, 122), kText);   // value 2 is in the set
  EXPECT_EQ(textOf(140, 139), std::string(24, 'V'));
  EXPECT_EQ(textOf(140, 156), "AFTER");
  EXPECT_EQ(textOf(297, 70), "Define target profiles as sets");
  EXPECT_EQ(textOf(297, 138), "whose keys match the profiles.");
  EXPECT_EQ(textOf(297, 323), "Start Date");
  EXPECT_EQ(textOf(297, 340), "End Date");
  EXPECT_EQ(textOf(370, 215), "25   ");
  EXPECT_EQ(textOf(327, 275), "SEL" + std::string(17, ' '));
  EXPECT_EQ(textOf(380, 326), "01 JAN 2020");
  EXPECT_EQ(textOf(380, 343), "31 DEC 2020");
  EXPECT_TRUE(filled(377, 330, 72, 16, kPanel));
  EXPECT_EQ(textOf(27 + 57, 375), "  SAVE  ");
  EXPECT_FALSE(fieldOpen(shellApp().editor));
}

TEST(TargetsPage, KeyRowsTargetButtonsAndFields) {
  TabPages& pages = shellPages();
  Editor& ed = shellApp().editor;
  Workdir w;
  writeEmptyStore();
  writeKeys({"A", "B"}, {{"A0"}, {"B0"}});
  writeFile("key/keytarg0.dat", profileBytes({1}, "", "", "", ""));
  writeFile("key/keytarg2.dat", profileBytes({0, 1}, "7", "", "", ""));
  start();
  clickTab();
  click(30, 91);  // between rows 0 and 1
  EXPECT_EQ(pages.targets.key, 0);
  click(30, 92);
  EXPECT_EQ(pages.targets.key, 1);
  click(30, 90);
  EXPECT_EQ(pages.targets.key, 0);
  click(30, 88 + 17 * 15 + 3);  // row 15's band ends at 345; below it nothing
  EXPECT_EQ(pages.targets.key, 0);
  click(150, 92);  // tick value 1 of key 0, unsaved
  EXPECT_EQ(pages.targets.profile.valueSets[0], 3);
  clickButton(3);  // TARGET 2: reload, key 0
  EXPECT_EQ(pages.targets.profileNumber, 2);
  EXPECT_EQ(pages.targets.profile.valueSets[0], 0);
  EXPECT_EQ(pages.targets.profile.valueSets[1], 1);
  EXPECT_EQ(pages.targets.profile.sic[0], '7');
  click(30, 92);
  clickButton(3);  // again: profile 0, all unlit, key 0
  EXPECT_EQ(pages.targets.profileNumber, 0);
  EXPECT_EQ(pages.targets.litButtons, 0);
  EXPECT_EQ(pages.targets.key, 0);
  EXPECT_EQ(pages.targets.profile.valueSets[0], 1);  // the unsaved tick was lost

  // Fields: Return stores at full width, the field stays open without its box.
  click(330, 262);
  EXPECT_EQ(ed.openPanel, 12);
  EXPECT_EQ(ed.openRow, 0);  // its one row is open
  press(XK_Insert);          // no insert mode in these fields: typing overwrites
  EXPECT_EQ(ed.insertMode, 0);
  type("XY");
  press(XK_Delete);  // removes the blank under the cursor at 2: 19 characters are left
  press(XK_Return);
  EXPECT_EQ(std::string(pages.targets.profile.selector, 20),
            "XY" + std::string(17, ' ') + '\0');  // the buffer's zero goes in

  EXPECT_TRUE(fieldOpen(ed));
  press(XK_End);
  press(XK_BackSpace);
  press(XK_Return);
  EXPECT_EQ(pages.targets.profile.selector[18], '\0');  // the zero that ends the shortened text goes in too
  type("Q");
  press(XK_Escape);  // discards: the stored text is redrawn
  EXPECT_EQ(pages.targets.profile.selector[0], 'X');
  EXPECT_EQ(ed.openPanel, -1);
  press(XK_Return);  // no field open: nothing
  EXPECT_EQ(pages.targets.profile.selector[0], 'X');
  click(30, 25);  // another tab and back: the stored fields were never saved
  clickTab();
  EXPECT_EQ(pages.targets.profile.selector[0], ' ');
}

TEST(KeyStatistics, ReportCountsLiveRecordsPerValue) {
  Workdir w;
  writeEmptyStore();
  std::vector<std::string> values0 = {"RETAIL", "", "TRADE", std::string(25, 'L')};
  writeKeys({"SECTOR", "", "STATUS"}, {values0, {"X"}, {"NEW", "OLD"}});
  writeAt("db/contacts.keys", 96, std::string(1, '\x20'));            // key 3: length 32 ends the report
  writeAt("db/contacts.keys", 512 * 3 + 64, std::string(1, '\x1a'));  // key 2 value 2: 26 ends its values
  writeRecords({rec({{0, 1 | 2}, {2, 2}}), rec({{0, 1}, {2, 2}}), rec({{0, 8}, {2, 2}}),
                rec({{0, 1}, {2, 3}}, 0, "", 0, true)});
  writeFile("key/keytarg0.dat", kEmptyProfile);
  start();
  clickTab();
  clickButton(4);  // TARGET 3
  clickButton(6);
  std::string text = readFile("key/KeyStats3.txt");
  EXPECT_TRUE(createdLine(text, "# TARGET 3 STATISTICS CREATED: ")) << text;
  EXPECT_EQ(afterFirstLine(text),
            "# SHOWING THE NAME OF EACH KEY, WITH ITS POSSIBLE VALUES.\n"
            "# AGAINST EACH VALUE IS SHOWN THE NUMBER OF NAME & ADDRESS\n"
            "# RECORDS WITH THAT VALUE SET + THE PERCENTAGE THEREOF.\n\n"
            "There are 3 active name & address records on file.\n\n"
            "SECTOR______________________________\n"
            "RETAIL                        2  66%\n"
            "TRADE                         0   0%\n" +
                std::string(25, 'L') + "      1  33%\n\n" + std::string(36, '_') + "\n" +
                "X                             0   0%\n\n"
                "STATUS______________________________\n"
                "NEW                           0   0%\n"
                "OLD                           3  99%\n\n");
  EXPECT_EQ(shellPages().targets.litButtons, 1 << 4);
}

TEST(KeyStatistics, NoLiveRecordsShowMinusOne) {
  Workdir w;
  writeEmptyStore();
  writeKeys({"K"}, {{"V"}});
  writeRecords({rec({{0, 1}}, 0, "", 0, true)});
  start();
  writeKeyStats(*shellApp().store, shellPages().targets);
  std::string text = afterFirstLine(readFile("key/KeyStats0.txt"));
  EXPECT_NE(text.find("There are 0 active name & address records on file.\n\n"), std::string::npos);
  EXPECT_NE(text.find("K___________________________________\nV                            -1  -1%\n\n"),
            std::string::npos)
      << text;
}

TEST(TargetsFiles, MissingKeyDirectoryWritesNothing) {
  AppState& app = shellApp();
  TabPages& pages = shellPages();
  Workdir w;
  writeEmptyStore();
  writeRecords({rec({})});
  start();
  std::filesystem::remove_all("key");
  testing::internal::CaptureStderr();
  EXPECT_EQ(writeProfileList(*app.store, pages.targets), ENOENT);
  EXPECT_EQ(saveTargetProfile(*app.store, pages.targets), ENOENT);
  clearRecorded();
  writeKeyStats(*app.store, pages.targets);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Cannot create key/keylst0.txt\nCannot create key/keytarg0.dat\nCannot create key/KeyStats0.txt\n");
  EXPECT_FALSE(std::filesystem::exists("key"));
  const Op* m = textAt(329, 378);  // the message line
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->s, "NOT WRITTEN: NO FOLDER");
}
