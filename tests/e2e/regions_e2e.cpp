// The real program under Xvfb: two regions picked and listed on REGIONS, a profile set,
// saved and listed on TARGETS, and the files those lists are made of.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include "shell/screen.h"
#include "tests/e2e/xharness.h"
#include "tests/support/filebytes.h"
#include "tests/support/regions_fixtures.h"

using e2e::App;
using e2e::inStore;
using e2e::waitFor;

namespace {
// A record in a post area with the value word of key 0 (bit 0 RETAIL, bit 1 TRADE) and
// a SIC code.
TestRec record(const std::string& post, uint16_t word, int32_t sic, bool deleted = false) {
  TestRec t = area(post, deleted);
  t.words = {{0, word}};
  t.sic = sic;
  return t;
}

// The store, keys and regions of the test: post areas AB, CD, EF; record 5 is deleted
// and in no index.
void prepare(App& app) {
  inStore(app, [] {
    writeRecords({record("AB1 1AA", 1, 25000), record("CD1 1AA", 1, 12000), record("EF1 1AA", 2, 25000),
                  record("EF2 2BB", 1, 29999), record("AB3 3CC", 1, 25000, true)});
    writeKeys({"SECTOR"}, {{"RETAIL", "TRADE"}});
    writeFile("geo/regions.txt", "# test regions\nNORTH           AB\nSOUTH           EF\nWEST            CD\n");
  });
}
}  // namespace

TEST(RegionsTargets, RegionalListThenProfileList) {
  App app(prepare);
  ASSERT_TRUE(app.start());

  app.click(258, 25);  // REGIONS
  ASSERT_TRUE(waitFor(app, [&] { return app.countColour(44, 60, 96, 12, kLabel) > 10; }));
  app.click(60, 70);  // NORTH
  ASSERT_TRUE(waitFor(app, [&] { return app.countColour(44, 60, 96, 12, kBox) > 10; }));
  app.click(60, 86);  // SOUTH
  ASSERT_TRUE(waitFor(app, [&] { return app.countColour(44, 76, 96, 12, kBox) > 10; }));
  EXPECT_EQ(app.countColour(44, 92, 96, 12, kBox), 0);  // WEST stays unselected
  app.click(30, 370);                                   // LIST
  const std::string numbers = numbersBytes({1, 3, 4});
  ASSERT_TRUE(waitFor(app, [&] { return readFile(app.path("geo/geolst0.dat")) == numbers; }));
  ASSERT_TRUE(waitFor(app, [&] { return app.countColour(25, 361, 51, 19, kText) > 10; }));  // LIST lit
  EXPECT_EQ(afterFirstLine(readFile(app.path("geo/geolst0.txt"))),
            "# SHOWING THE NUMBERS OF THE NAME & ADDRESS RECORDS\n"
            "# THAT APPEAR IN THE SELECTED REGIONS. POST AREAS\n"
            "# WITH NO ADDRESSES ON FILE ARE EXCLUDED.\n"
            "\n# NORTH           AB\nAB 000001\n"
            "\n# SOUTH           EF\nEF 000003\n   000004\n");
  EXPECT_EQ(readFile(app.path("geo/geotargs.dat")), be32(0) + be32(3) + std::string(16, '\0'));

  app.click(315, 25);                                                                        // TARGETS
  ASSERT_TRUE(waitFor(app, [&] { return app.countColour(140, 77, 60, 12, kLabel) > 10; }));  // RETAIL, unticked
  app.click(150, 88);                                                                        // tick RETAIL
  ASSERT_TRUE(waitFor(app, [&] { return app.countColour(140, 77, 60, 12, kText) > 10; }));
  app.click(380, 210);  // the SIC prefix
  ASSERT_TRUE(waitFor(app, [&] { return app.countColour(364, 200, 40, 18, kBox) > 10; }));
  app.type("2");
  app.key(XK_Return);
  ASSERT_TRUE(waitFor(app, [&] { return app.countColour(364, 200, 40, 18, kBox) == 0; }));
  app.click(87, 370);  // SAVE
  const std::string profile = profileBytes({1}, "2", "", "", "");
  ASSERT_TRUE(waitFor(app, [&] { return readFile(app.path("key/keytarg0.dat")) == profile; }));
  app.click(30, 370);  // LIST
  const std::string listed = numbersBytes({1, 4});
  ASSERT_TRUE(waitFor(app, [&] { return readFile(app.path("key/keylst0.dat")) == listed; }));
  EXPECT_EQ(afterFirstLine(readFile(app.path("key/keylst0.txt"))),
            "# SHOWING THE NUMBERS OF THE NAME & ADDRESS RECORDS\n"
            "# THAT HAVE KEY VALUES WHICH MATCH THOSE SPECIFIED\n"
            "# IN TARGET PROFILE 0.\n\n000001\n000004\n");

  app.closeWindow();
  ASSERT_TRUE(app.waitExit());
  EXPECT_EQ(app.status, 0);
  EXPECT_EQ(app.err(), "");
}
