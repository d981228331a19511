// The ADDRESS tab in the real program under Xvfb: records made with NEW and typed in,
// found by each of the five search rows, stepped through, deleted and made again, with
// the store files and the drawn texts checked after each step.
#include <gtest/gtest.h>
// gtest before Xlib, whose macros clash with its names
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <vector>

#include "shell/screen.h"
#include "tests/e2e/screens.h"
#include "tests/e2e/xharness.h"
#include "tests/support/address_fixtures.h"
#include "tests/support/filebytes.h"
#include "tests/support/store_fixtures.h"

using e2e::App;
using e2e::shows;
using e2e::waitFor;
using namespace std::chrono_literals;

namespace {
// A map with the coastline left out and one post area, LS, outlined by one segment.
void writeMap(App& a) {
  MapImage m;
  m.area(0, 'L' << 8 | 'S', 0, 2);
  m.point(0, -30, 0);
  m.point(1, -10, 20);
  writeFile(a.path("maps/uk.map"), m.bytes);
}

int lineY(int line) { return 84 + 18 * line; }  // a click on name line `line`

struct Page {
  App& app;
  std::string file(const char* rel) { return readFile(app.path(rel)); }
  std::string at(const char* rel, long off, long n) { return bytesAt(app.path(rel), off, n); }
  bool status(const std::string& s) { return shows(app, 124, 70, s, kText, kPanel); }
  bool line(int i, const std::string& s) { return shows(app, 124, 88 + 18 * i, s, kText, kPanel); }
  bool message(const std::string& s, unsigned long fg) { return shows(app, 329, 378, s, fg, kBlack); }
  bool waitStatus(const std::string& s) {
    return waitFor(
        app, [&] { return status(s); }, 20s);
  }
  int mapYellow() { return app.countColour(kMapX, kMapY, kMapW, kMapH, kBox); }

  void button(int i) { app.click(50 + 57 * i, 350); }
  void search(int row, const std::string& s) {
    app.click(420, 246 + 20 * row);
    app.type(s);
    app.key(XK_Return);
  }
  // NEW, then the typed lines from line 0 down (each over the placeholder, so at least
  // three characters; an empty one is passed with Return).
  void create(const std::vector<std::string>& lines) {
    button(2);
    for (const std::string& l : lines) {
      app.type(l);
      app.key(XK_Return);
    }
  }
};
}  // namespace

