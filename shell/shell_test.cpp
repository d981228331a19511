#include "shell/shell.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "shell/editor.h"
#include "store/index.h"
#include "store/journal.h"
#include "store/store.h"
#include "tabs/tabs.h"
#include "tests/support/filebytes.h"
#include "tests/support/forwardfs.h"
#include "tests/support/input.h"
#include "tests/support/recorder.h"
#include "tests/support/store_fixtures.h"
#include "tests/support/teststore.h"
#include "tests/support/workdir.h"

namespace {
class TabBar : public ::testing::Test {
 protected:
  Workdir w;
  void SetUp() override {
    writeEmptyStore();
    startShell();
  }
  bool pageCleared() const { return filled(24, 55, 453, 380, kBlack); }
};
}  // namespace

TEST_F(TabBar, ShowTabDrawsEightTabsWithTheCurrentLabelWhite) {
  AppState& app = shellApp();
  TabPages& pages = shellPages();
  Editor& ed = app.editor;
  app.tab = 4;
  ed.openPanel = 3, ed.openRow = 2, ed.pendingEdit = 3;
  showCurrentTab(app);
  EXPECT_EQ(ed.openPanel, 0);
  EXPECT_EQ(ed.openRow, -1);
  EXPECT_EQ(ed.pendingEdit, -1);
  EXPECT_TRUE(pageCleared());
  const char* labels[] = {"ADDRESS", "PROFILE", "DIARY", "DATA", "REGIONS", "TARGETS", "LETTERS", "MAINT"};
  const int xs[] = {30, 87, 149, 209, 258, 315, 372, 434};
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(filled(24 + 57 * i, 17, 53, 21, kPanel));
    const Op* t = textAt(xs[i], 32);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->s, labels[i]);
    EXPECT_EQ(t->colour, i == 4 ? kText : kLabel);
  }
  // The PROFILE tab's key-editing mode does not outlive a redraw of its page.
  app.tab = 1;
  pages.profile.keyEditMode = 1;
  showCurrentTab(app);
  EXPECT_EQ(pages.profile.keyEditMode, -1);
}

TEST_F(TabBar, ClicksSelectTabsOnlyInsideTheirRectangles) {
  AppState& app = shellApp();
  struct Case {
    int x, y, tab;
  };
  const Case hits[] = {{24, 17, 0},  {76, 17, 0},  {81, 37, 1},          {133, 20, 1},
                       {475, 30, 7}, {423, 17, 7}, {24 + 57 * 6, 25, 6}, {76 + 57 * 6, 37, 6}};
  for (const Case& c : hits) {
    SCOPED_TRACE(c.x);
    app.tab = (c.tab + 1) % 8;
    clearRecorded();
    click(c.x, c.y);
    EXPECT_EQ(app.tab, c.tab);
    EXPECT_TRUE(pageCleared());
  }
  app.tab = 2;
  for (int x : {77, 78, 79, 80, 20, 23, 77 + 57 * 6, 476, 495}) {
    SCOPED_TRACE(x);
    clearRecorded();
    click(x, 17);
    EXPECT_EQ(app.tab, 2);
    EXPECT_TRUE(recorded.empty());
  }
}

TEST_F(TabBar, ClickingTheCurrentTabRedrawsIt) {
  AppState& app = shellApp();
  app.tab = 3;
  clearRecorded();
  click(209, 30);
  EXPECT_EQ(app.tab, 3);
  EXPECT_TRUE(pageCleared());
}

TEST_F(TabBar, ClicksAboveOrBelowTheBarGoToTheCurrentTab) {
  AppState& app = shellApp();
  for (int y : {16, 38}) {
    SCOPED_TRACE(y);
    app.tab = 3;  // DATA: a click at the tab bar's x positions hits nothing on its page
    clearRecorded();
    click(30 + 57 * 5, y);
    EXPECT_EQ(app.tab, 3);
    EXPECT_FALSE(pageCleared());
  }
}

TEST(StartUp, TodayIsTheLocalDateOfTheClock) {
  // Each time in two zones: the date turns with the local day, month and year, not
  // with the UTC one.
  struct Case {
    std::time_t now;
    const char* zone;  // a POSIX TZ value: the offset is west of Greenwich
    int year, month, day;
  } cases[] = {
      {1718452800, "QBU0", 2024, 6, 15},   // 2024-06-15 12:00 UTC
      {1709249400, "QBU0", 2024, 2, 29},   // 2024-02-29 23:30 UTC
      {1709249400, "QBE-1", 2024, 3, 1},   // the same moment an hour east
      {1704065400, "QBW5", 2023, 12, 31},  // 2023-12-31 23:30 UTC, five hours west
      {1704065400, "QBE-1", 2024, 1, 1},
  };
  const char* was = std::getenv("TZ");
  std::string saved = was ? was : "";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.now));
    setenv("TZ", c.zone, 1);
    tzset();
    Date today = localDay(c.now);
    EXPECT_EQ(today.year, c.year);
    EXPECT_EQ(today.month, c.month);
    EXPECT_EQ(today.day, c.day);
  }
  if (was) setenv("TZ", saved.c_str(), 1);
  else unsetenv("TZ");
  tzset();
  // Without a time it is the clock's: the local date at the moment of the call.
  auto dateAt = [](std::time_t at) {
    std::tm t{};
    localtime_r(&at, &t);
    return (t.tm_year + 1900) * 10000 + (t.tm_mon + 1) * 100 + t.tm_mday;
  };
  int before = dateAt(std::time(nullptr));
  Date now = localDay();
  int after = dateAt(std::time(nullptr));
  int today = now.year * 10000 + now.month * 100 + now.day;
  EXPECT_TRUE(today == before || today == after) << today;
}

