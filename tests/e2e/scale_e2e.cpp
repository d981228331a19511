// The window drawn at QUORBANEL_SCALE 2 and 3, in the real program under Xvfb: its size,
// its boxes and lines where the scale-1 screen has them enlarged, clicks that hit what
// they hit at scale 1, every tab at 2 and 3 drawn as at 1 (QB_TOUR=DIR writes them as
// pictures), and the scale chosen from the desktop's Xft.dpi. With QB_SHOTS=DIR
// the scale-2 pictures of the help page are written into DIR (nad-2x.png,
// profile-2x.png); with QB_DOCS=DIR those of the README into DIR/docs.
#include <gtest/gtest.h>
// gtest before Xlib, whose macros clash with its names
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "shell/screen.h"
#include "tests/e2e/screens.h"
#include "tests/e2e/xharness.h"
#include "tests/support/filebytes.h"

using e2e::App;
using e2e::Image;
using e2e::waitFor;

namespace {
// The demo store at one scale, driven in page units.
struct Scaled {
  App app;
  int s;
  explicit Scaled(int scale, std::function<void(App&)> prepare = e2e::demoStore)
      : app(std::move(prepare)), s(scale) {}
  bool start() { return app.start({e2e::kPictureHelpUrl, "QUORBANEL_SCALE=" + std::to_string(s)}); }
  void click(int x, int y) { app.click(s * x, s * y); }
  uint32_t pixel(int x, int y) { return static_cast<uint32_t>(app.pixel(s * x, s * y)); }
  bool tabLit(int i) { return app.countColour(s * (24 + 57 * i), s * 20, s * 53, s * 15, kText) > 0; }
  bool tab(int i) {
    click(50 + 57 * i, 27);
    return waitFor(app, [&] { return tabLit(i); }) && e2e::settled(app);
  }
  // Searches on one of the ADDRESS tab's rows and waits for the record to be drawn.
  bool search(int row, const std::string& text) {
    Image before = e2e::grab(app, s * 119, s * 55, s * 198, s * 275);
    click(420, 246 + 20 * row);
    app.type(text);
    app.key(XK_Return);
    return waitFor(app, [&] { return e2e::grab(app, s * 119, s * 55, s * 198, s * 275).px != before.px; }) &&
           e2e::settled(app);
  }
  Image screen() { return e2e::grab(app, 0, 0, 500 * s, 400 * s); }
};

// The pixels of boxes and lines: those lying in a row or column of at least 14 pixels
// (times the scale) of one of the colours boxes, fills and lines are drawn in. Text, 13
// rows high at most, never makes such a run.
std::vector<bool> structure(const Image& im, int scale = 1) {
  std::vector<bool> on(im.px.size(), false);
  auto drawn = [](uint32_t c) { return c == kPanel || c == kBox || c == kGood || c == kLabel; };
  const int kRun = 14 * scale;
  for (int pass = 0; pass < 2; ++pass) {
    int outer = pass ? im.w : im.h, inner = pass ? im.h : im.w;
    for (int o = 0; o < outer; ++o)
      for (int i = 0; i < inner;) {
        auto at = [&](int k) { return pass ? im.at(o, k) : im.at(k, o); };
        int j = i;
        while (j < inner && at(j) == at(i)) ++j;
        if (drawn(at(i)) && j - i >= kRun)
          for (int k = i; k < j; ++k) on[static_cast<size_t>(pass ? k * im.w + o : o * im.w + k)] = true;
        i = j;
      }
  }
  return on;
}

// Where the scale-k screen differs from the scale-1 screen enlarged, at the scale-1
// screen's boxes and lines and all over the map when it shows one; "" when nowhere. The
// fonts' glyphs differ in shape, so the structure within three rows and two columns of
// text (any other colour on the page, lines aside) is left out.
std::string boxesAndLinesDiffer(const Image& one, const Image& two, bool map, int k = 2) {
  std::vector<bool> lines = structure(one);
  for (int y = kMapY; map && y < kMapY + kMapH; ++y)
    for (int x = kMapX; x < kMapX + kMapW; ++x) lines[static_cast<size_t>(y * one.w + x)] = true;
  auto ink = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= one.w || y >= one.h) return false;
    if (map && x >= kMapX && x < kMapX + kMapW && y >= kMapY && y < kMapY + kMapH) return false;
    uint32_t c = one.at(x, y);
    return c != kBlack && c != kPanel && !lines[static_cast<size_t>(y * one.w + x)];
  };
  auto nearText = [&](int x, int y) {
    for (int j = -3; j <= 3; ++j)
      for (int i = -2; i <= 2; ++i)
        if (ink(x + i, y + j)) return true;
    return false;
  };
  int bad = 0, checked = 0;
  std::string first;
  for (int y = 0; y < one.h; ++y)
    for (int x = 0; x < one.w; ++x) {
      if (!lines[static_cast<size_t>(y * one.w + x)] || nearText(x, y)) continue;
      ++checked;
      for (int i = 0; i < k * k; ++i) {
        if (two.at(k * x + i % k, k * y + i / k) == one.at(x, y)) continue;
        if (!bad++) first = std::to_string(k * x + i % k) + "," + std::to_string(k * y + i / k);
      }
    }
  if (checked < one.w * one.h / 40) return "only " + std::to_string(checked) + " pixels of boxes and lines";
  return bad ? std::to_string(bad) + " pixels, the first at " + first : "";
}

