// The real program under Xvfb: window, tab bar, tab switching, closing, start-up failures.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "shell/screen.h"
#include "tests/e2e/screens.h"
#include "tests/e2e/xharness.h"
#include "tests/support/filebytes.h"
#include "tests/support/store_fixtures.h"

using e2e::App;
using e2e::shows;
using e2e::waitFor;

namespace {
// Pixels of the label colour inside tab i's rectangle.
int labelPixels(App& app, int i, unsigned long rgb) { return app.countColour(25 + 57 * i, 18, 51, 19, rgb); }

// Polls for what happens after the program has ended (waitFor stops when it ends).
bool poll(const std::function<bool()>& done) {
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10); std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(std::chrono::milliseconds(20)))
    if (done()) return true;
  return false;
}
}  // namespace

TEST(Shell, OpensTheWindowWithTheTabBar) {
  App app;
  ASSERT_TRUE(app.start());
  EXPECT_EQ(app.title(), "KVT QUORBANEL II");
  int w = 0, h = 0;
  app.geometry(w, h);
  EXPECT_EQ(w, 500);
  EXPECT_EQ(h, 400);
  // Tabs are 53 pixels wide and 57 apart: tab 1 covers x 81 to 133, and the gap after it runs from
  // 134 to 137.
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(app.pixel(24 + 57 * i, 17), kPanel);       // top-left corner of the tab
    EXPECT_EQ(app.pixel(24 + 57 * i + 52, 37), kPanel);  // bottom-right corner
    EXPECT_EQ(app.pixel(24 + 57 * i + 53, 20), 0u);      // the gap after it is black
    EXPECT_GT(labelPixels(app, i, i == 0 ? kText : kLabel), 10);
    EXPECT_EQ(labelPixels(app, i, i == 0 ? kLabel : kText), 0);
  }
}

TEST(Shell, ClickingTabsSwitchesTheCurrentTab) {
  App app;
  ASSERT_TRUE(app.start());
  // Tab 0 is current at start-up, so this order makes each click a real change and ends by coming
  // back to 0.
  for (int tab : {3, 7, 1, 0}) {
    SCOPED_TRACE(tab);
    app.click(30 + 57 * tab, 25);
    ASSERT_TRUE(waitFor(app, [&] { return labelPixels(app, tab, kText) > 10; }));
    for (int i = 0; i < 8; ++i) {
      if (i != tab) {
        EXPECT_EQ(labelPixels(app, i, kText), 0) << "tab " << i;
      }
    }
  }
  app.click(78, 25);  // the gap between ADDRESS and PROFILE selects nothing
  // The program gets its clicks in order, so once tab 2 is lit the click in the gap has been
  // handled too.
  app.click(30 + 57 * 2, 25);
  ASSERT_TRUE(waitFor(app, [&] { return labelPixels(app, 2, kText) > 10; }));
  EXPECT_EQ(labelPixels(app, 0, kText), 0);
  EXPECT_EQ(labelPixels(app, 1, kText), 0);
}

// The keyboard alone: F1 to F8 open the tabs, Alt with a button's key presses it, Tab
// and Shift+Tab go down and up the name lines.
TEST(Shell, FunctionKeysOpenTheTabsAndAltPressesAButton) {
  App app(e2e::emptyStore);  // NEW makes record 1
  ASSERT_TRUE(app.start());
  app.click(30, 25);  // the pointer into the window, whose keys it then gets
  for (int tab : {7, 3, 5, 1, 6, 2, 4, 0}) {
    SCOPED_TRACE(tab);
    app.key(XK_F1 + static_cast<KeySym>(tab));
    ASSERT_TRUE(waitFor(app, [&] { return labelPixels(app, tab, kText) > 10; }));
    for (int i = 0; i < 8; ++i) {
      if (i != tab) {
        EXPECT_EQ(labelPixels(app, i, kText), 0) << "tab " << i;
      }
    }
  }
  app.chord(XK_Alt_L, XK_n);  // NEW on ADDRESS
  ASSERT_TRUE(waitFor(app, [&] { return bytesAt(app.path(kRecordPath), 0, 4) == be32(1); }));
  app.type("Acme Ltd");
  app.key(XK_Tab);
  app.type("ACME");
  app.key(XK_Tab, true);  // Shift+Tab: back up to the Company Name, saving the search code
  app.key(XK_Home);
  app.type("Z");
  app.key(XK_Return);
  EXPECT_TRUE(waitFor(app, [&] {
    return bytesAt(app.path(kRecordPath), 2048, 9) ==
           "\x08"
           "Zcme Ltd";
  }));
  EXPECT_EQ(bytesAt(app.path(kRecordPath), 2048 + 32, 5),
            "\x04"
            "ACME");
}