TEST(StartUp, ReadsTheCountsOfTheStoreFiles) {
  Workdir w;
  writeEmptyStore();
  // Counts of 3 records, 2 index entries, 1 deleted; capacities from the file lengths.
  std::string nad(4 * 2048 + 100, '\0');
  nad[3] = 3;
  FILE* f = std::fopen("db/contacts.nad", "wb");
  std::fwrite(nad.data(), 1, nad.size(), f);
  std::fclose(f);
  for (const char* ix : {"db/contacts.name", "db/contacts.post", "db/contacts.fone"}) {
    std::string e(3 * 32 + 5, '\0');
    e[3] = 2;
    f = std::fopen(ix, "wb");
    std::fwrite(e.data(), 1, e.size(), f);
    std::fclose(f);
  }
  f = std::fopen("db/contacts.del", "wb");
  std::fwrite("\0\0\0\1\0\0\0\2\0\0\0\0", 1, 12, f);
  std::fclose(f);
  startShell();
  const Store& store = *shellApp().store;
  EXPECT_EQ(store.recordCount, 3);
  EXPECT_EQ(store.indexCount, 2);
  EXPECT_EQ(store.deletedCount, 1);
  EXPECT_EQ(store.recordCapacity, 3);
  EXPECT_EQ(store.indexCapacity, 2);
  EXPECT_EQ(store.deletedCapacity, 2);
}

TEST(StartUp, AMissingOrShortFileStopsWithItsName) {
  AppState& app = shellApp();
  struct Case {
    const char* file;
    long keep;
  };
  for (Case c : {Case{"db/contacts.nad", -1},
                 {"db/contacts.name", -1},
                 {"db/contacts.post", -1},
                 {"db/contacts.keys", 9215},
                 {"maps/uk.map", 7351},
                 {"maps/uk.map", -1}}) {
    SCOPED_TRACE(c.file);
    Workdir w;
    writeEmptyStore();
    if (c.keep < 0) std::remove(c.file);
    else truncate(c.file, c.keep);
    EXPECT_EXIT(loadAtStart(app, testFs()), ::testing::ExitedWithCode(1), c.file);
  }
  // A keys file too short is sent to the repair that pads it, not to a new directory.
  {
    Workdir w;
    writeEmptyStore();
    truncate("db/contacts.keys", 100);
    EXPECT_EXIT(loadAtStart(app, testFs()), ::testing::ExitedWithCode(1),
                "^db/contacts.keys is shorter than 9216 bytes; quorbanel-check --repair " + w.root +
                    " pads it with empty names\n$");
  }
  // A folder in a store file's place is named as one, with no advice that cannot help.
  for (const char* file : {"db/contacts.nad", "db/contacts.fone", "db/contacts.del", "db/contacts.keys"}) {
    SCOPED_TRACE(file);
    Workdir w;
    writeEmptyStore();
    std::remove(file);
    mkdir(file, 0777);
    EXPECT_EXIT(loadAtStart(app, testFs()), ::testing::ExitedWithCode(1),
                std::string("^") + file + " is a directory, not a store file\n$");
  }
}

// The store's search notes reach the message line on the ADDRESS tab only.
TEST(Search, ShowsNoMessageOffTheAddressTab) {
  Workdir w;
  writeStore({rec("A"), rec("B")});
  startShell();
  shellApp().tab = 4;
  EXPECT_EQ(indexSearch(*shellApp().store, kNameIndex, "B").position, 2);
  EXPECT_EQ(textAt(329, 378), nullptr);
}

// A failed write of a store file is named on standard error, once, by the program's
// listener of the store's notes.
TEST(StoreNotes, AFailedWriteIsNamedOnStandardError) {
  testing::internal::CaptureStderr();
  showStoreNote(shellApp(), StoreNote::kWriteFailed, "db/contacts.name");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Cannot write db/contacts.name\n");
}

