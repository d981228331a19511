#include "shell/shell.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "shell/editor.h"
#include "shell/message.h"
#include "shell/outside.h"
#include "shell/screen.h"
#include "store/map.h"
#include "store/notify.h"
#include "store/recovery.h"
#include "store/store.h"
#include "store/wholefiles.h"

int currentTab = 0;
int clickX = 0, clickY = 0;
int pressedKeyCode = 0;
int pressedKey = 0;
int todayYear = 0, todayMonth = 0, todayDay = 0;
Store* openStore = nullptr;
int currentRecord = 1;
IndexPlace formPlace;
UkMap postAreaMap;

namespace {
const Tab* tabs = nullptr;  // the tab table given at start-up
int tabCount = 0;
int startNote = kMsgNone;  // what start-up found of the last run, shown once the first page is drawn

// The message that tells what start-up found and did: errors first, then what was put
// right, then an unclean end that left the store sound.
int startMessage(const StoreStart& s) {
  if (s.recovery == Recovery::kFailed || (s.checked && !s.check.ok())) return kMsgUncleanErrors;
  if (s.recovery == Recovery::kRebuilt) return kMsgRebuiltAtStart;
  if (s.recovery == Recovery::kPutBack) return kMsgUndone;
  if (s.checked) return kMsgUncleanOk;
  return kMsgNone;
}
constexpr int kTabX = 24, kTabPitch = 57, kTabY = 17, kTabW = 53, kTabH = 21;
static_assert(kTabX + (kMaxTabs - 1) * kTabPitch + kTabW <= 500, "tab bar fits the window");
}  // namespace

void setTabTable(const Tab* table, int count) {
  tabs = table;
  tabCount = table ? count : 0;
}

void setToday(std::time_t now) {
  std::tm t{};
  localtime_r(&now, &t);
  todayYear = t.tm_year + 1900;
  todayMonth = t.tm_mon + 1;
  todayDay = t.tm_mday;
}

void startFail(const char* file, const char* problem, bool missing, int error) {
  std::fprintf(stderr, "%s %s%s%s%s\n", file, problem, error ? ": " : "", error ? std::strerror(error) : "",
               missing ? "; quorbanel-init DIR makes a working directory" : "");
  if (xDisplay) XCloseDisplay(xDisplay);
  xDisplay = nullptr;
  std::exit(1);
}

void showStoreNote(StoreNote note, const char* file) {
  if (note == StoreNote::kWriteFailed) {
    std::fprintf(stderr, "Cannot write %s\n", file ? file : "a store file");
    return;
  }
  bool searchResult = note != StoreNote::kIndexCorrupt && note != StoreNote::kStoreFull;
  if (searchResult && !(currentTab >= 0 && currentTab < tabCount && tabs[currentTab].searchNotes)) return;
  switch (note) {
    case StoreNote::kExactMatch: showMessage(kMsgExact); break;
    case StoreNote::kNearestMatch: showMessage(kMsgNearest); break;
    case StoreNote::kPastLastEntry: showMessage(kMsgTop); break;
    case StoreNote::kBeforeFirstEntry: showMessage(kMsgBottom); break;
    case StoreNote::kIndexCorrupt: showMessage(kMsgCorrupt); break;
    case StoreNote::kStoreFull: showMessage(kMsgFull); break;
    case StoreNote::kWriteFailed: break;
  }
}

void closeOpenStore() {
  delete openStore;  // closes it
  openStore = nullptr;
}

void loadAtStart(StoreFs& fs) {
  closeOpenStore();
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
  bool whole = readMap(bytes, readWhole(fs, kMapFile, bytes, sizeof bytes), postAreaMap);
  static_assert(kMapBytes == 7352, "the message names the size");
  if (!whole) startFail(kMapFile, "is shorter than 7352 bytes");
  OpenFailure failure;
  std::unique_ptr<Store> opened = Store::open(fs, ".", StoreAccess::kUpdate, &failure);
  if (!opened || !keysFileWhole(*opened, &failure)) {
    opened.reset();
    startFail(failure.file, failure.problem.c_str(), failure.missing, failure.error);
  }
  // Owned by openStore, closed by closeOpenStore: never at the end of the process, when
  // the seam it was handed may be gone.
  openStore = opened.release();
  openStore->listener = showStoreNote;
  for (int i = 0; i < tabCount; ++i)
    if (tabs[i].load) tabs[i].load();
  formPlace = IndexPlace{};
  startNote = startMessage(recoverStore(*openStore, true));
}

void showCurrentTab() {
  openPanel = 0;
  pendingEdit = -1;
  keyEditMode = -1;
  openRow = -1;
  colour(kBlack);
  fill(24, 55, 453, 380);
  colour(kPanel);
  for (int i = 0; i < tabCount; ++i) fill(kTabX + kTabPitch * i, kTabY, kTabW, kTabH);
  for (int i = 0; i < tabCount; ++i) {
    colour(i == currentTab ? kText : kLabel);
    text(30 + kTabPitch * i + tabs[i].offset, 32, tabs[i].label, tabs[i].len);
  }
  if (currentTab >= 0 && currentTab < tabCount) tabs[currentTab].show();
  if (startNote != kMsgNone) showMessage(startNote);
  startNote = kMsgNone;
}

void handleClick() {
  if (clickY >= kTabY && clickY <= kTabY + 20) {
    for (int i = 0; i < tabCount; ++i) {
      if (clickX >= kTabX + kTabPitch * i && clickX <= 76 + kTabPitch * i) {
        currentTab = i;
        showCurrentTab();
        return;
      }
    }
    return;
  }
  if (currentTab >= 0 && currentTab < tabCount) tabs[currentTab].click();
}

void tabHelp() {
  if (currentTab < 0 || currentTab >= tabCount) return;
  std::string page = std::string(kHelpPage) + "#" + tabs[currentTab].help;
  helpPage(page.c_str());
}
