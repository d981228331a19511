#include "tabs/regions/regions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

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
constexpr int kRegionsTab = 258;  // x of a click on the REGIONS tab
const char* kHeader =
    "# SHOWING THE NUMBERS OF THE NAME & ADDRESS RECORDS\n"
    "# THAT APPEAR IN THE SELECTED REGIONS. POST AREAS\n"
    "# WITH NO ADDRESSES ON FILE ARE EXCLUDED.\n";

void start() { startShell(); }

// What was drawn last at a text position; "<none>" and 1 (no colour of ours) when nothing.
std::string textOf(int x, int y) { return textAt(x, y) ? textAt(x, y)->s : "<none>"; }
unsigned long colourOf(int x, int y) { return textAt(x, y) ? textAt(x, y)->colour : 1; }

void clickTab() { click(kRegionsTab, 25); }
void clickRow(int i) { click(60, 70 + 16 * i); }
void clickButton(int i) { click(30 + 57 * i, 370); }

}  // namespace

TEST(RegionsFile, LinesBecomeRegionsAsTheFileSays) {
  TabPages& pages = shellPages();
  struct Case {
    const char* name;
    std::string file;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"comment first, three regions",
       "# regions\nNORTH           AB CD\nSOUTH           EF\nWEST\n",
       {"NORTH           AB CD", "SOUTH           EF", "WEST"}},
      {"text before a # defines nothing", "EAST   # not a region\nNORTH\n", {"NORTH"}},
      {"empty lines skipped", "\n\nA\n\nB\n", {"A", "B"}},
      {"last line without a line feed", "A\nB", {"A"}},
      {"cut at 79 characters", std::string(100, 'x') + "\n", {std::string(79, 'x')}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Workdir w;
    writeEmptyStore();
    writeFile("geo/regions.txt", c.file);
    start();
    for (int i = 0; i < kRegions; ++i) {
      std::string want = i < static_cast<int>(c.rows.size()) ? c.rows[i] : "";
      EXPECT_EQ(std::string(pages.regions.lines[i], pages.regions.lineLength[i]), want) << "row " << i;
      EXPECT_EQ(pages.regions.lines[i][pages.regions.lineLength[i]], 0);
    }
  }
}

TEST(RegionsFile, EighteenRegionsAtMostAndCodesEveryThreeColumns) {
  TabPages& pages = shellPages();
  Workdir w;
  writeEmptyStore();
  std::string file;
  for (int i = 0; i < 20; ++i) file += "REGION " + std::to_string(i) + "\n";
  file.replace(0, 9, "R0              AB CD\n");                   // 21 characters: AB and CD
  file.insert(file.find("REGION 1\n"), "R1              AB C\n");  // 20: AB and C0
  file.insert(0, "\n");
  writeFile("geo/regions.txt", file);
  start();
  EXPECT_EQ(std::string(pages.regions.lines[17]), "REGION 16");  // two rows inserted: later lines dropped
  int codes[kCodesMax];
  ASSERT_EQ(regionCodes(pages.regions, 0, codes), 2);
  EXPECT_EQ(codes[0], 'A' << 8 | 'B');
  EXPECT_EQ(codes[1], 'C' << 8 | 'D');
  ASSERT_EQ(regionCodes(pages.regions, 1, codes), 2);
  EXPECT_EQ(codes[1], 'C' << 8);
  EXPECT_EQ(regionCodes(pages.regions, 2, codes), 0);
  // A full line of 79 characters carries 21 codes, the last at column 76.
  std::memset(pages.regions.lines[3], 'Z', kLineMax);
  pages.regions.lineLength[3] = kLineMax;
  EXPECT_EQ(regionCodes(pages.regions, 3, codes), 21);
}

