// The real program under Xvfb: two regions picked and listed on REGIONS, a profile set,
// saved and listed on TARGETS, and the files those lists are made of.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <fstream>

#include "tests/e2e/xharness.h"
#include "tests/support/filebytes.h"

using e2e::App;
using e2e::waitFor;

namespace {
constexpr unsigned long kLabel = 0xBBBBBB, kText = 0xFFFFFF, kBox = 0xFFFF00;


struct Rec { const char* post; int word; int sic; bool deleted; };
// Post areas AB, CD, EF; record 5 is deleted and in no index.
constexpr Rec kRecs[] = {{"AB1 1AA", 1, 25000, false}, {"CD1 1AA", 1, 12000, false}, {"EF1 1AA", 2, 25000, false},
                         {"EF2 2BB", 1, 29999, false}, {"AB3 3CC", 1, 25000, true}};

// The store, keys and regions of the test, written in their documented layouts.
void prepare(App& app) {
  std::string nad = be32(5) + std::string(2044, '\0');
  for (const Rec& r : kRecs) {
    std::string slot(2048, '\0');
    std::string co = lenText("COMPANY");
    if (r.deleted) co[0] = static_cast<char>(co[0] | 0x80);
    slot.replace(0, co.size(), co);
    slot.replace(192, 1 + std::string(r.post).size(), lenText(r.post));
    slot[457] = static_cast<char>(r.word);
    slot.replace(488, 4, be32(static_cast<uint32_t>(r.sic)));
    nad += slot;
  }
  writeFile(app.path("db/contacts.nad"), nad);
  std::string post = be32(4) + std::string(28, '\0'), blank = post;
  for (int i = 0; i < 4; ++i) {
    post += (std::string(kRecs[i].post) + std::string(16, '\0')).substr(0, 16) + std::string(12, '\0') + be32(i + 1);
    blank += std::string(28, '\0') + be32(i + 1);
  }
  writeFile(app.path("db/contacts.post"), post);
  writeFile(app.path("db/contacts.name"), blank);
  writeFile(app.path("db/contacts.fone"), blank);
  std::string keys(9216, '\0');
  keys.replace(0, 7, lenText("SECTOR"));
  keys.replace(512, 7, lenText("RETAIL"));
  keys.replace(544, 6, lenText("TRADE"));
  writeFile(app.path("db/contacts.keys"), keys);
  writeFile(app.path("geo/regions.txt"), "# test regions\nNORTH           AB\nSOUTH           EF\nWEST            CD\n");
}

std::string afterFirstLine(const std::string& s) { return s.substr(s.find('\n') + 1); }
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
  app.click(30, 370);  // LIST
  const std::string numbers = be32(4) + be32(1) + be32(3) + be32(4);
  ASSERT_TRUE(waitFor(app, [&] { return e2e::readFile(app.path("geo/geolst0.dat")) == numbers; }));
  ASSERT_TRUE(waitFor(app, [&] { return app.countColour(25, 361, 51, 19, kText) > 10; }));  // LIST lit
  EXPECT_EQ(afterFirstLine(e2e::readFile(app.path("geo/geolst0.txt"))),
            "# SHOWING THE NUMBERS OF THE NAME & ADDRESS RECORDS\n"
            "# THAT APPEAR IN THE SELECTED REGIONS. POST AREAS\n"
            "# WITH NO ADDRESSES ON FILE ARE EXCLUDED.\n"
            "\n# NORTH           AB\nAB 000001\n"
            "\n# SOUTH           EF\nEF 000003\n   000004\n");
  EXPECT_EQ(e2e::readFile(app.path("geo/geotargs.dat")), be32(0) + be32(3) + std::string(16, '\0'));

  app.click(315, 25);  // TARGETS
  ASSERT_TRUE(waitFor(app, [&] { return app.countColour(140, 77, 60, 12, kLabel) > 10; }));  // RETAIL, unticked
  app.click(150, 88);  // tick RETAIL
  ASSERT_TRUE(waitFor(app, [&] { return app.countColour(140, 77, 60, 12, kText) > 10; }));
  app.click(380, 210);  // the SIC prefix
  ASSERT_TRUE(waitFor(app, [&] { return app.countColour(364, 200, 40, 18, kBox) > 10; }));
  app.type("2");
  app.key(XK_Return);
  ASSERT_TRUE(waitFor(app, [&] { return app.countColour(364, 200, 40, 18, kBox) == 0; }));
  app.click(87, 370);  // SAVE
  const std::string profile = be32(1) + std::string(60, '\0') + "2    " + std::string(42, ' ');
  ASSERT_TRUE(waitFor(app, [&] { return e2e::readFile(app.path("key/keytarg0.dat")) == profile; }));
  app.click(30, 370);  // LIST
  const std::string listed = be32(3) + be32(1) + be32(4);
  ASSERT_TRUE(waitFor(app, [&] { return e2e::readFile(app.path("key/keylst0.dat")) == listed; }));
  EXPECT_EQ(afterFirstLine(e2e::readFile(app.path("key/keylst0.txt"))),
            "# SHOWING THE NUMBERS OF THE NAME & ADDRESS RECORDS\n"
            "# THAT HAVE KEY VALUES WHICH MATCH THOSE SPECIFIED\n"
            "# IN TARGET PROFILE 0.\n\n000001\n000004\n");

  app.closeWindow();
  ASSERT_TRUE(app.waitExit());
  EXPECT_EQ(app.status, 0);
  EXPECT_EQ(app.err(), "");
}
