// The program's spine: start-up loading, the tab bar, and the mouse and page dispatch.
#pragma once
#include <ctime>

enum class StoreNote;

extern int currentTab;                       // current tab, an index of the tab table (0 = ADDRESS)
extern int clickX, clickY;                   // window coordinates of the last button-1 click
extern int pressedKeyCode;                   // X keycode of the last key press
extern int pressedKey;                       // keysym of the last key press (the editor may store a capital back)
extern int todayYear, todayMonth, todayDay;  // today: year, month 1..12, day 1..31, taken once at start-up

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
// Reads the map and the tabs' small files, opens the store files and reads their counts,
// puts right what a run cut short left (store/recovery.h), and routes the store's notes
// to the message line; stops the program when the current directory is no working
// directory or a file is missing or cannot be opened. What it found of the last run is
// shown on the message line when the first page has been drawn.
void loadAtStart();
// The program's listener for the store's notes: each is shown on the message line.
void showStoreNote(StoreNote note);
void showCurrentTab();
void handleClick();
void tabHelp();  // opens the help page of the current tab

// Stops start-up: names the missing or unusable file on standard error with its problem
// (and the system's reason for `error`; a pointer to quorbanel-init when `missing`),
// closes the display and exits with status 1.
[[noreturn]] void startFail(const char* file, const char* problem, bool missing = true, int error = 0);
