// Failures in sight, buttons whole: on every page whose buttons run along its foot, a
// result message appears on the message line below the buttons, whole, and the buttons
// stay whole after it. The real program under Xvfb, with folders in place of the files
// a page writes, programs that cannot be started, a record the file no longer holds.
#include <gtest/gtest.h>
// gtest before Xlib, whose macros clash with its names
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "shell/screen.h"
#include "tests/e2e/screens.h"
#include "tests/e2e/xharness.h"
#include "tests/support/filebytes.h"
#include "tests/support/store_fixtures.h"

using e2e::App;
using e2e::inStore;
using e2e::settled;
using e2e::shows;
using e2e::waitFor;

namespace {
constexpr int kMessageX = 329, kMessageBaseline = 395;  // the text of the line below the buttons
constexpr int kRowX = 24, kRowY = 360, kRowW = 453, kRowH = 21;

// Two records; record 1's e-mail line is no address.
void twoRecords(App& a) {
  inStore(a, [] {
    FixtureRecord one = rec("ACME", "LS1 1AA", "0113 496 0000");
    one.lines[0] = "ACME LTD";
    one.lines[9] = "not an address";
    writeStore({one, rec("BETA", "LS2 2BB", "0113 496 0001")});
  });
}

struct Case {
  const char* what;
  std::vector<const char*> folders;  // made where the page writes its file
  std::string setting;               // an environment entry the program starts with
  int tabX;                          // the tab's label in the bar
  std::function<void(App&)> act;     // on the page, once it is drawn
  const char* message;
  std::function<void(App&)> then = nullptr;  // what else the page shows once the message is in sight
};

void clicks(App& app, const std::vector<std::pair<int, int>>& at) {
  for (auto [x, y] : at) {
    app.click(x, y);
    EXPECT_TRUE(settled(app));
  }
}
}  // namespace

TEST(Messages, FailuresShowBelowTheButtonsAndLeaveThemWhole) {
  const std::string taken = "NOT WRITTEN: NAME TAKEN";
  const Case cases[] = {
      {"REGIONS LIST",
       {"geo/geolst0.txt"},
       "",
       258,
       [](App& a) {
         clicks(a, {{60, 70}, {30, 370}});
       },
       taken.c_str()},
      {"REGIONS STATIS",
       {"geo/stats.dat"},
       "",
       258,
       [](App& a) {
         clicks(a, {{392, 370}});
       },
       taken.c_str()},
      {"TARGETS LIST",
       {"key/keylst0.txt"},
       "",
       315,
       [](App& a) {
         clicks(a, {{30, 370}});
       },
       taken.c_str()},
      {"TARGETS SAVE",
       {"key/keytarg0.dat"},
       "",
       315,
       [](App& a) {
         clicks(a, {{87, 370}});
       },
       taken.c_str()},
      {"TARGETS STATIS",
       {"key/KeyStats0.txt"},
       "",
       315,
       [](App& a) {
         clicks(a, {{392, 370}});
       },
       taken.c_str()},
      {"DIARY NEW ENTRY refused: the record's slot is no longer whole in the file",
       {},
       "",
       144,
       [](App& a) {
         ASSERT_EQ(truncate(a.path(kRecordPath).c_str(), 2048 + 1000), 0);
         clicks(a, {{50, 370}});
       },
       "INDEX CORRUPT: REBUILD",
       // The new entry was not made: its row shows what the file holds, nothing, and no field.
       [](App& a) {
         EXPECT_EQ(a.countColour(24, 78, 78, 16, kPanel) + a.countColour(112, 78, 364, 16, kPanel), (78 + 364) * 16)
             << "the row not as the file holds it";
       }},
      {"PROFILE EMAIL",
       {},
       "",
       87,
       [](App& a) {
         clicks(a, {{385, 370}});
       },
       "Not one mail address."},
      {"PROFILE NOTES",
       {},
       "QUORBANEL_EDITOR=/nonexistent/editor",
       87,
       [](App& a) {
         clicks(a, {{207, 370}});
       },
       "Set QUORBANEL_EDITOR."},
      {"DATA HELP",
       {},
       "QUORBANEL_BROWSER=/nonexistent/browser",
       201,
       [](App& a) {
         clicks(a, {{440, 370}});
       },
       "Set QUORBANEL_BROWSER."},
      {"LETTERS EDIT",
       {},
       "QUORBANEL_EDITOR=/nonexistent/editor",
       372,
       [](App& a) {
         clicks(a, {{50, 90}, {50, 370}});
       },
       "Set QUORBANEL_EDITOR."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    App app([&](App& a) {
      twoRecords(a);
      for (const char* f : c.folders) {
        std::filesystem::remove(a.path(f));
        std::filesystem::create_directory(a.path(f));
      }
    });
    ASSERT_TRUE(app.start(c.setting.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.setting}));
    app.click(c.tabX, 25);
    ASSERT_TRUE(waitFor(app, [&] { return app.countColour(kRowX, kRowY, kRowW, kRowH, kPanel) > 5000; }));
    ASSERT_TRUE(settled(app));
    int grey = app.countColour(kRowX, kRowY, kRowW, kRowH, kPanel);  // the row as the page drew it
    c.act(app);
    EXPECT_TRUE(waitFor(app, [&] { return shows(app, kMessageX, kMessageBaseline, c.message, kBad, kBlack); }));
    ASSERT_TRUE(settled(app));
    EXPECT_TRUE(shows(app, kMessageX, kMessageBaseline, c.message, kBad, kBlack));
    if (c.then) c.then(app);
    EXPECT_EQ(app.countColour(kRowX, kRowY, kRowW, kRowH, kBad), 0) << "red on the buttons";
    EXPECT_EQ(app.countColour(kRowX, kRowY, kRowW, kRowH, kPanel), grey) << "a button not whole";
  }
}
