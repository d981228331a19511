// The two profile dates of the PROFILE tab (kProfileDatePanel) and the elapsed time beside them.
#pragma once

#include "shell/shell.h"

// The days from `date` to `today` (negative: the date lies after today) into `days`;
// false, leaving `days` as it was, for an invalid date.
bool computeElapsed(Date date, Date today, int& days);
// The elapsed-time text from `date` to `today` ("%5i days", "> %2i months" or
// "> %2i years") into out (16 bytes); returns its length, or -1 for an invalid date.
// *future tells whether the date lies after today ("hence" rather than "ago").
int elapsedText(Date date, Date today, char* out, bool* future);
// Draws the elapsed time of the date registers on the open field row's baseline.
void showElapsed(const AppState& app);

void editProfileDate(AppState& app, EditAction action);  // edit function of the two profile dates (kProfileDatePanel)
