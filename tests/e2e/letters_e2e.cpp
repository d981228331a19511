// The real program under Xvfb: a regional list and a profile list made with clicks, then
// a merged mailshot of the records in both from the LETTERS tab; and on the MAINT tab a
// corrupt index found by INTEGRITY and put right by REBUILD.
#include <gtest/gtest.h>

#include <vector>

#include "shell/screen.h"
#include "tests/e2e/xharness.h"
#include "tests/support/filebytes.h"
#include "tests/support/regions_fixtures.h"
#include "tests/support/store_fixtures.h"

using e2e::App;
using e2e::inStore;
using e2e::waitFor;

namespace {
struct Rec {
  std::vector<std::pair<int, std::string>> lines;  // name line number, text
  int word;                                        // value word of key 0: bit 0 RETAIL, bit 1 TRADE
};
// Record 1 is the sender; record 5 is deleted. Post areas AB, CD, EF.
const std::vector<Rec> kRecs = {
    {{{0, "North Ltd"},
      {1, "NORTH"},
      {3, "1 High St"},
      {4, "Aberdeen"},
      {6, "AB1 1AA"},
      {7, "01224 111"},
      {11, "Mr A Brown (Alan) #F"},
      {12, "Buyer"}},
     1},
    {{{0, "West Ltd"}, {1, "WEST"}, {6, "CD1 1AA"}, {7, "0200 222"}, {11, "Ms C Day"}}, 1},
    {{{0, "South Ltd"}, {1, "SOUTH"}, {6, "EF1 1AA"}, {7, "0300 333"}, {11, "Dr E Fox"}}, 2},
    {{{0, "Far South"},
      {1, "FARSOUTH"},
      {4, "Exeter"},
      {6, "EF2 2BB"},
      {7, "0400 444"},
      {11, "Mrs G Hill #R"},
      {12, "Owner"}},
     1},
    {{{0, "Gone Ltd"}, {1, "GONE"}, {6, "AB9 9ZZ"}, {7, "999"}}, 1},
};
const std::string kLetter = "Thank you for your order.\nWe look forward to hearing from you.\n";

// kRecs as fixture records: their name lines, record 5 deleted.
std::vector<FixtureRecord> fixtures() {
  std::vector<FixtureRecord> out;
  for (size_t r = 0; r < kRecs.size(); ++r) {
    FixtureRecord f;
    f.lines.assign(14, "");
    for (auto& [n, t] : kRecs[r].lines) f.lines[static_cast<size_t>(n)] = t;
    f.deleted = r == 4;
    out.push_back(f);
  }
  return out;
}

// The store of kRecs with sorted indexes, the keys file and three regions; the search
// code index is out of order when `corrupt`.
void prepare(App& app, bool corrupt) {
  inStore(app, [&] {
    writeStore(fixtures());
    for (size_t r = 0; r < kRecs.size(); ++r)
      writeAt(kRecordPath, 2048L * static_cast<long>(r + 1) + 456, be16(static_cast<uint16_t>(kRecs[r].word)));
    if (corrupt)
      writeFile(kNameIndexPath, be32(4) + std::string(28, '\0') + entryBytes("NORTH", 1) + entryBytes("FARSOUTH", 4) +
                                    entryBytes("WEST", 2) + entryBytes("SOUTH", 3));
    writeKeys({"SECTOR"}, {{"RETAIL", "TRADE"}});
    writeFile("geo/regions.txt", "# test regions\nNORTH           AB\nSOUTH           EF\nWEST            CD\n");
    writeFile("letters/Letter2.txt", kLetter);
  });
}
}  // namespace