// Where the scale-k screen has text that the scale-1 screen has nowhere near: a pixel
// of another colour than the background and the panels, off the boxes and lines, whose
// page point has no such pixel of the scale-1 screen within three rows and two columns
// (the fonts of the scales differ in shape, not in place); "" when nowhere.
std::string textAway(const Image& one, const Image& other, int k) {
  std::vector<bool> lines = structure(one), scaledLines = structure(other, k);
  auto ink = [](const Image& im, const std::vector<bool>& l, int x, int y) {
    uint32_t c = im.at(x, y);
    return c != kBlack && c != kPanel && !l[static_cast<size_t>(y * im.w + x)];
  };
  int away = 0;
  std::string first;
  for (int y = 0; y < other.h; ++y)
    for (int x = 0; x < other.w; ++x) {
      if (!ink(other, scaledLines, x, y)) continue;
      bool near = false;
      for (int j = -3; j <= 3 && !near; ++j)
        for (int i = -2; i <= 2 && !near; ++i) {
          int px = x / k + i, py = y / k + j;
          near = px >= 0 && py >= 0 && px < one.w && py < one.h && one.at(px, py) != kBlack &&
                 one.at(px, py) != kPanel;
        }
      if (!near && !away++) first = std::to_string(x) + "," + std::to_string(y);
    }
  return away ? std::to_string(away) + " pixels, the first at " + first : "";
}
}  // namespace

// The record with diary and data (for the help page) and an Aberdeen record (for the
// README), each on the ADDRESS and the PROFILE tab, at one scale.
struct Shot {
  int row;
  std::string search;
  const char* names[2];
};

std::vector<Image> screens(int scale, const std::vector<Shot>& shots) {
  Scaled p(scale);  // one window at a time: a second one would cover the first
  std::vector<Image> out;
  EXPECT_TRUE(p.start());
  for (const Shot& shot : shots) {
    EXPECT_TRUE(p.search(shot.row, shot.search));
    for (int tab : {0, 1}) {
      EXPECT_TRUE(p.tab(tab));
      out.push_back(p.screen());
    }
    EXPECT_TRUE(p.tab(0));
  }
  return out;
}

