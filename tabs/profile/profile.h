// The PROFILE tab: the page, the SIC and selector-code fields and the button row; the
// key columns are in keycolumns.h, the dates in profiledates.h.
#pragma once

void T1show();  // draws the page
void MT1();     // a click on the page, at clickX, clickY

// setupField for a fixed-length field (SIC, selector code, date) that keeps the typed
// length for saving and re-boxing (actions 2 and 3).
void setupTyped(int action);

void showT1buts();  // the PROFILE button row
void MET1CB();      // a click on the button row
void MET1SIC();     // a click on the profile fields
int unBox();        // closes (saves) the open profile field; -1 when closing is refused

void editSI(int action);  // edit function of the SIC field (panel 4)
void editKC(int action);  // edit function of the selector code (panel 5)