TEST(AddressE2E, KeepsAnAddressBook) {
  App app([](App& a) {
    writeMap(a);
    emptyStore(a);
  });
  ASSERT_TRUE(app.start());
  Page p{app};
  ASSERT_TRUE(waitFor(app, [&] { return app.pixel(374, 258) == kBox; }));  // the S Code row is open
  ASSERT_TRUE(p.waitStatus("1 of 0 [0+0]"));

  p.create({"ACME LTD", "ACME", "", "", "", "", "LS1 4AB", "0113 496"});
  p.create({"BETA CO", "BETA", "", "", "", "", "YO1 2BB", "01904 222"});
  p.create({"GAMMA PLC", "GAMMA", "", "", "", "", "BA1 3CC", "01225 333"});
  ASSERT_TRUE(waitFor(
      app,
      [&] {
        return p.at("db/contacts.nad", 3 * 2048 + 7 * 32, 10) ==
               "\x09"
               "01225 333";
      },
      60s));
  ASSERT_TRUE(p.waitStatus("3 of 3 [3+0]"));
  EXPECT_FALSE(p.status("3 of 3 [3+1]"));  // the comparison tells texts apart
  EXPECT_FALSE(p.status("3 of 3 [3+0"));

  // Records, header count and indexes on disk.
  EXPECT_EQ(p.at("db/contacts.nad", 0, 4), be32(3));
  EXPECT_EQ(p.at("db/contacts.nad", 2048, 9),
            "\x08"
            "ACME LTD");
  EXPECT_EQ(p.at("db/contacts.nad", 2048 + 32, 5),
            "\x04"
            "ACME");
  EXPECT_EQ(p.at("db/contacts.nad", 2048 + 64, 4),
            "\x03"
            "NEW");
  EXPECT_EQ(p.at("db/contacts.nad", 2 * 2048 + 6 * 32, 8),
            "\x07"
            "YO1 2BB");
  EXPECT_EQ(p.at("db/contacts.name", 0, 128),
            be32(3) + std::string(28, '\0') + entryBytes("ACME", 1) + entryBytes("BETA", 2) + entryBytes("GAMMA", 3));
  EXPECT_EQ(p.at("db/contacts.post", 0, 128), be32(3) + std::string(28, '\0') + entryBytes("BA1 3CC", 3) +
                                                  entryBytes("LS1 4AB", 1) + entryBytes("YO1 2BB", 2));
  EXPECT_EQ(p.at("db/contacts.fone", 0, 128), be32(3) + std::string(28, '\0') + entryBytes("22240910", 2) +
                                                  entryBytes("33352210", 3) + entryBytes("6943110", 1));

  // The five search rows.
  p.search(0, "2");
  ASSERT_TRUE(p.waitStatus("2 of 3 [3+0]"));
  EXPECT_TRUE(p.line(0, "BETA CO"));
  EXPECT_EQ(p.mapYellow(), 0);  // YO is not on this map
  EXPECT_TRUE(shows(app, 377, 250, "2", kForm, kPanel));

  p.search(1, "GAM");
  ASSERT_TRUE(p.waitStatus("3 of 3 [3+0]"));
  EXPECT_TRUE(p.message("Exact match.", kGood));

  p.search(2, "LS1");
  ASSERT_TRUE(p.waitStatus("1 of 3 [3+0]"));
  EXPECT_TRUE(p.line(6, "LS1 4AB"));
  EXPECT_GT(p.mapYellow(), 0);  // the record's post area is outlined

  p.search(3, "222");
  ASSERT_TRUE(p.waitStatus("2 of 3 [3+0]"));
  EXPECT_TRUE(p.line(7, "01904 222"));

  p.search(4, "PLC");
  ASSERT_TRUE(p.waitStatus("3 of 3 [3+0]"));
  EXPECT_TRUE(p.message("Trawled 3 of 3 recs.", kText));

  // PREV and NEXT by record number, wrapping at the ends.
  app.click(420, 246);
  p.button(6);
  ASSERT_TRUE(p.waitStatus("1 of 3 [3+0]"));
  p.button(6);
  ASSERT_TRUE(p.waitStatus("2 of 3 [3+0]"));
  p.button(5);
  p.button(5);
  ASSERT_TRUE(p.waitStatus("3 of 3 [3+0]"));
  EXPECT_TRUE(p.line(0, "GAMMA PLC"));

  // Delete the middle record, step over its slot, and make a record in it again.
  p.search(0, "2");
  ASSERT_TRUE(p.waitStatus("2 of 3 [3+0]"));
  p.button(0);
  ASSERT_TRUE(p.waitStatus("3 of 3 [2+1]"));
  EXPECT_TRUE(p.message("Previous record deleted.", kForm));
  EXPECT_EQ(p.at("db/contacts.nad", 2 * 2048, 1), "\x87");
  EXPECT_EQ(p.at("db/contacts.del", 0, 8), be32(1) + be32(2));
  EXPECT_EQ(p.at("db/contacts.name", 0, 96),
            be32(2) + std::string(28, '\0') + entryBytes("ACME", 1) + entryBytes("GAMMA", 3));
  app.click(420, 246);
  p.button(5);
  ASSERT_TRUE(p.waitStatus("1 of 3 [2+1]"));  // PREV from 3 passes the deleted 2

  p.create({"DELTA INC", "DELTA"});
  ASSERT_TRUE(waitFor(
      app,
      [&] {
        return p.at("db/contacts.nad", 2 * 2048 + 32, 6) ==
               "\x05"
               "DELTA";
      },
      20s));
  ASSERT_TRUE(p.waitStatus("2 of 3 [3+0]"));
  EXPECT_EQ(p.at("db/contacts.nad", 2 * 2048, 10),
            "\x09"
            "DELTA INC");
  EXPECT_EQ(p.at("db/contacts.del", 0, 4), be32(0));
  EXPECT_EQ(p.at("db/contacts.name", 0, 160), be32(3) + std::string(28, '\0') + entryBytes("ACME", 1) +
                                                  entryBytes("DELTA", 2) + entryBytes("GAMMA", 3) +
                                                  std::string(32, '\0'));
  // The new name is in the name index: found from another record. (Searching from
  // record 2 itself would change nothing to wait for.)
  p.search(0, "1");
  ASSERT_TRUE(p.waitStatus("1 of 3 [3+0]"));
  p.search(1, "DEL");
  ASSERT_TRUE(p.waitStatus("2 of 3 [3+0]"));
  EXPECT_TRUE(waitFor(app, [&] { return p.line(0, "DELTA INC"); }));

  app.closeWindow();
  ASSERT_TRUE(app.waitExit());
  EXPECT_EQ(app.status, 0);
  EXPECT_EQ(app.err(), "");
}

