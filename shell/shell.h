// The program's spine: start-up loading, the tab bar, and the mouse and page dispatch.
#pragma once
#include <ctime>

#include "store/index.h"
#include "store/map.h"
#include "store/notify.h"

struct Store;
class StoreFs;

extern int currentTab;                       // current tab, an index of the tab table (0 = ADDRESS)
extern int clickX, clickY;                   // window coordinates of the last button-1 click
extern int pressedKeyCode;                   // X keycode of the last key press
extern int pressedKey;                       // keysym of the last key press (the editor may store a capital back)
extern int todayYear, todayMonth, todayDay;  // today: year, month 1..12, day 1..31, taken once at start-up

// Transitional: the program's store and the page state that the store used to hold, until
// they move into the app state that app/ owns.
extern Store* openStore;      // the program's store, opened by loadAtStart, closed by closeOpenStore
extern int currentRecord;     // the current record: the one the pages show and act on
extern IndexPlace formPlace;  // the index and entry that PREV and NEXT on the ADDRESS form step through:
                              // where the last search, index update, NEW or DELETE left them
extern UkMap postAreaMap;     // the map, read by loadAtStart

// One row of the tab table, which the tabs give the shell at start-up (setTabTable).
struct Tab {
  const char* label;
  int len;
  int offset;        // the label is drawn at 30 + 57 i + offset
  void (*show)();    // draws the page
  void (*click)();   // a click on the page, at clickX, clickY
  void (*load)();    // reads the tab's small files at start-up, or null
  bool searchNotes;  // the results of index searches are shown on its message line
  const char* help;  // the anchor of the tab's help page
};

// The tab table the tab bar shows, one row per tab from the left.
constexpr int kMaxTabs = 8;  // tabs the bar has room for
void setTabTable(const Tab* tabs, int count);

// Sets todayYear, todayMonth, todayDay to the local date at `now`: the clock's time at
// start-up, or a time a test gives.
void setToday(std::time_t now = std::time(nullptr));
// Reads the map and the tabs' small files, opens the store of the current directory
// through fs (openStore) and reads its counts, puts right what a run cut short left
// (store/recovery.h), and routes the store's notes to the message line; stops the
// program when the current directory is no working directory or a file is missing or
// cannot be opened. What it found of the last run is shown on the message line when the
// first page has been drawn.
void loadAtStart(StoreFs& fs);
// Closes the program's store (closeStore) and forgets it; nothing when none is open.
void closeOpenStore();
// The program's listener for the store's notes: each is shown on the message line, and a
// failed write is named on standard error.
void showStoreNote(StoreNote note, const char* file);
void showCurrentTab();
void handleClick();
void tabHelp();  // opens the help page of the current tab

// Stops start-up: names the missing or unusable file on standard error with its problem
// (and the system's reason for `error`; a pointer to quorbanel-init when `missing`),
// closes the display and exits with status 1.
[[noreturn]] void startFail(const char* file, const char* problem, bool missing = true, int error = 0);
