// The shipped map in the real program under Xvfb, on the demo store: records in London,
// Glasgow, Belfast, Cardiff and Aberdeen, found by post code, each have their post area
// outlined where the city lies. With QB_DOCS=DIR set, the Aberdeen screen is written as
// DIR/docs/address.png for the README (DIR=. from the source tree refreshes it); with
// QB_SHOTS=DIR, a picture of each tab is written into DIR under its help anchor
// (DIR=data/help refreshes the help page's pictures). Without them nothing is written.
#include <gtest/gtest.h>
// gtest before Xlib, whose macros clash with its names
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "shell/screen.h"
#include "tests/e2e/screens.h"
#include "tests/e2e/xharness.h"
#include "tests/support/filebytes.h"

using e2e::App;
using e2e::demoStore;
using e2e::grab;
using e2e::Image;
using e2e::settled;
using e2e::showcase;
using e2e::waitFor;
using e2e::writePng;
using namespace std::chrono_literals;

namespace {

struct Box {
  int x0 = 9999, y0 = 9999, x1 = -1, y1 = -1, n = 0;
};
// The yellow pixels of the map, in window coordinates.
Box outline(App& app) {
  Image m = grab(app, kMapX, kMapY, kMapW, kMapH);
  Box b;
  for (int y = 0; y < m.h; ++y)
    for (int x = 0; x < m.w; ++x)
      if (m.at(x, y) == kBox) {
        b.x0 = std::min(b.x0, kMapX + x), b.x1 = std::max(b.x1, kMapX + x);
        b.y0 = std::min(b.y0, kMapY + y), b.y1 = std::max(b.y1, kMapY + y);
        ++b.n;
      }
  return b;
}

struct Ui {
  App& app;
  void tab(int i) { app.click(50 + 57 * i, 27); }
  bool tabLit(int i) { return app.countColour(24 + 57 * i, 20, 53, 15, kText) > 0; }
  void search(int row, const std::string& s) {
    app.click(420, 246 + 20 * row);
    app.type(s);
    app.key(XK_Return);
  }
};
}  // namespace

TEST(MapE2E, OutlinesTheRightAreaForFiveCitiesAndKeepsTheScreenshots) {
  App app(demoStore);
  ASSERT_TRUE(app.start({e2e::kPictureHelpUrl}));
  Ui s{app};
  ASSERT_TRUE(waitFor(app, [&] { return app.pixel(374, 258) == kBox; }));  // the S Code row is open
  // Record 1 (Reading, RG) is shown first: its area is outlined.
  ASSERT_TRUE(waitFor(app, [&] { return outline(app).n > 0; }));
  Box reading = outline(app);

  struct City {
    const char* name;
    const char* post;  // searched on the P Code row: the first record of that district
    int x, y;          // where the city lies on the window's map
    int size;          // the outline's largest extent in pixels, at most
  };
  const City cities[] = {{"London", "SW1", 443, 200, 6},
                         {"Glasgow", "G1", 395, 112, 20},
                         {"Belfast", "BT1", 375, 136, 40},
                         {"Cardiff", "CF10", 406, 200, 20},
                         {"Aberdeen", "AB10", 419, 86, 40}};
  Image aberdeen;
  for (const City& c : cities) {
    SCOPED_TRACE(c.name);
    s.search(2, c.post);
    // The display is redrawn when the record changes: wait for an outline around the city.
    ASSERT_TRUE(waitFor(
        app,
        [&] {
          Box b = outline(app);
          return b.n > 0 && b.x0 - 2 <= c.x && c.x <= b.x1 + 2 && b.y0 - 2 <= c.y && c.y <= b.y1 + 2;
        },
        10s))
        << "no outline around " << c.x << "," << c.y;
    Box b = outline(app);
    EXPECT_LE(b.x1 - b.x0, c.size);
    EXPECT_LE(b.y1 - b.y0, c.size);
    EXPECT_FALSE(b.x0 == reading.x0 && b.y0 == reading.y0 && b.x1 == reading.x1 && b.y1 == reading.y1);
    // The coastline is drawn around it.
    EXPECT_GT(app.countColour(kMapX, kMapY, kMapW, kMapH, kGood), 300);
    if (std::string(c.name) == "Aberdeen" && settled(app)) aberdeen = grab(app, 0, 0, 500, 400);
  }
  ASSERT_EQ(aberdeen.w, 500);
  if (const char* docs = std::getenv("QB_DOCS")) {
    std::filesystem::create_directories(std::string(docs) + "/docs");
    EXPECT_TRUE(writePng(std::string(docs) + "/docs/address.png", aberdeen));
  }

  // One picture per tab for the help page, of a record with a diary and data values.
  const char* shots = std::getenv("QB_SHOTS");
  int rec = showcase(readFile(app.path("db/contacts.nad")));
  Image before = grab(app, 119, 55, 198, 275);
  s.search(0, std::to_string(rec));
  ASSERT_TRUE(waitFor(app, [&] { return grab(app, 119, 55, 198, 275).px != before.px; }));
  ASSERT_TRUE(settled(app));
  const char* anchors[8] = {"nad", "profile", "diary", "data", "regions", "targets", "letters", "maint"};
  for (int t = 0; t < 8; ++t) {
    SCOPED_TRACE(anchors[t]);
    s.tab(t);
    ASSERT_TRUE(waitFor(app, [&] { return s.tabLit(t); }));
    // Each click is let settle before the next, so that every one meets the page it was
    // aimed at.
    auto press = [&](int x, int y) {
      app.click(x, y);
      EXPECT_TRUE(settled(app));
    };
    if (t == 4) {
      press(392, 370);          // STATIS: the regions' shares
      press(60, 70 + 16 * 4);   // London East
      press(60, 70 + 16 * 10);  // East Midlands
    }
    if (t == 5) {
      press(164, 370);  // TARGET 1, the saved profile
      press(60, 122);   // its Status key
    }
    if (t == 6) {
      press(50, 90);    // TEXT 0
      press(107, 90);   // REGION LIST 0
      press(107, 370);  // MERGE
    }
    if (t == 7) {
      app.click(50, 62);  // INTEGRITY
      ASSERT_TRUE(waitFor(app, [&] { return app.countColour(390, 55, 40, 15, kGood) > 0; }));
    }
    ASSERT_TRUE(settled(app));
    if (!shots) continue;
    EXPECT_TRUE(writePng(std::string(shots) + "/" + anchors[t] + ".png", grab(app, 0, 0, 500, 400)));
  }
}
