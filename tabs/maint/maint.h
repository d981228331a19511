// The MAINT tab: a column of ten buttons that check and rebuild the indexes, write the
// text reports and open them in the text editor.
#pragma once

void showMaintPage();     // draws the page
void handleMaintClick();  // a click on the page, at clickX, clickY

// INTEGRITY: writes "reports/idxerr.txt" and draws OK or ERRORS for each index.
void maintIntegrity();
// REBUILD: rebuilds the indexes and the deleted list, then draws DONE or ERRORS.
void maintRebuild();
