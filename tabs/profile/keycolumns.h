// The key columns of the PROFILE tab: the key names, the values of the selected key with
// the record's choice lit, the summary of every key, and the editing of names and values.
#pragma once

#include "tabs/profile/profile.h"

void showKeyNames(AppState& app, int s);  // key-name column, key s in white (-1: none)
// The value list of key k with the record's choice lit, after flipping the record's
// value flippedValue of it (-1: none) and storing the word.
void showKeyValues(AppState& app, int k, int flippedValue = -1);
void showKeySummary(AppState& app);                  // summary view: the lowest set value of every key
void editKeyName(AppState& app, EditAction action);  // edit function of the key names (kKeyNamePanel)
// Edit function of the values of the selected key (kKeyValuePanel).
void editKeyValue(AppState& app, ProfilePage& page, EditAction action);
// EDIT NAMES: enter or leave name-edit mode (keyEditMode = kKeyNamePanel).
void toggleEditNames(AppState& app, ProfilePage& page);
// EDIT VALUES: enter or leave value-edit mode (keyEditMode = kKeyValuePanel).
void toggleEditValues(AppState& app, ProfilePage& page);
void clickKeyName(AppState& app, ProfilePage& page, int r);   // click on key-name row r
void clickKeyValue(AppState& app, ProfilePage& page, int r);  // click on value row r
void clickKeyColumns(AppState& app, ProfilePage& page);  // a click in the key columns: row and column from the click