TEST(Shell, WindowManagerCloseEndsWithStatusZero) {
  App app;
  ASSERT_TRUE(app.start());
  app.click(30 + 57 * 5, 25);
  app.closeWindow();
  ASSERT_TRUE(app.waitExit());
  // exited() turns a death by signal into 128 plus the signal's number, so 0 means the program
  // left by a normal exit.
  EXPECT_EQ(app.status, 0);
  EXPECT_EQ(app.err(), "");
}

TEST(Shell, TheFirstCloseOfTheDayLeavesASnapshotAndTheWindowClosesAtOnce) {
  App app;
  // A companion that takes its time: the program must not wait for it, and it must find
  // the store closed.
  std::string slow = app.dir + "/.bin/slow-backup";
  writeFile(slow,
            "#!/bin/sh\nflock -n \"$2/db/contacts.nad\" true && echo unlocked > \"$2/.slow\"\nsleep 3\n"
            "echo \"$@\" >> \"$2/.slow\"\n");
  std::filesystem::permissions(slow, std::filesystem::perms::owner_all);
  ASSERT_TRUE(app.start({"QUORBANEL_BACKUP=" + slow}));
  auto started = std::chrono::steady_clock::now();
  app.closeWindow();
  ASSERT_TRUE(app.waitExit());
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
  EXPECT_EQ(app.err(), "");
  EXPECT_TRUE(poll([&] { return readFile(app.dir + "/.slow").find("--daily " + app.dir) != std::string::npos; }));
  EXPECT_EQ(readFile(app.dir + "/.slow").rfind("unlocked\n", 0), 0u);

  // With the real companion: a snapshot named for the close, and only one a day.
  for (int run = 0; run < 2; ++run) {
    ASSERT_TRUE(app.start());
    app.closeWindow();
    ASSERT_TRUE(app.waitExit());
    EXPECT_EQ(app.status, 0);
  }
  auto closes = [&] {
    int n = 0;
    if (std::filesystem::exists(app.dir + "/backups"))
      for (const auto& e : std::filesystem::directory_iterator(app.dir + "/backups"))
        n += e.path().filename().string().find("_close.tar.zst") != std::string::npos;
    return n;
  };
  EXPECT_TRUE(poll([&] { return closes() == 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(closes(), 1);
}

TEST(Shell, AStartWaitsForASnapshotUnderWayAndRefusesAnyOtherHolderAtOnce) {
  App app(e2e::demoStore);  // records: no message of an empty store before the one looked for
  // Holds the store's lock in the background, with the snapshot's marker around it or
  // not, until the file "release" is there (20 s at most); returns once the lock is held.
  std::string release = app.path("release");
  auto locked = [&] { return std::system(("flock -n '" + app.path("db/contacts.nad") + "' true").c_str()) != 0; };
  auto hold = [&](bool marker) {
    std::string wait =
        "sh -c 'i=0; while [ ! -e \"" + release + "\" ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i+1)); done'";
    std::string lock = "flock -x '" + app.path("db/contacts.nad") + "' " + wait;
    if (marker) lock = "flock -x '" + app.path(".snapshot.lock") + "' " + lock;
    ASSERT_EQ(std::system((lock + " </dev/null >/dev/null 2>&1 &").c_str()), 0);
    ASSERT_TRUE(poll(locked));
  };
  {
    SCOPED_TRACE("a snapshot under way");
    hold(true);
    ASSERT_TRUE(app.start({"QUORBANEL_SNAPSHOTS=off"}, false));
    ASSERT_TRUE(app.waitShown(false));  // the window is up: the program is at the store
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(app.exited());
    writeFile(release, "");
    ASSERT_TRUE(app.waitShown(true));
    EXPECT_TRUE(waitFor(app, [&] { return shows(app, 329, 378, "Waited for a snapshot.", kForm, kBlack); }));
    EXPECT_EQ(app.err(), "");
    app.closeWindow();
    ASSERT_TRUE(app.waitExit());
    EXPECT_EQ(app.status, 0);
  }
  {
    SCOPED_TRACE("a writing tool, or another copy");
    std::filesystem::remove(release);
    hold(false);
    ASSERT_TRUE(app.start({"QUORBANEL_SNAPSHOTS=off"}, false));
    ASSERT_TRUE(app.waitExit());  // while the holder holds on
    EXPECT_EQ(app.status, 1);
    EXPECT_EQ(app.err(), "db/contacts.nad is in use by another copy of the program\n");
    writeFile(release, "");
    EXPECT_TRUE(poll([&] { return !locked(); }));  // the holder is gone before the directory is
  }
}

TEST(Shell, WithoutADisplayItSaysWhichOneAndExitsOne) {
  struct Case {
    const char* env;
    const char* err;
  };
  // start treats a bare NAME= as removal, so the first case runs with DISPLAY unset rather than
  // empty; the second replaces the harness's own display.
  const Case cases[] = {
      {"DISPLAY=", "Cannot open display: DISPLAY is not set, and quorbanel needs a running X session\n"},
      {"DISPLAY=:4321", "Cannot open display \":4321\" (from DISPLAY): quorbanel needs a running X session\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.env);
    App app;
    // No window will come in this test, so start must not wait for one; waitExit collects the
    // process instead.
    ASSERT_TRUE(app.start({c.env}, false));
    ASSERT_TRUE(app.waitExit());
    EXPECT_EQ(app.status, 1);
    EXPECT_EQ(app.err(), c.err);
    EXPECT_EQ(app.out(), "");
  }
}

TEST(Shell, HelpAndVersionAnswerWithoutADisplay) {
  struct Case {
    const char* arg;
    const char* starts;
  };
  for (const Case& c : {Case{"--help", "usage: quorbanel [--help | --version]\n"},
                        Case{"--version", "quorbanel (KVT QUORBANEL II) "}}) {
    SCOPED_TRACE(c.arg);
    App app;
    app.args = {c.arg};
    ASSERT_TRUE(app.start({"DISPLAY="}, false));
    ASSERT_TRUE(app.waitExit());
    EXPECT_EQ(app.status, 0);
    EXPECT_EQ(app.out().rfind(c.starts, 0), 0u) << app.out();
    EXPECT_EQ(app.out().back(), '\n');
    EXPECT_EQ(app.err(), "");
  }
}

TEST(Shell, AnEmptyStoreSaysWhereToBegin) {
  App app(e2e::emptyStore);
  ASSERT_TRUE(app.start());
  EXPECT_TRUE(waitFor(app, [&] { return shows(app, 329, 378, "NEW: record 1 = sender.", kForm, kBlack); }));
}

// A new store's record 1 is the sender with its placeholders: the first page shows it and
// says so until its lines are filled in; the store made with the sender's lines says
// nothing.
TEST(Shell, ANewStoresRecord1SaysItIsTheSenderToFillIn) {
  App app;
  // No snapshot at the close, whose wait the restart below would say on the message line.
  ASSERT_TRUE(app.start({"QUORBANEL_SNAPSHOTS=off"}));
  EXPECT_TRUE(waitFor(app, [&] { return shows(app, 329, 378, "Record 1: fill in sender", kForm, kBlack); }));
  EXPECT_TRUE(shows(app, 124, 88, "YOUR BUSINESS", kText, kPanel));
  EXPECT_TRUE(shows(app, 124, 88 + 18 * 11, "Your name", kText, kPanel));
  app.closeWindow();
  ASSERT_TRUE(app.waitExit());
  std::string filled = std::string(QB_INIT) + " --sender-company 'Kestrel Ltd' --sender-street 'Mill Lane' " +
                       "--sender-town Reading --sender-contact 'Sarah Kendall' --sender-title 'Sales Director' '" +
                       app.dir + "/filled' >/dev/null";
  ASSERT_EQ(std::system(filled.c_str()), 0);
  for (const char* f : {kRecordPath, kNameIndexPath, kPostIndexPath, kPhoneIndexPath})
    writeFile(app.path(f), readFile(app.path(std::string("filled/") + f)));
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(waitFor(app, [&] { return shows(app, 124, 88, "Kestrel Ltd", kText, kPanel); }));
  EXPECT_EQ(app.countColour(328, 366, 150, 15, kForm), 0) << "the message line says nothing";
}

TEST(Shell, AMissingDataFileStopsStartUpNamingIt) {
  for (const char* file : {"db/contacts.del", "db/contacts.keys", "maps/uk.map", "db/contacts.fone"}) {
    SCOPED_TRACE(file);
    // The prepare function runs after quorbanel-init has made the full store and before start, so
    // just one file is missing in each round.
    App app([&](App& a) { std::filesystem::remove(a.path(file)); });
    ASSERT_TRUE(app.start({}, false));
    ASSERT_TRUE(app.waitExit());
    EXPECT_EQ(app.status, 1);
    EXPECT_NE(app.err().find(file), std::string::npos) << app.err();
    EXPECT_NE(app.err().find("quorbanel-init"), std::string::npos);
  }
}

TEST(Shell, AFileThatIsThereButCannotBeOpenedIsNamedWithTheReason) {
  namespace fs = std::filesystem;
  struct Case {
    const char* file;
    std::function<void(const std::string&)> spoil;
    const char* reason;
  };
  // A link that points to itself is present in its directory, yet opening it fails with ELOOP for
  // the superuser as well.
  std::vector<Case> cases = {
      {"db/contacts.keys", [](const std::string& p) { fs::remove(p), fs::create_symlink(p, p); },
       "Too many levels of symbolic links"},
      {"maps/uk.map", [](const std::string& p) { fs::remove(p), fs::create_symlink(p, p); },
       "Too many levels of symbolic links"},
  };
  // Owner-read leaves reading allowed, so the refusal comes from opening the file for writing.
  if (geteuid() != 0)  // the superuser may open any file
    cases.push_back({"db/contacts.fone", [](const std::string& p) { fs::permissions(p, fs::perms::owner_read); },
                     "Permission denied"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    App app([&](App& a) { c.spoil(a.path(c.file)); });
    ASSERT_TRUE(app.start({}, false));
    ASSERT_TRUE(app.waitExit());
    EXPECT_EQ(app.status, 1);
    EXPECT_EQ(app.err(), std::string(c.file) + " cannot be opened: " + c.reason + "\n");
  }
  // A folder in a file's place is named for what it is, not by the system's reason.
  App app([&](App& a) { fs::remove(a.path("db/contacts.nad")), fs::create_directory(a.path("db/contacts.nad")); });
  ASSERT_TRUE(app.start({}, false));
  ASSERT_TRUE(app.waitExit());
  EXPECT_EQ(app.status, 1);
  EXPECT_EQ(app.err(), "db/contacts.nad is a directory, not a store file\n");
}

// The journal is a store file like the others: a folder, a link or a pipe at its name
// stops start-up naming it, and nothing is written through the link.
TEST(Shell, AJournalThatIsNoRegularFileStopsStartUp) {
  namespace fs = std::filesystem;
  struct Case {
    std::function<void(App&)> spoil;
    const char* problem;
  };
  const Case cases[] = {
      {[](App& a) { fs::create_directory(a.path("db/contacts.jnl")); }, "is a directory, not a store file"},
      {[](App& a) {
         writeFile(a.path("victim.txt"), "the user's own\n");
         fs::create_symlink("../victim.txt", a.path("db/contacts.jnl"));
       },
       "is a symbolic link, not a store file"},
      {[](App& a) { ASSERT_EQ(mkfifo(a.path("db/contacts.jnl").c_str(), 0600), 0); },
       "is not a regular file, not a store file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.problem);
    App app([&](App& a) {
      fs::remove(a.path("db/contacts.jnl"));
      c.spoil(a);
    });
    ASSERT_TRUE(app.start({}, false));
    ASSERT_TRUE(app.waitExit());
    EXPECT_EQ(app.status, 1);
    EXPECT_EQ(app.err(), std::string("db/contacts.jnl ") + c.problem + "\n");
    if (fs::exists(app.path("victim.txt"))) {
      EXPECT_EQ(readFile(app.path("victim.txt")), "the user's own\n");
    }
  }
}

TEST(Shell, ADirectoryWithoutDbIsNoWorkingDirectory) {
  App app([](App& a) { std::filesystem::remove_all(a.path("db")); });
  ASSERT_TRUE(app.start({}, false));
  ASSERT_TRUE(app.waitExit());
  EXPECT_EQ(app.status, 1);
  EXPECT_EQ(app.err(), app.dir +
                           " is not a working directory: it has no db/ directory; quorbanel-init DIR makes a "
                           "working directory\n");
}

// The map is present and can be opened but is cut to 7351 bytes; the test asks for its name in the
// message, not for exact wording.
TEST(Shell, AShortMapStopsStartUp) {
  App app([](App& a) { std::filesystem::resize_file(a.path("maps/uk.map"), 7351); });
  ASSERT_TRUE(app.start({}, false));
  ASSERT_TRUE(app.waitExit());
  EXPECT_EQ(app.status, 1);
  EXPECT_NE(app.err().find("maps/uk.map"), std::string::npos);
}

TEST(Shell, ASecondCopyOnTheSameStoreStops) {
  App first;
  ASSERT_TRUE(first.start());
  App second;
  std::string own = second.dir;
  // start takes the working directory and the output files from dir, so both programs now run on
  // one store; second's .stderr is emptied when opened there, and err() reads it from the same
  // place.
  second.dir = first.dir;  // same working directory
  ASSERT_TRUE(second.start({}, false));
  ASSERT_TRUE(second.waitExit());
  EXPECT_EQ(second.status, 1);
  EXPECT_EQ(second.err(), "db/contacts.nad is in use by another copy of the program\n");
  EXPECT_FALSE(first.exited());
  // ~App removes whatever dir names, and second is destroyed before first: with the borrowed path
  // it would delete the store under the running program and leave its own directory behind.
  second.dir = own;  // each removes its own directory
}
