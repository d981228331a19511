// The DIARY tab: sixteen dated one-line entries inside each record (slot bytes
// 512..1535, 64 bytes an entry), their shunts, and the page with its six buttons.
#pragma once

void showDiaryPage();     // draws the page
void handleDiaryClick();  // a click on the page, at clickX, clickY

extern int diaryLitButtons;  // lit buttons, bit i for button i; at most one is set
extern int diaryEntryCount;  // entry count: entries before the first one of length 0, set by showDiary

void showDiary();  // reads, counts and draws the diary of record currentRecord
// Edit function of panels 7 and 8: sel 0 is the date of row openRow, 1 its text.
void editDiaryField(int action, int sel);
void insertToday();            // today's date on row openRow, then its text opened
void newDiaryEntry(int flag);  // 0: start a new entry after the last one; 1: save it
void shuntFullDiary();         // full diary: entries 2..15 move up, row 15 dated today
int insertDiaryEntry();        // blank entry dated today before row openRow; -1 when refused
int deleteDiaryEntry();        // removes the entry on row openRow; -1 when refused

void showDiaryButtons();
void clickDiaryButtons();      // a click on the button row
void pressDiaryButton(int i);  // button i (0..4)
void clickDiaryList();         // a click on the list
