// The DIARY tab: sixteen dated one-line entries inside each record (slot bytes
// 512..1535, 64 bytes an entry), their shunts, and the page with its six buttons.
#pragma once

#include "shell/shell.h"

// The DIARY tab's own page state.
struct DiaryPage {
  int litButtons = 0;  // lit buttons, bit i for button i; at most one is set
  int entryCount = 0;  // entries before the first one of length 0, as showDiary last counted them
};

void showDiaryPage(AppState& app, DiaryPage& page);     // draws the page
void handleDiaryClick(AppState& app, DiaryPage& page);  // a click on the page, at app.clickX, app.clickY

void showDiary(AppState& app, DiaryPage& page);  // reads, counts and draws the diary of the current record
// Edit function of kDiaryDatePanel and kDiaryTextPanel: the date or the text of the open row.
enum DiaryColumn { kDiaryDate = 0, kDiaryText = 1 };
void editDiaryField(AppState& app, EditAction action, DiaryColumn column);
// Today's date on the open row, then its text opened; false when the date was not written.
bool putTodayOnOpenRow(AppState& app);
// NEW ENTRY: a new entry after the last one, dated today; false when its date (or a full
// diary's shunt) did not reach the file, and the diary is drawn as the file holds it.
bool startDiaryEntry(AppState& app, DiaryPage& page);
void saveNewDiaryEntry(AppState& app, DiaryPage& page);  // NEW ENTRY again: the new entry's text saved
// Full diary: entries 2..15 move up, row 15 dated today; false when it was not written.
bool shuntFullDiary(AppState& app, DiaryPage& page);
// A blank entry dated today before the open row; -1 when refused or not written.
int insertDiaryEntry(AppState& app, DiaryPage& page);
// Removes the entry on the open row; -1 when refused or not written.
int deleteDiaryEntry(AppState& app, DiaryPage& page);

void showDiaryButtons(const DiaryPage& page);
void clickDiaryButtons(AppState& app, DiaryPage& page);        // a click on the button row
void pressDiaryButton(AppState& app, DiaryPage& page, int i);  // button i (0..4)
void clickDiaryList(AppState& app, DiaryPage& page);           // a click on the list
std::span<const KeyedButton> diaryButtons();                   // the DIARY buttons as the keyboard presses them