TEST(RegionsFile, SelectionsFileReadAsWrittenOrEmpty) {
  TabPages& pages = shellPages();
  struct Case {
    const char* name;
    std::string bytes;
    int t;
    int sets[5];
  };
  const Case cases[] = {
      {"target 2", be32(2) + be32(1) + be32(6) + be32(0x3FFFF) + be32(0) + be32(8), 2, {1, 6, 0x3FFFF, 0, 8}},
      {"bits 18..31 cleared",
       be32(0) + be32(0xFFFFFFFF) + be32(0x40001) + be32(0) + be32(0) + be32(0),
       0,
       {0x3FFFF, 1, 0, 0, 0}},
      {"target out of range", be32(5) + be32(3) + std::string(16, '\0'), 0, {3, 0, 0, 0, 0}},
      {"negative target", be32(0xFFFFFFFF) + std::string(20, '\0'), 0, {0, 0, 0, 0, 0}},
      {"short", be32(1) + be32(7), 0, {0, 0, 0, 0, 0}},
      {"empty", "", 0, {0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Workdir w;
    writeEmptyStore();
    writeFile("geo/geotargs.dat", c.bytes);
    start();
    EXPECT_EQ(pages.regions.target, c.t);
    for (int t = 0; t < 5; ++t) EXPECT_EQ(pages.regions.sets[t], c.sets[t]) << "target " << t;
  }
  Workdir w;  // missing altogether
  writeEmptyStore();
  pages.regions.target = 3;
  pages.regions.sets[1] = 5;
  start();
  EXPECT_EQ(pages.regions.target, 0);
  EXPECT_EQ(pages.regions.sets[1], 0);
}

TEST(RegionsPage, RowsShowStatisticsAndSelection) {
  Workdir w;
  writeEmptyStore();
  writeFile("geo/regions.txt", "NORTH           AB\nSOUTH           CD\n");
  writeFile("geo/geotargs.dat", be32(0) + be32(2) + std::string(16, '\0'));
  std::string stats;
  for (int i = 0; i < kRegions; ++i) stats += be32(i == 0 ? 7 : i == 1 ? 42 : i == 2 ? 150 : 0);
  writeFile("geo/stats.dat", stats);
  start();
  clickTab();
  ASSERT_NE(textAt(24, 70), nullptr);
  EXPECT_EQ(textOf(24, 70), " 7");
  EXPECT_EQ(colourOf(24, 70), kLabel);
  EXPECT_EQ(textOf(44, 70), "NORTH           AB");
  EXPECT_EQ(textOf(24, 86), "42");
  EXPECT_EQ(colourOf(44, 86), kBox);              // region 1 is in the working set
  EXPECT_EQ(textOf(24, 102), " 0");               // a percentage out of range shows 0
  EXPECT_NE(textOf(24, 70 + 16 * 17), "<none>");  // a row with no region shows its statistic
  EXPECT_EQ(textOf(340, 294), "Generate target lists");
  EXPECT_EQ(colourOf(340, 326), kLabel);  // the colour of row 17
  EXPECT_TRUE(filled(24, 59, 12, 285, kBlack));
  EXPECT_EQ(textOf(27, 375), "  LIST  ");
  EXPECT_EQ(textOf(27 + 57 * 7, 375), "  HELP  ");
}

TEST(RegionsPage, ClicksToggleRowsAndTargets) {
  TabPages& pages = shellPages();
  Workdir w;
  writeEmptyStore();
  writeFile("geo/regions.txt", "A\nB\nC\n");
  start();
  clickTab();
  clickRow(1);
  EXPECT_EQ(pages.regions.sets[0], 2);
  EXPECT_EQ(colourOf(44, 86), kBox);
  click(60, 91);  // between rows 1 and 2: the band of row 1 ends at 91
  EXPECT_EQ(pages.regions.sets[0], 0);
  click(60, 92);  // the gap above row 2's band changes nothing
  EXPECT_EQ(pages.regions.sets[0], 0);
  clickRow(10);  // a row without a region still toggles its bit
  EXPECT_EQ(pages.regions.sets[0], 1 << 10);
  clickRow(10);
  EXPECT_EQ(pages.regions.sets[0], 0);

  clickButton(3);  // TARGET 2
  EXPECT_EQ(pages.regions.target, 2);
  EXPECT_EQ(pages.regions.litButtons, 8);
  clickButton(1);  // SHOW ALL
  EXPECT_EQ(pages.regions.sets[2], 0x3FFFF);
  EXPECT_EQ(pages.regions.litButtons, 8 | 2);
  EXPECT_EQ(colourOf(27 + 57, 375), kText);
  clickRow(5);
  EXPECT_EQ(pages.regions.sets[2], 0x3FFFF & ~(1 << 5));
  EXPECT_EQ(pages.regions.litButtons, 8);  // SHOW ALL went off
  EXPECT_EQ(pages.regions.sets[1], 0);
  clickButton(1);  // SHOW ALL again: all
  clickButton(1);  // and off: empty
  EXPECT_EQ(pages.regions.sets[2], 0);
  EXPECT_EQ(pages.regions.litButtons, 8);
  clickButton(3);  // TARGET 2 again: working set
  EXPECT_EQ(pages.regions.target, 0);
  EXPECT_EQ(pages.regions.litButtons, 0);
  click(30, 355);  // between the list and the buttons: nothing
  EXPECT_EQ(pages.regions.litButtons, 0);
}

TEST(RegionsPage, TabSwitchDeselectsTheLitTargetThenShowsTheWorkingSet) {
  TabPages& pages = shellPages();
  Workdir w;
  writeEmptyStore();
  std::string stats;
  for (int i = 0; i < kRegions; ++i) stats += be32(i == 4 ? 33 : 0);
  writeFile("geo/stats.dat", stats);
  writeFile("geo/geotargs.dat", be32(3) + be32(1) + be32(0) + be32(0) + be32(4) + be32(0));
  start();
  EXPECT_EQ(pages.regions.target, 3);
  clickTab();  // the first showing selects target 3 and lights its button
  EXPECT_EQ(pages.regions.target, 3);
  EXPECT_EQ(pages.regions.litButtons, 1 << 4);
  EXPECT_EQ(colourOf(24, 102), kBox);
  EXPECT_EQ(textOf(24, 134), " 0");  // statistics not read while a target is current
  click(30, 25);
  clickTab();  // with TARGET 3 still lit: deselected
  EXPECT_EQ(pages.regions.target, 0);
  EXPECT_EQ(pages.regions.litButtons, 0);
  click(30, 25);
  clickTab();  // the working set with the statistics from the file
  EXPECT_EQ(pages.regions.target, 0);
  EXPECT_EQ(textOf(24, 134), "33");
  EXPECT_EQ(colourOf(24, 70), kBox);  // working set {0}
}

// Records in post areas AB (3), CD (none) and EF (2), one deleted in AB.
std::vector<TestRec> areaRecords() {
  return {area("AB1 1AA"), area("EF2 2BB"), area("AB3 3CC"), area("AB9 9ZZ", true), area("AB1 0AA"), area("EF1 1AA")};
}

TEST(RegionalList, ListsRecordsOfSelectedRegionsInPostIndexOrder) {
  TabPages& pages = shellPages();
  Workdir w;
  writeEmptyStore();
  writeRecords(areaRecords());
  writeFile("geo/regions.txt", "FIRST           AB CD\nSECOND          EF\nTHIRD           EF AB\n");
  start();
  clickTab();
  clickRow(0);
  clickRow(2);
  clickButton(0);
  std::string text = readFile("geo/geolst0.txt");
  EXPECT_TRUE(createdLine(text, "# TARGET LIST 0 CREATED: ")) << text;
  EXPECT_EQ(afterFirstLine(text), std::string(kHeader) +
                                      "\n# FIRST           AB CD\n"
                                      "AB 000005\n   000001\n   000003\n"
                                      "\n# THIRD           EF AB\n"
                                      "EF 000006\n   000002\n"
                                      "AB 000005\n   000001\n   000003\n");
  EXPECT_EQ(readFile("geo/geolst0.dat"), numbersBytes({5, 1, 3, 6, 2, 5, 1, 3}));
  EXPECT_EQ(readFile("geo/geotargs.dat"), be32(0) + be32(5) + std::string(16, '\0'));
  EXPECT_EQ(pages.regions.litButtons & 1, 1);
  EXPECT_EQ(colourOf(27, 375), kText);

  clickButton(0);  // again: the text list is emptied, the numbers stay
  EXPECT_EQ(readFile("geo/geolst0.txt"), "# TARGET LIST EMPTY\n");
  EXPECT_EQ(readFile("geo/geolst0.dat"), numbersBytes({5, 1, 3, 6, 2, 5, 1, 3}));
  EXPECT_EQ(pages.regions.litButtons & 1, 0);
}

TEST(RegionalList, EmptySelectionsAndTargetNumbers) {
  Workdir w;
  writeEmptyStore();
  writeRecords(areaRecords());
  writeFile("geo/regions.txt", "NONE            CD XY\n");
  start();
  clickTab();
  clickButton(0);  // nothing selected
  EXPECT_EQ(afterFirstLine(readFile("geo/geolst0.txt")), kHeader);
  EXPECT_EQ(readFile("geo/geolst0.dat"), be32(1));
  clickButton(4);  // TARGET 3, LIST goes off
  EXPECT_EQ(shellPages().regions.litButtons, 1 << 4);
  clickRow(0);  // a region whose codes hold no records: only its heading
  clickButton(0);
  std::string text = readFile("geo/geolst3.txt");
  EXPECT_TRUE(createdLine(text, "# TARGET LIST 3 CREATED: ")) << text;
  EXPECT_EQ(afterFirstLine(text), std::string(kHeader) + "\n# NONE            CD XY\n");
  EXPECT_EQ(readFile("geo/geolst3.dat"), be32(1));
  EXPECT_EQ(readFile("geo/geotargs.dat"), be32(3) + std::string(12, '\0') + be32(1) + be32(0));
}

TEST(RegionalList, AreaAtTheEndOfTheIndexAndBadEntries) {
  AppState& app = shellApp();
  TabPages& pages = shellPages();
  Workdir w;
  writeEmptyStore();
  writeRecords({area("ZZ1"), area("AB1"), area("ZZ2"), area("ZZ3")});
  // Entries 3 and 4 (ZZ) point outside 1..recordCount: never listed.
  writeAt("db/contacts.post", 3 * 32 + 28, be32(99));
  writeAt("db/contacts.post", 4 * 32 + 28, be32(0));
  writeFile("geo/regions.txt", "END             ZZ\nONE             A\n");
  start();
  clickTab();
  clickRow(0);
  clickButton(0);
  EXPECT_EQ(afterFirstLine(readFile("geo/geolst0.txt")),
            std::string(kHeader) + "\n# END             ZZ\nZZ 000001\n");
  EXPECT_EQ(readFile("geo/geolst0.dat"), numbersBytes({1}));
  // A code cut off by the end of its line ("A" and a zero byte) matches the key "A" only.
  writeRecords({area("A"), area("AB1"), area("A")});
  closeOpenStore(app);
  start();
  pages.regions.sets[0] = 2;
  regionsList(app, pages.regions);
  EXPECT_EQ(readFile("geo/geolst0.dat"), numbersBytes({1, 3}));
  EXPECT_NE(readFile("geo/geolst0.txt").find("\n# ONE             A\nA 000001\n   000003\n"), std::string::npos)
      << readFile("geo/geolst0.txt");
}

TEST(RegionalList, MissingDirectoryWritesNothing) {
  TabPages& pages = shellPages();
  Workdir w;
  writeEmptyStore();
  writeRecords(areaRecords());
  start();
  std::filesystem::remove_all("geo");
  testing::internal::CaptureStderr();
  regionsList(shellApp(), pages.regions);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "Cannot create geo/geolst0.txt\n");
  EXPECT_EQ(pages.regions.litButtons, 0);
  EXPECT_FALSE(std::filesystem::exists("geo"));
  const Op* m = textAt(329, 378);  // the message line
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->s, "NOT WRITTEN: NO FOLDER");
  EXPECT_EQ(m->colour, kBad);
}

