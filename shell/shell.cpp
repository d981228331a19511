#include "shell/shell.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <thread>

#include "shell/buttons.h"
#include "shell/editor.h"
#include "shell/message.h"
#include "shell/outside.h"
#include "shell/screen.h"
#include "store/map.h"
#include "store/notify.h"
#include "store/record.h"
#include "store/recovery.h"
#include "store/restore.h"
#include "store/sender.h"
#include "store/snapshot.h"
#include "store/store.h"
#include "store/wholefiles.h"

namespace {
// The message that tells what start-up found and did: a journal that could not be put
// back first, then a journal set aside, then errors, then what was put right, then an
// unclean end that left the store sound.
int startMessage(const StoreStart& s) {
  bool errors = s.recovery == Recovery::kFailed || (s.checked && !s.checkOk());
  if (s.recovery == Recovery::kStuck) return kMsgUndoFailed;
  if (s.recovery == Recovery::kSetAside) return errors ? kMsgJournalAsideErrors : kMsgJournalSetAside;
  if (errors) return kMsgUncleanErrors;
  if (s.recovery == Recovery::kRebuilt) return kMsgRebuiltAtStart;
  if (s.recovery == Recovery::kPutBack) return kMsgUndone;
  if (s.checked) return kMsgUncleanOk;
  return kMsgNone;
}
void showStartRebuildProgress(int done, int total) {
  char s[64];
  int n = std::snprintf(s, sizeof s, "Indexed %i of %i recs.", done, total);
  showMessageText(s, n, kText);  // cut at the line's edge when the counts are long
  flushScreen();                 // start-up holds the loop: send the progress now
}
// The tab bar: tab i in grid place i, from y 17, 21 high; its label 6 in from the left.
constexpr int kTabY = 17, kTabH = 21, kTabLabelX = 6, kTabBaseline = 32;
static_assert(kMaxTabs <= kGridPlaces, "the tab bar has a grid place for every tab");

bool validTab(const AppState& app) { return app.tab >= 0 && app.tab < static_cast<int>(app.tabs.size()); }
}  // namespace

void showStoreNote(const AppState& app, StoreNote note, const char* file) {
  if (note == StoreNote::kWriteFailed) {
    std::fprintf(stderr, "Cannot write %s\n", file ? file : "a store file");
    return;
  }
  bool searchResult = note != StoreNote::kIndexCorrupt && note != StoreNote::kStoreFull;
  if (searchResult && !(validTab(app) && app.tabs[app.tab].searchNotes)) return;
  switch (note) {
    case StoreNote::kExactMatch: showMessage(kMsgExact); break;
    case StoreNote::kNearestMatch: showMessage(kMsgNearest); break;
    case StoreNote::kPastLastEntry: showMessage(kMsgPastLastEntry); break;
    case StoreNote::kBeforeFirstEntry: showMessage(kMsgBeforeFirstEntry); break;
    case StoreNote::kIndexCorrupt: showMessage(kMsgCorrupt); break;
    case StoreNote::kStoreFull: showMessage(kMsgFull); break;
    case StoreNote::kWriteFailed: break;
  }
}

void closeOpenStore(AppState& app) { app.store.reset(); }

void closeOpenStoreIfIdle(AppState& app) {
  if (app.store && !app.store->journal.active && !indexUpdateUnderWay(*app.store)) closeOpenStore(app);
}

bool storeUnsettled(const AppState& app) { return app.store && indexesUnsettled(*app.store); }

void settleStore(AppState& app) {
  if (app.store) settleIndexes(*app.store);
}

Date localDay(std::time_t now) {
  std::tm t{};
  localtime_r(&now, &t);
  return {.day = t.tm_mday, .month = t.tm_mon + 1, .year = t.tm_year + 1900};
}

void startFail(const char* file, const char* problem, bool missing, int error) {
  std::fprintf(stderr, "%s %s%s%s%s\n", file, problem, error ? ": " : "", error ? std::strerror(error) : "",
               missing ? "; quorbanel-init DIR makes a working directory" : "");
  if (xDisplay) XCloseDisplay(xDisplay);
  xDisplay = nullptr;
  std::exit(1);
}

