// The two profile dates of the PROFILE tab (panel 6) and the elapsed time beside them.
#pragma once

extern int ET;  // days from the date registers to today, set by getET (negative: hence)

int getET();  // ET from the date registers to today; 0, or -1 for an invalid date
// The elapsed-time text of the date registers ("%5i days", "> %2i months" or
// "> %2i years") into out (16 bytes); returns its length, or -1 for an invalid date.
// *future tells whether the date lies after today ("hence" rather than "ago").
int etText(char* out, bool* future);
void showET();  // draws the elapsed time on the baseline fieldBaseline of the current field row

void editDT(int action);  // edit function of the two profile dates (panel 6)