// A list that cannot take its name (a folder holds it) is not written, says so on the
// page's message line, and leaves the selections file as it was: the selections are
// kept only with a list.
TEST(RegionalList, AFailedListKeepsTheSelectionsFile) {
  Workdir w;
  writeEmptyStore();
  writeRecords(areaRecords());
  const std::string selections = be32(0) + be32(2) + std::string(16, '\0');
  writeFile("geo/geotargs.dat", selections);
  for (const char* taken : {"geo/geolst0.txt", "geo/geolst0.dat"}) {
    SCOPED_TRACE(taken);
    std::filesystem::create_directory(taken);
    start();
    clickTab();
    clickRow(0);
    clickButton(0);
    EXPECT_EQ(messageShown(), "NOT WRITTEN: NAME TAKEN");
    EXPECT_EQ(readFile("geo/geotargs.dat"), selections);
    EXPECT_EQ(shellPages().regions.litButtons & 1, 0);
    std::filesystem::remove(taken);
    closeOpenStore(shellApp());
  }
}

TEST(RegionStatistics, PercentagesOfLiveRecordsPerRegion) {
  TabPages& pages = shellPages();
  Workdir w;
  writeEmptyStore();
  std::vector<TestRec> recs;
  for (int i = 0; i < 200; ++i) recs.push_back(area(i < 50 ? "CD1" : i < 120 ? "EF2" : "GH3"));
  for (int i = 0; i < 10; ++i) recs.push_back(area("CD1", true));  // deleted: never counted
  recs.push_back(area("XY9"));                                     // the last record counts
  writeRecords(recs);
  writeFile("geo/regions.txt",
            "ALL             CD EF GH XY\n"
            "NONE            QQ\n"
            "TWICE           EF EF\n"
            "THREE           CD\n");
  start();
  clickTab();
  clickButton(6);
  // 201 live: CD 50 (24%), EF 70 (34%), all 201 (99).
  int want[kRegions] = {99, 0, 34, 24};
  std::string bytes;
  for (int i = 0; i < kRegions; ++i) bytes += be32(static_cast<uint32_t>(want[i]));
  EXPECT_EQ(readFile("geo/stats.dat"), bytes);
  for (int i = 0; i < kRegions; ++i) EXPECT_EQ(pages.regions.shares[i], want[i]) << i;
  EXPECT_EQ(textOf(24, 70 + 16 * 3), "24");
  EXPECT_EQ(pages.regions.litButtons & 64, 0);
  EXPECT_EQ(colourOf(27 + 57 * 6, 375), kLabel);
}