TEST(Scale, TwoDrawsTheBoxesAndLinesOfScaleOneEnlarged) {
  std::string nad;
  App([&](App& a) { e2e::demoStore(a), nad = readFile(a.path("db/contacts.nad")); });
  std::vector<Shot> shots = {{0, std::to_string(e2e::showcase(nad)), {"nad", "profile"}},
                             {2, "AB10", {"address", "profile"}}};
  std::vector<Image> one = screens(1, shots), two = screens(2, shots);
  ASSERT_EQ(one.size(), 4u);
  ASSERT_EQ(two.size(), 4u);
  EXPECT_EQ(two[0].w, 1000);
  EXPECT_EQ(two[0].h, 800);
  const char* help = std::getenv("QB_SHOTS");
  const char* docs = std::getenv("QB_DOCS");
  for (size_t i = 0; i < one.size(); ++i) {
    const Shot& shot = shots[i / 2];
    std::string name = shot.names[i % 2];
    SCOPED_TRACE(name + " " + shot.search);
    EXPECT_EQ(boxesAndLinesDiffer(one[i], two[i], i % 2 == 0), "");  // the ADDRESS tab has the map
    if (help && shot.row == 0) {
      EXPECT_TRUE(e2e::writePng(std::string(help) + "/" + name + "-2x.png", two[i]));
    }
    if (docs && shot.row == 2) {
      if (i % 2) {
        EXPECT_TRUE(e2e::writePng(std::string(docs) + "/docs/" + name + ".png", one[i]));
      }
      EXPECT_TRUE(e2e::writePng(std::string(docs) + "/docs/" + name + "-2x.png", two[i]));
    }
  }
}

// Every tab of the demo store and of a new store at scales 2 and 3 against scale 1: the
// boxes and lines where scale 1 has them enlarged, no text where scale 1 has none near,
// the REGIONS names and coastline drawn, and nothing on standard error. With QB_TOUR=DIR
// each screen is written into DIR as a picture.
TEST(Scale, EveryTabDrawsAtTwoAndThreeAsAtOne) {
  const char* tour = std::getenv("QB_TOUR");
  for (bool demo : {true, false}) {
    SCOPED_TRACE(demo ? "the demo store" : "a new store");
    std::vector<Image> one;
    for (int s : {1, 2, 3}) {
      SCOPED_TRACE("scale " + std::to_string(s));
      Scaled p(s, demo ? e2e::demoStore : std::function<void(App&)>());
      ASSERT_TRUE(p.start());
      for (int t = 0; t < 8; ++t) {
        SCOPED_TRACE("tab " + std::to_string(t));
        ASSERT_TRUE(p.tab(t));
        Image screen = p.screen();
        if (tour)
          e2e::writePng(std::string(tour) + "/" + (demo ? "demo" : "new") + std::to_string(s) + "-" +
                            std::to_string(t) + ".png",
                        screen);
        // The page below the tab bar holds more than its background.
        int drawn = 0;
        for (int y = 40 * s; y < screen.h; ++y)
          for (int x = 0; x < screen.w; ++x) drawn += screen.at(x, y) != kBlack && screen.at(x, y) != kPanel;
        EXPECT_GT(drawn, 200 * s * s);
        if (t == 4) {  // REGIONS: the coastline in the map, the region names beside their shares
          EXPECT_GT(p.app.countColour(s * kMapX, s * kMapY, s * kMapW, s * kMapH, kGood), 300 * s);
          EXPECT_GT(p.app.countColour(s * 44, s * 58, s * 90, s * 290, kLabel) +
                        p.app.countColour(s * 44, s * 58, s * 90, s * 290, kBox),
                    500 * s * s);
        }
        if (s == 1) {
          one.push_back(screen);
        } else {
          ASSERT_EQ(one.size(), 8u);
          EXPECT_EQ(boxesAndLinesDiffer(one[t], screen, t == 0 || t == 4, s), "");
          EXPECT_EQ(textAway(one[t], screen, s), "");
        }
      }
      p.app.closeWindow();
      ASSERT_TRUE(p.app.waitExit());
      EXPECT_EQ(p.app.status, 0);
      EXPECT_EQ(p.app.err(), "");
    }
  }
}