// NEW's placeholders give way to the first character typed, Ctrl+U empties a line, and
// the map follows the postal code as it is saved.
TEST(AddressE2E, PlaceholdersGiveWayAndTheMapFollowsThePostalCode) {
  App app([](App& a) {  // two post areas, each one short stroke: NE at the top, CF below
    MapImage m;
    m.area(0, 'N' << 8 | 'E', 0, 2);
    m.area(1, 'C' << 8 | 'F', 2, 2);
    m.point(0, 0, -60);
    m.point(1, 10, -60);
    m.point(2, -40, 40);
    m.point(3, -30, 40);
    writeFile(a.path("maps/uk.map"), m.bytes);
    emptyStore(a);
  });
  ASSERT_TRUE(app.start());
  Page p{app};
  ASSERT_TRUE(p.waitStatus("1 of 0 [0+0]"));
  auto ne = [&] { return app.countColour(438, 78, 15, 5, kBox); };
  auto cf = [&] { return app.countColour(398, 178, 15, 5, kBox); };
  auto lineIs = [&](int r, int line, const std::string& text) {
    return waitFor(app, [&] {
      return p.at("db/contacts.nad", r * 2048L + 32 * line, 1 + static_cast<long>(text.size())) ==
             std::string(1, static_cast<char>(text.size())) + text;
    });
  };

  p.button(2);
  ASSERT_TRUE(p.waitStatus("1 of 1 [1+0]"));
  EXPECT_EQ(ne(), 0);  // "NEW" is no postal code
  app.type("Al");
  app.key(XK_Return);
  EXPECT_TRUE(lineIs(1, 0, "Al"));

  p.button(2);  // a company name, then down to the postal code past lines that keep "NEW"
  ASSERT_TRUE(p.waitStatus("2 of 2 [2+0]"));
  app.type("Acme Ltd");
  for (int i = 0; i < 6; ++i) app.key(XK_Down);
  app.type("L8 0TP");
  app.key(XK_Return);
  EXPECT_TRUE(lineIs(2, 6, "L8 0TP"));
  EXPECT_TRUE(lineIs(2, 5, "NEW"));

  struct Step {
    const char* code;
    bool north, cardiff;
  };
  for (Step s : {Step{"NE1 4ST", true, false}, Step{"CF11 9AA", false, true}, Step{"12345", false, false}}) {
    SCOPED_TRACE(s.code);
    app.click(130, lineY(6));
    app.chord(XK_Control_L, XK_u);
    app.type(s.code);
    app.key(XK_Return);
    EXPECT_TRUE(lineIs(2, 6, s.code));
    EXPECT_TRUE(waitFor(app, [&] { return (ne() > 0) == s.north && (cf() > 0) == s.cardiff; }));
  }

  app.click(130, lineY(4));  // the Town line, then into its text again
  app.type("Bristol");
  app.key(XK_Return);
  EXPECT_TRUE(lineIs(2, 4, "Bristol"));
  app.click(126, lineY(4));
  app.chord(XK_Control_L, XK_u);
  app.type("Bath");
  app.key(XK_Return);
  EXPECT_TRUE(lineIs(2, 4, "Bath"));
}