// At scales 2 and 3 the fonts' digits reach past the scaled six-by-thirteen cell: STATIS
// must clear every device pixel of the old shares before it draws the new ones.
TEST(RegionStatistics, NewSharesLeaveNoPixelOfTheOldAtScalesTwoAndThree) {
  struct Glyphs {
    int scale;
    int left, right, top, bottom;  // the pixels two digits cover, from the text's origin
  };
  // 12x24 draws a digit in columns 0..10 of its 12, 20 rows above the baseline; DejaVu
  // Sans Mono at 30 pixels in columns 1..16 of 18, 22 rows, raised 2 pixels.
  for (Glyphs g : {Glyphs{2, 0, 12 + 10, -20, -1}, Glyphs{3, 1, 18 + 16, -24, -3}}) {
    SCOPED_TRACE(g.scale);
    Workdir w;
    writeEmptyStore();
    std::vector<TestRec> recs(4, area("AB1"));
    recs.push_back(area("CD1"));
    writeRecords(recs);
    writeFile("geo/regions.txt", "NORTH           AB\nSOUTH           CD\n");
    std::string stats;
    for (int i = 0; i < kRegions; ++i) stats += be32(88);
    writeFile("geo/stats.dat", stats);
    screenScale = g.scale;
    start();
    clickTab();
    clearRecorded();
    clickButton(6);
    std::vector<Op> drawn = recorded;
    screenScale = 1;
    EXPECT_EQ(shellPages().regions.shares[0], 80);
    for (int i = 0; i < kRegions; ++i) {
      SCOPED_TRACE(i);
      int x = 24 * g.scale, y = (70 + 16 * i) * g.scale;
      auto share = std::find_if(drawn.begin(), drawn.end(), [&](const Op& op) {
        return op.kind == Op::Text && op.x == x && op.y == y && op.s.size() == 2;
      });
      ASSERT_NE(share, drawn.end());
      bool cleared = std::any_of(drawn.begin(), share, [&](const Op& op) {
        return op.kind == Op::Fill && op.colour == kBlack && op.x <= x + g.left && op.x + op.w > x + g.right &&
               op.y <= y + g.top && op.y + op.h > y + g.bottom;
      });
      EXPECT_TRUE(cleared) << "no black fill covers the old share before \"" << share->s << "\"";
    }
  }
}

