// The program's spine: the AppState that the event loop hands to every handler,
// start-up loading, the tab bar, and the mouse and page dispatch.
#pragma once
#include <ctime>
#include <memory>
#include <span>

#include "shell/buttons.h"
#include "shell/editor.h"
#include "shell/outside.h"
#include "store/index.h"
#include "store/map.h"
#include "store/store.h"

enum class StoreNote;
struct Store;
class StoreFs;
struct AppState;
struct TabPages;  // each tab's own page state, defined by the tabs (tabs/tabs.h)

// One row of the tab table, which the tabs give the shell at start-up (registerTabs).
struct Tab {
  const char* label;
  int labelLength;
  int labelOffset;               // the label is drawn at 30 + 57 i + labelOffset
  void (*show)(AppState& app);   // draws the page
  void (*click)(AppState& app);  // a click on the page, at app.clickX, app.clickY
  void (*load)(AppState& app);   // reads the tab's small files at start-up, or null
  bool searchNotes;              // the results of index searches are shown on its message line
  const char* helpAnchor;        // the anchor of the tab's help page
  bool footButtons;              // a row of buttons along the page's foot: the message line lies below it
  std::span<const KeyedButton> (*buttons)();  // the page's buttons as Alt with a letter presses them, or null
};

constexpr int kMaxTabs = 8;  // tabs the bar has room for

// The program's state: the store it works on and what it keeps from one event to the next
// besides the files. app/main.cpp owns the one AppState; every handler gets it by reference.
struct AppState {
  std::unique_ptr<Store> store;  // the program's store, opened by loadAtStart and closed by closeOpenStore
  int record = 1;                // the current record: the one the pages show and act on
  IndexPlace formPlace;          // the index and entry that PREV and NEXT on the ADDRESS form step through:
                                 // where the last search, index update, NEW or DELETE left them
  UkMap postAreaMap;             // the map, read by loadAtStart
  std::span<const Tab> tabs;     // the tab table, one row per tab from the left
  int tab = 0;                   // current tab, an index of `tabs` (0 = ADDRESS)
  int clickX = 0, clickY = 0;    // page coordinates of the last button-1 click
  unsigned long inputTime = 0;   // X server time of the input event being handled (0: CurrentTime)
  Date today;                    // taken once at start-up
  Settings settings;             // read from the environment at start-up
  Editor editor;                 // the field editor
  TabPages* pages = nullptr;     // the tabs' own page states, which main owns beside this
  int startNote = 0;             // what start-up found of the last run, shown once the first page is drawn
};

// The local date at `now`: the clock's time at start-up, or a time a test gives.
Date localDay(std::time_t now = std::time(nullptr));
// Reads the map and the tabs' small files, opens the store of the current directory
// through fs (AppState::store) and reads its counts, puts right what a run cut short left
// (store/recovery.h), and routes the store's notes to the message line; stops the
// program when the current directory is no working directory or a file is missing or
// cannot be opened, or the store is in use by another copy of the program or a writing
// tool; a store held by a snapshot being taken is waited for, up to a minute. What it
// found of the last run (or that it waited) is shown on the message line when the first
// page has been drawn.
void loadAtStart(AppState& app, StoreFs& fs);
// Closes the program's store (closeStore) and forgets it; nothing when none is open.
void closeOpenStore(AppState& app);
// The same for an end that comes in the middle of a call (the display lost inside an Xlib
// call): the store is closed cleanly between actions; while a journalled operation or
// an index update is under way its marks stay on disk instead, for the next start to put
// right as after a kill.
void closeOpenStoreIfIdle(AppState& app);
// Whether the store holds index writes that wait for the program to settle it.
bool storeUnsettled(const AppState& app);
// Settles the store (store/journal.h, settleIndexes): the index writes of the last
// actions are synced and their mark cleared. The event loop does it once the program
// has been idle a moment; every whole-store pass does it first.
void settleStore(AppState& app);
// The program's listener for the store's notes: each is shown on the message line, the
// results of searches only on a tab that shows them, and a failed write is named on
// standard error.
void showStoreNote(const AppState& app, StoreNote note, const char* file);
void showCurrentTab(AppState& app);
void handleClick(AppState& app);
void selectTab(AppState& app, int i);  // tab i becomes current, as a click on it in the tab bar does (F1..F8)
// Presses the current page's button whose key (buttonKey of shell/buttons.h) is `key`,
// as a click on it does; false when no button has it.
bool pressButtonKey(AppState& app, char key);
void openTabHelp(AppState& app);  // opens the help page of the current tab

// Stops start-up: names the missing or unusable file on standard error with its problem
// (and the system's reason for `error`; a pointer to quorbanel-init when `missing`),
// closes the display and exits with status 1.
[[noreturn]] void startFail(const char* file, const char* problem, bool missing = true, int error = 0);
