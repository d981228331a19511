// The PROFILE tab: key columns, SIC, selector code, dates and the document buttons;
// also the record reads the PROFILE, DIARY and DATA tabs share.
#pragma once
#include <cstdio>

// Name line n (0..13) of record rd into out (32 bytes, NUL-terminated), at most 30
// characters; returns the length, 0 when the line lies beyond the end of the file.
int nameLine(int n, char* out);

// setupField for a fixed-length field (SIC, selector code, date) that keeps the typed
// length for saving and re-boxing (actions 2 and 3).
void setupTyped(int action);

// The edit actions on the length-byte text field that setupField has just described,
// in file f: 0 load; 1 box, load, cursor (nothing pending afterwards); 2 save when
// changed, and only with `write`; 3 box and cursor with `rebox`, else nothing. The
// text is drawn in white after 0, 1 and a re-box, in `closed` after 2 or a plain 3.
void textField(FILE* f, int action, bool write, bool rebox, unsigned long closed);

void showT1buts();  // the PROFILE button row
void MET1CB();      // a click on the button row
void MET1SIC();     // a click on the profile fields
int unBox();        // closes (saves) the open profile field; -1 when closing is refused

void editSI(int action);  // edit function of the SIC field (panel 4)
void editKC(int action);  // edit function of the selector code (panel 5)
