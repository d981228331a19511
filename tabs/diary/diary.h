// The DIARY tab: sixteen dated one-line entries inside each record (slot bytes
// 512..1535, 64 bytes an entry), their shunts, and the page with its six buttons.
#pragma once

void T2show();  // draws the page
void MT2();     // a click on the page, at clickX, clickY

extern int T2B;  // lit buttons, bit i for button i; at most one is set
extern int DN;   // entry count: entries before the first one of length 0, set by getDiary

void getDiary();  // reads, counts and draws the diary of record currentRecord
// Edit function of panels 7 and 8: sel 0 is the date of row openRow, 1 its text.
void editDY(int action, int sel);
void insToday();          // today's date on row openRow, then its text opened
void newEntry(int flag);  // 0: start a new entry after the last one; 1: save it
void newShunt();          // full diary: entries 2..15 move up, row 15 dated today
int insShunt();           // blank entry dated today before row openRow; -1 when refused
int delShunt();           // removes the entry on row openRow; -1 when refused

void showT2buts();
void MET2CB();     // a click on the button row
void DBCL(int i);  // button i (0..4)
void MET2DY();     // a click on the list