TEST(RegionStatistics, NoLiveRecordsAndShortRecordFile) {
  AppState& app = shellApp();
  TabPages& pages = shellPages();
  Workdir w;
  writeEmptyStore();
  writeRecords({area("AB1", true), area("AB2", true)});
  writeFile("geo/regions.txt", "R               AB\n");
  start();
  writeRegionStats(app, pages.regions);
  EXPECT_EQ(readFile("geo/stats.dat"), std::string(72, '\0'));
  writeRecords({area("AB1"), area("AB2")});  // two live records in AB: counted, then forgotten
  closeOpenStore(app);
  start();
  writeRegionStats(app, pages.regions);
  EXPECT_EQ(pages.regions.shares[0], 99);
  // The header claims 4 records; the file ends inside record 3, before its postal code.
  writeRecords({area("AB1"), area("CD1"), area("AB2"), area("AB3")});
  std::string nad = readFile("db/contacts.nad").substr(0, 3 * 2048 + 100);
  writeFile("db/contacts.nad", nad);
  closeOpenStore(app);
  start();
  writeRegionStats(app, pages.regions);
  EXPECT_EQ(pages.regions.shares[0], 33);  // 3 live records read, one of them in AB
}

TEST(RegionsPage, SelectedRegionsOutlineTheirPostAreas) {
  Workdir w;
  writeEmptyStore();
  // A map with areas AB, CD and M1 (one segment each); ZZ is on no area, and M4 has
  // none of its own: it is drawn as M1.
  std::string map = readFile("maps/uk.map");
  map.replace(0, 6, be16('A' << 8 | 'B') + be16('C' << 8 | 'D') + be16('M' << 8 | '1'));
  map.replace(240, 6, be16(0) + be16(2) + be16(4));
  map[480] = map[481] = map[482] = 2;
  map.replace(2600, 12, std::string{0, 0, 10, 10, 20, 20, 25, 25, 3, 40, 4, 41});
  writeFile("maps/uk.map", map);
  writeFile("geo/regions.txt", "ONE             AB ZZ\nTWO             CD\nTHREE           M4\n");
  start();
  clickTab();
  auto outlined = [](int x1, int y1) {
    for (const Op& op : recorded)
      if (op.kind == Op::Line && op.colour == kBox && op.x == x1 && op.y == y1) return true;
    return false;
  };
  EXPECT_FALSE(outlined(440, 140));
  clearRecorded();
  clickRow(0);
  EXPECT_TRUE(outlined(440, 140));                 // AB
  EXPECT_FALSE(outlined(460, 160));                // CD is not selected
  EXPECT_TRUE(filled(327, 55, 149, 175, kPanel));  // the map was cleared first
  clearRecorded();
  clickRow(1);
  EXPECT_TRUE(outlined(440, 140));
  EXPECT_TRUE(outlined(460, 160));
  EXPECT_FALSE(outlined(443, 180));
  clickRow(2);
  EXPECT_TRUE(outlined(443, 180));  // M1 for M4
}
