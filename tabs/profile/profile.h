// The PROFILE tab: the page, the SIC and selector-code fields and the button row; the
// key columns are in keycolumns.h, the dates in profiledates.h.
#pragma once

void showProfilePage();     // draws the page
void handleProfileClick();  // a click on the page, at clickX, clickY

// setupField for a fixed-length field (SIC, selector code, date) that keeps the typed
// length for saving and re-boxing (actions 2 and 3).
void setupTypedField(int action);

void showProfileButtons();   // the PROFILE button row
void clickProfileButtons();  // a click on the button row
void clickProfileFields();   // a click on the profile fields
int closeProfileField();     // closes (saves) the open profile field; -1 when closing is refused

void editSic(int action);       // edit function of the SIC field (panel 4)
void editSelector(int action);  // edit function of the selector code (panel 5)
