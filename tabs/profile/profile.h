// The PROFILE tab: the page, the SIC and selector-code fields and the button row; the
// key columns are in keycolumns.h, the dates in profiledates.h.
#pragma once

#include "shell/editor.h"

void showProfilePage();     // draws the page
void handleProfileClick();  // a click on the page, at clickX, clickY

// setupField for a fixed-length field (SIC, selector code, date) that keeps the typed
// length for saving and re-boxing (kEditSave and kEditRebox).
void setupTypedField(EditAction action);

void showProfileButtons();   // the PROFILE button row
void clickProfileButtons();  // a click on the button row
void clickProfileFields();   // a click on the profile fields
int closeProfileField();     // closes (saves) the open profile field; -1 when closing is refused

void editSic(EditAction action);       // edit function of the SIC field (kSicPanel)
void editSelector(EditAction action);  // edit function of the selector code (kSelectorPanel)
