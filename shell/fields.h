// Transfer of the open field between its file and the edit buffer: the field that
// setupField described (fieldOffset, fieldLimit and, for fixed-length fields, editLength).
#pragma once
#include <cstdio>

#include "shell/editor.h"

// The field's text into editBuffer and editLength: after a length byte (editLength from it,
// at most fieldLimit), or without one a fixed-length field of the preset editLength characters.
void loadOpenField(FILE* f, bool lengthByte);
// Writes editBuffer back when the open field changed (pendingEdit == openPanel), then pendingEdit = -1.
void saveOpenField(FILE* f, bool lengthByte);

// The edit actions on the length-byte text field that setupField has just described,
// in file f: kEditShow loads; kEditOpen boxes, loads, draws the cursor (nothing pending
// afterwards); kEditSave saves when changed, and only with `write`; kEditRebox boxes and
// draws the cursor with `rebox`, else nothing. The text is drawn in white after show, open
// and a re-box, in `closed` after a save or a plain kEditRebox.
void editTextField(FILE* f, EditAction action, bool write, bool rebox, unsigned long closed);

void copyEditToSearchKey();  // the first editLength characters of editBuffer become the search key

void writeEditDate(int d, int m, int y);  // the date text into editBuffer, editLength = 11
unsigned packEditDate();                  // packDateText of the edit buffer
void loadDateField();  // the packed date of the record file at fieldOffset into the date registers and editBuffer
// Writes packEditDate() at fieldOffset when the open field changed (pendingEdit == openPanel)
// and currentRecord is a record.
void saveDateField();
