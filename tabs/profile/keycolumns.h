// The key columns of the PROFILE tab: the key names, the values of the selected key with
// the record's choice lit, the summary of every key, and the editing of names and values.
#pragma once

#include "shell/editor.h"

extern int selectedKey;  // the PROFILE tab's selected key, -1 for none (summary view)

void showKeyNames(int s);                 // key-name column, key s in white (-1: none)
void showKeyValues(int k, int v, int t);  // value list of key k, first flipping value v when t = 1
void showKeySummary();                    // summary view: the lowest set value of every key
void editKeyName(EditAction action);      // edit function of the key names (kKeyNamePanel)
void editKeyValue(EditAction action);     // edit function of the values of key selectedKey (kKeyValuePanel)
void toggleEditNames();                   // EDIT NAMES: enter or leave name-edit mode (keyEditMode = kKeyNamePanel)
void toggleEditValues();    // EDIT VALUES: enter or leave value-edit mode (keyEditMode = kKeyValuePanel)
void clickKeyName(int r);   // click on key-name row r
void clickKeyValue(int r);  // click on value row r
void clickKeyColumns();     // a click in the key columns: row and column from clickX, clickY