namespace {
// Runs `work` on the program's store in a child that then ends without closing it, as a
// killed program ends.
void cutShort(const std::function<void(Store&)>& work) {
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    startShell();
    work(*shellApp().store);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Starts the program's state and draws the first page: what the message line says.
std::string startMessage() {
  closeOpenStore(shellApp());
  startShell();
  click(30, 25);
  const Op* m = textAt(329, 378);
  return m ? m->s : "";
}
}  // namespace

// What the next start shows on its first page after a run that ended without closing the
// store (what the store puts right: store/journal_test.cpp).
TEST(Start, TheFirstPageSaysWhatTheStartPutRight) {
  AppState& app = shellApp();
  struct Case {
    const char* what;
    std::function<void(Store&)> work;  // in the run cut short
    const char* message;               // on the first page of the next start
    int indexCount = 3;
  };
  const Case cases[] = {
      {"a clean close", [](Store&) { closeOpenStore(shellApp()); }, ""},
      {"ended between actions", [](Store&) {}, "Not closed cleanly: OK."},
      {"ended with an index out of order", [](Store&) { writeEntry(kNameIndexPath, 1, "ZZZ", 1); },
       "INDEX ERRORS: REBUILD"},
      // Entries in order but not the records': only a check of every entry against the
      // records finds it.
      {"ended with an index emptied", [](Store&) { writeFile(kNameIndexPath, std::string(32, '\0')); },
       "INDEX ERRORS: REBUILD", 0},
      {"ended with an entry naming the wrong record", [](Store&) { writeEntry(kPostIndexPath, 1, "AB1", 2); },
       "INDEX ERRORS: REBUILD"},
      {"cut inside a journalled operation", importCutShort, "Unfinished work undone."},
      {"cut inside an index update", indexUpdateCutShort, "Indexes rebuilt on start"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Workdir w;
    writeStore({rec("ALPHA", "AB1", "111"), rec("BRAVO", "CD2", "222"), rec("CHARLIE", "EF3", "333")}, 2);
    cutShort(c.work);
    EXPECT_EQ(startMessage(), c.message);
    EXPECT_EQ(app.store->indexCount, c.indexCount);
    EXPECT_EQ(app.store->recordCount, 3);
  }
}

// A rebuild at start says on the message line how far its pass over the records has got,
// every 4096 records and at the end, each sent to the screen at once; the first page then
// says what was put right.
TEST(Start, TheRebuildAtStartShowsItsProgressOnTheMessageLine) {
  Workdir w;
  writeStore(std::vector<FixtureRecord>(10000, rec("ALPHA", "AB1", "111")));
  cutShort(indexUpdateCutShort);
  closeOpenStore(shellApp());
  clearRecorded();
  startShell(true);
  EXPECT_EQ(flushedTextsAt(329, 378),
            (std::vector<std::string>{"Indexed 4096 of 10000 recs.", "Indexed 8192 of 10000 recs.",
                                      "Indexed 10000 of 10000 recs."}));
  EXPECT_EQ(shellApp().store->indexCount, 10000);
  click(30, 25);
  EXPECT_EQ(textAt(329, 378)->s, "Indexes rebuilt on start");
}

// A journal that was not put back is said on the first page, and in full on standard
// error: which journal, why, where it is now or what to do. One that cannot be put back
// keeps the store from being written until it is.
TEST(Start, TheFirstPageSaysWhatBecameOfAJournalThatWasNotPutBack) {
  std::string foreign;
  {
    Workdir a;
    writeStore({rec("ALPHA", "AB1", "111")});
    cutShort(importCutShort);
    foreign = readFile("db/contacts.jnl");
  }
  struct Case {
    const char* what;
    void (*spoil)();                  // after the run that ended cleanly
    bool writesFail;                  // the record file's writes fail at the next start
    const char *message, *stderrHas;  // on the first page, and on standard error
  };
  static std::string journal;
  journal = foreign;
  const Case cases[] = {
      {"another store's journal", [] { writeFile("db/contacts.jnl", journal); }, false, "Journal set aside.",
       "db/contacts.jnl was not put back: it was written for another store"},
      {"another store's journal, and an index that is not the records'",
       [] {
         writeFile("db/contacts.jnl", journal);
         writeEntry(kPostIndexPath, 1, "AB1", 2);
       },
       false, "JOURNAL ASIDE: REBUILD", "It is set aside as db/contacts.jnl.set-aside-"},
      {"a journal whose old bytes cannot be written", [] { cutShort(importCutShort); }, true,
       "UNDO FAILED: READ-ONLY",
       "db/contacts.jnl could not be put back: quorbanel-import was cut short and its old bytes cannot be written "
       "(cannot write db/contacts.nad: Input/output error). Until they are, nothing is written to the store."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Workdir w;
    writeStore({rec("ALPHA", "AB1", "111"), rec("BRAVO", "CD2", "222"), rec("CHARLIE", "EF3", "333")}, 2);
    startShell();
    closeOpenStore(shellApp());
    c.spoil();
    OneFileFailsFs failing(filesFs(), "db/contacts.nad");
    if (c.writesFail) setTestFs(&failing);
    testing::internal::CaptureStderr();
    std::string message = startMessage();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(message, c.message);
    EXPECT_NE(err.find(c.stderrHas), std::string::npos) << err;
    if (c.writesFail) {
      click(30 + 57 * 7, 25);  // MAINT: INTEGRITY says it too
      clearRecorded();
      click(50, 62);
      const Op* m = textAt(329, 378);
      EXPECT_EQ(m ? m->s : "", "UNDO FAILED: READ-ONLY");
    }
    closeOpenStore(shellApp());
    setTestFs(nullptr);
  }
}
