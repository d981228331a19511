// The key columns of the PROFILE tab: the key names, the values of the selected key with
// the record's choice lit, the summary of every key, and the editing of names and values.
#pragma once

extern int KH;  // the PROFILE tab's selected key, -1 for none (summary view)

void showKNs(int s);                // key-name column, key s in white (-1: none)
void showKVs(int k, int v, int t);  // value list of key k, first flipping value v when t = 1
void showSVs();                     // summary view: the lowest set value of every key
void editKN(int action);  // edit function of the key names (panel 2)
void editKV(int action);  // edit function of the values of key KH (panel 3)
void edKN();              // EDIT NAMES: enter or leave name-edit mode (keyEditMode = 2)
void edKV();              // EDIT VALUES: enter or leave value-edit mode (keyEditMode = 3)
void selKN(int r);        // click on key-name row r
void selKV(int r);        // click on value row r
void MET1KNV();           // a click in the key columns: row and column from clickX, clickY