TEST(Letters, MergedMailshotOfTheRecordsInBothLists) {
  App app([](App& a) { prepare(a, false); });
  ASSERT_TRUE(app.start());

  app.click(258, 25);  // REGIONS: NORTH and SOUTH, then LIST
  ASSERT_TRUE(waitFor(app, [&] { return app.countColour(44, 60, 96, 12, kLabel) > 10; }));
  app.click(60, 70);
  app.click(60, 86);
  app.click(30, 370);
  ASSERT_TRUE(waitFor(app, [&] { return readFile(app.path("geo/geolst0.dat")) == numbersBytes({1, 3, 4}); }));

  app.click(315, 25);  // TARGETS: tick RETAIL, SAVE, LIST
  ASSERT_TRUE(waitFor(app, [&] { return app.countColour(140, 77, 60, 12, kLabel) > 10; }));
  app.click(150, 88);
  ASSERT_TRUE(waitFor(app, [&] { return app.countColour(140, 77, 60, 12, kText) > 10; }));
  app.click(87, 370);
  app.click(30, 370);
  ASSERT_TRUE(waitFor(app, [&] { return readFile(app.path("key/keylst0.dat")) == numbersBytes({1, 2, 4}); }));

  app.click(372, 25);  // LETTERS: TEXT 2, REGION LIST 0, PROFILE LIST 0, MERGE, BMAIL
  ASSERT_TRUE(waitFor(app, [&] { return app.countColour(24, 80, 53, 21, kLabel) > 10; }));
  app.click(44, 140);
  app.click(101, 90);
  app.click(158, 90);
  app.click(100, 370);
  app.click(215, 90);
  const std::string out = app.path("targets/bmail00.txt");
  ASSERT_TRUE(waitFor(app, [&] { return app.countColour(258, 84, 70, 12, kGood) > 10; }));  // bmail00.txt shown
  std::string all = readFile(out);
  ASSERT_EQ(all.substr(0, 31), "# MAILSHOT LIST GEO 0 KEY 0 ON ");
  std::string time = all.substr(31, all.find('\n') - 31);
  ASSERT_EQ(time.size(), 24u);
  std::string date = time.substr(8, 2) + " " + time.substr(4, 3) + " " + time.substr(20, 4);
  std::string close = "Mr A Brown (Alan) #F\nBuyer\n\f";
  std::string centre(18, '\n');  // a letter of two lines
  EXPECT_EQ(afterFirstLine(all),
            "\n" + date + "\n\nMr A Brown (Alan) #F\nBuyer\nNorth Ltd\n1 High St\nAberdeen\nAB1 1AA\n\n\n\n" +
                centre + "\nDear Alan\n\n" + kLetter + "\nYours faithfully\n\n\n\n\n\n" + close + "\n" + date +
                "\n\nMrs G Hill #R\nOwner\nFar South\nExeter\nEF2 2BB\n\n\n\n\n" + centre + "\nDear Mrs Hill\n\n" +
                kLetter + "\nRegards\n\n\n\n\n\n" + close);

  app.click(430, 90);  // the OUTPUT FILE column opens it
  ASSERT_TRUE(waitFor(app, [&] { return !app.launches().empty(); }));
  EXPECT_EQ(app.launches().back(), "editor targets/bmail00.txt");
  app.closeWindow();
  ASSERT_TRUE(app.waitExit());
  EXPECT_EQ(app.status, 0);
  EXPECT_EQ(app.err(), "");
}

TEST(Maint, IntegrityFindsTheCorruptIndexAndRebuildMendsIt) {
  App app([](App& a) { prepare(a, true); });
  ASSERT_TRUE(app.start());
  app.click(440, 25);  // MAINT
  ASSERT_TRUE(waitFor(app, [&] { return app.countColour(24, 55, 60, 15, kPanel) > 500; }));

  app.click(30, 60);  // INTEGRITY
  const std::string report = app.path("reports/idxerr.txt");
  ASSERT_TRUE(waitFor(app, [&] {
    return readFile(report) ==
           "Namecode Entry 2  \"FARSOUTH\" out of order.\n"
           "Namecode Entry 4  \"SOUTH\" out of order.\n"
           "Postcodes Index: 4 entries OK.\n"
           "Phone Nos Index: 4 entries OK.\n";
  }));
  ASSERT_TRUE(waitFor(app, [&] { return app.countColour(390, 56, 40, 12, kBad) > 0; }));  // ERRORS under the OKs

  app.click(30, 100);                                                                       // REBUILD
  ASSERT_TRUE(waitFor(app, [&] { return app.countColour(390, 96, 30, 12, kGood) > 10; }));  // DONE
  for (int i = 0; i < 3; ++i)  // in whole blocks of 16 entries
    EXPECT_EQ(readFile(app.path(kIndexPaths[i])), indexBytes(fixtures(), i, 12)) << kIndexPaths[i];
  EXPECT_EQ(readFile(app.path(kDeletedPath)), be32(1) + be32(5) + std::string(60, '\0'));

  app.click(30, 60);  // INTEGRITY again: all in order
  ASSERT_TRUE(waitFor(app, [&] {
    return readFile(report) ==
           "Namecodes Index: 4 entries OK.\nPostcodes Index: 4 entries OK.\nPhone Nos Index: 4 entries OK.\n";
  }));
  app.click(30, 120);  // TO TEXT
  ASSERT_TRUE(waitFor(app, [&] {
    return readFile(app.path("reports/namecode.txt")) ==
           "000004\nFARSOUTH        000004\nNORTH           000001\nSOUTH           000003\nWEST            000002\n";
  }));
  // The listings are written one after another: wait for the last of them too.
  EXPECT_TRUE(waitFor(app, [&] { return readFile(app.path("reports/deleteds.txt")) == "Deleteds: 1\n 5\n"; }))
      << readFile(app.path("reports/deleteds.txt"));
  app.click(30, 80);  // ERROR opens the report
  ASSERT_TRUE(waitFor(app, [&] { return !app.launches().empty(); }));
  EXPECT_EQ(app.launches().back(), "editor reports/idxerr.txt");
  app.closeWindow();
  ASSERT_TRUE(app.waitExit());
  EXPECT_EQ(app.status, 0);
  EXPECT_EQ(app.err(), "");
}