namespace {
// The store in update mode. Held by the snapshot quorbanel-backup takes at the first close
// of a day (which takes a few seconds on a large store), it is waited for, up to a
// minute, so that a user who closes the program and opens it again is not refused; held by
// another copy of the program or a writing tool, it is refused at once.
constexpr auto kSnapshotWait = std::chrono::seconds(60);
std::unique_ptr<Store> openStoreAtStart(StoreFs& fs, OpenFailure* failure, bool* waited) {
  auto deadline = std::chrono::steady_clock::now() + kSnapshotWait;
  *waited = false;
  for (bool lookAgain = true;;) {
    std::unique_ptr<Store> s = Store::open(fs, ".", StoreAccess::kUpdate, failure);
    if (s || !failure->held) return s;
    if (!snapshotUnderWay(fs, ".")) {
      // The snapshot may have ended between the two looks: one more try before the refusal.
      if (!lookAgain) return nullptr;
      lookAgain = false;
      continue;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      failure->problem = "is held by a snapshot (quorbanel-backup) that has not ended in a minute";
      return nullptr;
    }
    *waited = true;
    lookAgain = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}
}  // namespace

void loadAtStart(AppState& app, StoreFs& fs) {
  closeOpenStore(app);
  finishRestore(fs, ".");  // a restore cut short is finished (or dropped) before the store is read
  struct stat db;
  if (fs.stat(kStoreDir, &db) != 0 || !S_ISDIR(db.st_mode)) {
    std::string here = "This directory";
    if (char* d = getcwd(nullptr, 0)) {
      here = d;
      std::free(d);
    }
    startFail(here.c_str(), "is not a working directory: it has no db/ directory");
  }
  int m = fs.open(kMapFile, O_RDONLY | O_CLOEXEC);
  if (m < 0) {
    OpenFailure f = openFailure(kMapFile, errno);
    startFail(f.file, f.problem.c_str(), f.missing, f.error);
  }
  fs.close(m);
  unsigned char bytes[kMapBytes];
  bool whole = readMap(bytes, readWhole(fs, kMapFile, bytes, sizeof bytes), app.postAreaMap);
  static_assert(kMapBytes == 7352, "the message names the size");
  if (!whole) startFail(kMapFile, "is shorter than 7352 bytes");
  OpenFailure failure;
  bool waited = false;
  std::unique_ptr<Store> opened = openStoreAtStart(fs, &failure, &waited);
  if (!opened || !keysFileWhole(*opened, &failure)) {
    opened.reset();
    startFail(failure.file, failure.problem.c_str(), failure.missing, failure.error);
  }
  // Closed by closeOpenStore before the program ends, while the seam it was handed is
  // still there.
  app.store = std::move(opened);
  app.store->listener = [&app](StoreNote note, const char* file) { showStoreNote(app, note, file); };
  for (const Tab& t : app.tabs)
    if (t.load) t.load(app);
  app.formPlace = IndexPlace{};
  // A rebuild of the indexes at start holds up the first page for a while on a large store:
  // how far its pass over the records has got is on the message line meanwhile.
  app.store->progress = showStartRebuildProgress;
  StoreStart start = recoverStore(*app.store, true);
  app.store->progress = nullptr;
  // What became of a journal that was not put back goes to standard error in full, as a
  // failed write does: the message line has room for a word of it.
  for (const std::string& line : journalReport(start, ".")) std::fprintf(stderr, "%s\n", line.c_str());
  app.startNote = startMessage(start);
  // An empty store says where to begin: NEW, whose first record is the sender of the
  // letters (record 1); a new store's record 1 that still holds its placeholders says
  // that it is the sender to fill in.
  if (app.startNote == kMsgNone && app.store->recordCount == 0) app.startNote = kMsgEmptyStore;
  if (app.startNote == kMsgNone && waited) app.startNote = kMsgSnapshotWaited;
  if (app.startNote == kMsgNone && senderToFill(*app.store)) app.startNote = kMsgSenderToFill;
}

void showCurrentTab(AppState& app) {
  Editor& ed = app.editor;
  ed.openPanel = 0;
  ed.pendingEdit = -1;
  ed.openRow = -1;
  colour(kBlack);
  fill(24, 55, 453, 380);
  colour(kPanel);
  for (size_t i = 0; i < app.tabs.size(); ++i) fill(gridX(static_cast<int>(i)), kTabY, kGridWidth, kTabH);
  for (size_t i = 0; i < app.tabs.size(); ++i) {
    const Tab& t = app.tabs[i];
    colour(static_cast<int>(i) == app.tab ? kText : kLabel);
    text(gridX(static_cast<int>(i)) + kTabLabelX + t.labelOffset, kTabBaseline, t.label, t.labelLength);
  }
  placeMessageLine(validTab(app) && app.tabs[app.tab].footButtons);
  if (validTab(app)) app.tabs[app.tab].show(app);
  if (app.startNote != kMsgNone) showMessage(app.startNote);
  app.startNote = kMsgNone;
}

void handleClick(AppState& app) {
  if (app.clickY >= kTabY && app.clickY <= kTabY + kTabH - 1) {
    for (size_t i = 0; i < app.tabs.size(); ++i) {
      int x = gridX(static_cast<int>(i));
      if (app.clickX >= x && app.clickX <= x + kGridWidth - 1) {
        selectTab(app, static_cast<int>(i));
        return;
      }
    }
    return;
  }
  if (validTab(app)) app.tabs[app.tab].click(app);
}

void selectTab(AppState& app, int i) {
  if (i < 0 || i >= static_cast<int>(app.tabs.size())) return;
  app.tab = i;
  showCurrentTab(app);
}

bool pressButtonKey(AppState& app, char key) {
  if (!validTab(app) || !app.tabs[app.tab].buttons || !key) return false;
  std::span<const KeyedButton> page = app.tabs[app.tab].buttons();
  for (size_t i = 0; i < page.size(); ++i) {
    if (buttonKey(page, i) != key) continue;
    app.clickX = page[i].x;
    app.clickY = page[i].y;
    handleClick(app);
    return true;
  }
  return false;
}

void openTabHelp(AppState& app) {
  if (!validTab(app)) return;
  std::string page = std::string(kHelpPage) + "#" + app.tabs[app.tab].helpAnchor;
  helpPage(app.settings, page.c_str());
}
