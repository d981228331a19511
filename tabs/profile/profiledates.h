// The two profile dates of the PROFILE tab (panel 6) and the elapsed time beside them.
#pragma once

extern int elapsedDays;  // days from the date registers to today, set by computeElapsed (negative: hence)

int computeElapsed();  // elapsedDays from the date registers to today; 0, or -1 for an invalid date
// The elapsed-time text of the date registers ("%5i days", "> %2i months" or
// "> %2i years") into out (16 bytes); returns its length, or -1 for an invalid date.
// *future tells whether the date lies after today ("hence" rather than "ago").
int elapsedText(char* out, bool* future);
void showElapsed();  // draws the elapsed time on the baseline fieldBaseline of the current field row

void editProfileDate(int action);  // edit function of the two profile dates (panel 6)