// Window pixels at scale 2 land on the page point they cover: a tab is hit from its
// first pixel to its last, the gap after it hits nothing, a button acts.
TEST(Scale, ClicksAtTwoHitWhatTheyHitAtOne) {
  Scaled two(2);
  ASSERT_TRUE(two.start());
  struct Case {
    int x, y, lit;
  };  // window pixels; the tab lit after the click
  const Case cases[] = {{2 * 81, 34, 1},          {2 * 76 + 1, 2 * 37 + 1, 0},
                        {2 * 133 + 1, 2 * 20, 1}, {2 * 77, 2 * 25, 1} /* the gap: PROFILE stays */,
                        {2 * 475 + 1, 2 * 30, 7}, {2 * 24, 2 * 17, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    two.app.click(c.x, c.y);
    ASSERT_TRUE(waitFor(two.app, [&] { return two.tabLit(c.lit); }));
    for (int i = 0; i < 8; ++i) EXPECT_EQ(two.tabLit(i), i == c.lit) << i;
  }
  // NEXT on the ADDRESS tab steps from record 1 to record 2.
  Image before = e2e::grab(two.app, 2 * 119, 2 * 55, 2 * 198, 2 * 18);
  two.click(380 + 20, 350);
  EXPECT_TRUE(waitFor(two.app, [&] { return e2e::grab(two.app, 2 * 119, 2 * 55, 2 * 198, 2 * 18).px != before.px; }));
}

// Scale 3 draws with a font 18 pixels wide: the tab labels sit in their tabs, the S Code
// row's box where it lies at scale 1, three times over.
TEST(Scale, ThreeOpensThreeTimesAsLargeWithTextInItsPlace) {
  Scaled three(3);
  ASSERT_TRUE(three.start());
  int w = 0, h = 0;
  three.app.geometry(w, h);
  EXPECT_EQ(w, 1500);
  EXPECT_EQ(h, 1200);
  XSizeHints hints{};
  long supplied = 0;
  ASSERT_TRUE(XGetWMNormalHints(three.app.d, three.app.win, &hints, &supplied));
  EXPECT_EQ(std::vector<int>({hints.min_width, hints.max_width, hints.min_height, hints.max_height}),
            std::vector<int>({1500, 1500, 1200, 1200}));  // and the window manager keeps it so
  ASSERT_TRUE(waitFor(three.app, [&] { return three.pixel(374, 258) == kBox; }));
  EXPECT_EQ(three.app.pixel(3 * 374 + 2, 3 * 258 + 2), kBox);  // the box line is three pixels thick
  EXPECT_EQ(three.app.pixel(3 * 374 + 3, 3 * 258 + 3), kPanel);
  // "ADDRESS" in white inside its tab, seven characters of 18 pixels from x 90.
  EXPECT_GT(three.app.countColour(3 * 30, 3 * 21, 7 * 18, 3 * 12, kText), 100);
  EXPECT_EQ(three.app.countColour(3 * 30 + 7 * 18 + 2, 3 * 17, 3 * 76 - (3 * 30 + 7 * 18 + 2), 3 * 21, kText), 0);
  EXPECT_EQ(three.app.err(), "");
}

// Without QUORBANEL_SCALE the desktop's Xft.dpi decides: 192 dots per inch draw at 2.
TEST(Scale, UnsetFollowsTheDesktopsXftDpi) {
  App probe;
  Display* d = probe.d;
  Window root = DefaultRootWindow(d);
  const char resources[] = "Xcursor.size:\t24\nXft.dpi:\t192\n";
  XChangeProperty(d, root, XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(resources), sizeof resources - 1);
  XSync(d, False);
  int w = 0, h = 0;
  {
    App app;
    bool up = app.start({"QUORBANEL_SCALE="});
    XDeleteProperty(d, root, XA_RESOURCE_MANAGER);  // the other tests see no resources
    XSync(d, False);
    ASSERT_TRUE(up);
    app.geometry(w, h);
  }
  EXPECT_EQ(w, 1000);
  EXPECT_EQ(h, 800);
  App plain;
  ASSERT_TRUE(plain.start({"QUORBANEL_SCALE="}));
  plain.geometry(w, h);
  EXPECT_EQ(w, 500);  // this Xvfb has 100 dots per inch
}
