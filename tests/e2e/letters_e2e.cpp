// The real program under Xvfb: a regional list and a profile list made with clicks, then
// a merged mailshot of the records in both from the LETTERS tab; and on the MAINT tab a
// corrupt index found by INTEGRITY and put right by REBUILD.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "shell/screen.h"
#include "tests/e2e/xharness.h"
#include "tests/support/filebytes.h"
#include "tests/support/store_fixtures.h"

using e2e::App;
using e2e::waitFor;

namespace {
struct Rec {
  std::vector<std::pair<int, std::string>> lines;  // name line number, text
  int word;  // value word of key 0: bit 0 RETAIL, bit 1 TRADE
};
// Record 1 is the sender; record 5 is deleted. Post areas AB, CD, EF.
const std::vector<Rec> kRecs = {
    {{{0, "North Ltd"}, {1, "NORTH"}, {3, "1 High St"}, {4, "Aberdeen"}, {6, "AB1 1AA"}, {7, "01224 111"},
      {11, "Mr A Brown (Alan) #F"}, {12, "Buyer"}}, 1},
    {{{0, "West Ltd"}, {1, "WEST"}, {6, "CD1 1AA"}, {7, "0200 222"}, {11, "Ms C Day"}}, 1},
    {{{0, "South Ltd"}, {1, "SOUTH"}, {6, "EF1 1AA"}, {7, "0300 333"}, {11, "Dr E Fox"}}, 2},
    {{{0, "Far South"}, {1, "FARSOUTH"}, {4, "Exeter"}, {6, "EF2 2BB"}, {7, "0400 444"}, {11, "Mrs G Hill #R"},
      {12, "Owner"}}, 1},
    {{{0, "Gone Ltd"}, {1, "GONE"}, {6, "AB9 9ZZ"}, {7, "999"}}, 1},
};
const std::string kLetter = "Thank you for your order.\nWe look forward to hearing from you.\n";

std::string lineOf(const Rec& r, int n) {
  for (auto& [k, t] : r.lines)
    if (k == n) return t;
  return "";
}
// An index file of the given (key, record) entries in the given order, with `spare`
// empty entries after them.
std::string index(const std::vector<std::pair<std::string, int>>& entries, int spare = 0) {
  std::string f = be32(static_cast<uint32_t>(entries.size())) + std::string(28, '\0');
  for (auto& [key, r] : entries) f += entryBytes(key, r);
  return f + std::string(32L * spare, '\0');
}
// The live records' entries of index i (0 code, 1 post, 2 phone), sorted by key.
std::vector<std::pair<std::string, int>> sortedEntries(int i) {
  std::vector<std::pair<std::string, int>> e;
  for (int r = 1; r <= 4; ++r) {
    std::string line = lineOf(kRecs[r - 1], i == 0 ? 1 : i == 1 ? 6 : 7);
    e.push_back({i == 2 ? phoneKey(line) : line, r});
  }
  std::sort(e.begin(), e.end());
  return e;
}

// The store of kRecs with sorted indexes, the keys file and three regions; the search
// code index is out of order when `corrupt`.
void prepare(App& app, bool corrupt) {
  std::string nad = be32(5) + std::string(2044, '\0');
  for (size_t r = 0; r < kRecs.size(); ++r) {
    std::string slot(2048, '\0');
    for (auto& [n, t] : kRecs[r].lines) slot.replace(32 * n, t.size() + 1, static_cast<char>(t.size()) + t);
    if (r == 4) slot[0] = static_cast<char>(slot[0] | 0x80);
    slot[457] = static_cast<char>(kRecs[r].word);
    nad += slot;
  }
  writeFile(app.path("db/contacts.nad"), nad);
  std::vector<std::pair<std::string, int>> names = sortedEntries(0);
  if (corrupt) names = {{"NORTH", 1}, {"FARSOUTH", 4}, {"WEST", 2}, {"SOUTH", 3}};
  writeFile(app.path("db/contacts.name"), index(names));
  writeFile(app.path("db/contacts.post"), index(sortedEntries(1)));
  writeFile(app.path("db/contacts.fone"), index(sortedEntries(2)));
  writeFile(app.path("db/contacts.del"), be32(1) + be32(5));
  std::string keys(9216, '\0');
  keys.replace(0, 7, "\x06SECTOR");
  keys.replace(512, 7, "\x06RETAIL");
  keys.replace(544, 6, "\x05TRADE");
  writeFile(app.path("db/contacts.keys"), keys);
  writeFile(app.path("geo/regions.txt"), "# test regions\nNORTH           AB\nSOUTH           EF\nWEST            CD\n");
  writeFile(app.path("letters/Letter2.txt"), kLetter);
}

std::string afterFirstLine(const std::string& s) { return s.substr(s.find('\n') + 1); }
}  // namespace

TEST(Letters, MergedMailshotOfTheRecordsInBothLists) {
  App app([](App& a) { prepare(a, false); });
  ASSERT_TRUE(app.start());

  app.click(258, 25);  // REGIONS: NORTH and SOUTH, then LIST
  ASSERT_TRUE(waitFor(app, [&] { return app.countColour(44, 60, 96, 12, kLabel) > 10; }));
  app.click(60, 70);
  app.click(60, 86);
  app.click(30, 370);
  ASSERT_TRUE(waitFor(app, [&] { return readFile(app.path("geo/geolst0.dat")) == be32(4) + be32(1) + be32(3) + be32(4); }));

  app.click(315, 25);  // TARGETS: tick RETAIL, SAVE, LIST
  ASSERT_TRUE(waitFor(app, [&] { return app.countColour(140, 77, 60, 12, kLabel) > 10; }));
  app.click(150, 88);
  ASSERT_TRUE(waitFor(app, [&] { return app.countColour(140, 77, 60, 12, kText) > 10; }));
  app.click(87, 370);
  app.click(30, 370);
  ASSERT_TRUE(waitFor(app, [&] { return readFile(app.path("key/keylst0.dat")) == be32(4) + be32(1) + be32(2) + be32(4); }));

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
            "\n" + date + "\n\nMr A Brown (Alan) #F\nBuyer\nNorth Ltd\n1 High St\nAberdeen\nAB1 1AA\n\n\n\n" + centre +
                "\nDear Alan\n\n" + kLetter + "\nYours faithfully\n\n\n\n\n\n" + close +
                "\n" + date + "\n\nMrs G Hill #R\nOwner\nFar South\nExeter\nEF2 2BB\n\n\n\n\n" + centre +
                "\nDear Mrs Hill\n\n" + kLetter + "\nRegards\n\n\n\n\n\n" + close);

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

  app.click(30, 100);  // REBUILD
  ASSERT_TRUE(waitFor(app, [&] { return app.countColour(390, 96, 30, 12, kGood) > 10; }));  // DONE
  for (int i = 0; i < 3; ++i) {
    const char* files[3] = {"db/contacts.name", "db/contacts.post", "db/contacts.fone"};
    EXPECT_EQ(readFile(app.path(files[i])), index(sortedEntries(i), 12)) << files[i];  // whole blocks of 16
  }
  EXPECT_EQ(readFile(app.path("db/contacts.del")), be32(1) + be32(5) + std::string(60, '\0'));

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
