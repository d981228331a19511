// The PROFILE tab: the page, the SIC and selector-code fields and the button row; the
// key columns are in keycolumns.h, the dates in profiledates.h.
#pragma once

#include "shell/shell.h"

// The PROFILE tab's own page state.
struct ProfilePage {
  int selectedKey = -1;  // the selected key, -1 for none (summary view)
  int keyEditMode = -1;  // kKeyNamePanel while EDIT NAMES is lit, kKeyValuePanel while EDIT VALUES is, else -1
};

void showProfilePage(AppState& app, ProfilePage& page);     // draws the page
void handleProfileClick(AppState& app, ProfilePage& page);  // a click on the page, at app.clickX, app.clickY

// setupField for a fixed-length field (SIC, selector code, date) that keeps the typed
// length for saving and re-boxing (kEditSave and kEditRebox).
void setupTypedField(AppState& app, EditAction action);

void showProfileButtons(const ProfilePage& page);            // the PROFILE button row
void clickProfileButtons(AppState& app, ProfilePage& page);  // a click on the button row
void clickProfileFields(AppState& app, ProfilePage& page);   // a click on the profile fields
// What closeProfileField did with the open profile field.
enum class FieldClose {
  kClosed,      // saved when it changed, and closed; or none was open
  kRefused,     // a key is selected or a key column's field is open: nothing done
  kNotWritten,  // the save failed: the field stays open with what was typed
};
// Closes (saves) the open profile field.
FieldClose closeProfileField(AppState& app, ProfilePage& page);

void editSic(AppState& app, EditAction action);       // edit function of the SIC field (kSicPanel)
void editSelector(AppState& app, EditAction action);  // edit function of the selector code (kSelectorPanel)
std::span<const KeyedButton> profileButtons();        // the PROFILE buttons as the keyboard presses them
