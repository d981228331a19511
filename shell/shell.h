// The program's spine: start-up loading, the tab bar, and the mouse and page dispatch.
#pragma once

enum class StoreNote;

extern int TB;          // current tab, 0..7 (0 = ADDRESS)
extern int mX, mY;      // window coordinates of the last button-1 click
extern int KS;          // X keycode of the last key press
extern int KA;          // keysym of the last key press (the editor may store a capital back)
extern int sY, sM, sD;  // today: year, month 1..12, day 1..31, taken once at start-up

void setToday();  // sets sY, sM, sD from the local time
void initLoad();  // opens the data files and reads their counts; stops the program when one is missing
// The program's listener for the store's notes: each is shown on the message line.
void showStoreNote(StoreNote note);
void showTab();
void MEH();

// Stops start-up: names the missing or unusable file on standard error (with a pointer
// to quorbanel-init when `missing`), closes the display and exits with status 1.
[[noreturn]] void startFail(const char* file, const char* problem, bool missing = true);

// The eight tabs' page and click functions, each supplied by its tab.
void T0show(); void MT0();
void T1show(); void MT1();
void T2show(); void MT2();
void T3show(); void MT3();
void T4show(); void MT4();
void T5show(); void MT5();
void T6show(); void MT6();
void T7show(); void MT7();
