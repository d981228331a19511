// The two profile dates of the PROFILE tab (kProfileDatePanel) and the elapsed time beside them.
#pragma once

#include "shell/editor.h"

extern int elapsedDays;  // days from editDate (shell/fields.h) to today, set by computeElapsed (negative: hence)

int computeElapsed();  // elapsedDays from editDate to today; 0, or -1 for an invalid date
// The elapsed-time text of editDate ("%5i days", "> %2i months" or
// "> %2i years") into out (16 bytes); returns its length, or -1 for an invalid date.
// *future tells whether the date lies after today ("hence" rather than "ago").
int elapsedText(char* out, bool* future);
void showElapsed();  // draws the elapsed time on the baseline fieldBaseline of the current field row

void editProfileDate(EditAction action);  // edit function of the two profile dates (kProfileDatePanel)
