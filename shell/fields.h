// Transfer of the open field between its file and the edit buffer: the field that
// setupField described (fieldOffset, limit and, for fixed-length fields, length).
#pragma once
#include <cstdio>

#include "shell/editor.h"

// The field's text into the buffer and length: after a length byte (length from it, at
// most the limit), or without one a fixed-length field of the preset length.
void loadOpenField(Editor& ed, FILE* f, bool lengthByte);
// Writes the buffer back when the open field changed (pendingEdit == openPanel), then pendingEdit = -1.
void saveOpenField(Editor& ed, FILE* f, bool lengthByte);

// The edit actions on the length-byte text field that setupField has just described,
// in file f: kEditShow loads; kEditOpen boxes, loads, draws the cursor (nothing pending
// afterwards); kEditSave saves when changed, and only with `write`; kEditRebox boxes and
// draws the cursor with `rebox`, else nothing. The text is drawn in white after show, open
// and a re-box, in `closed` after a save or a plain kEditRebox.
void editTextField(Editor& ed, FILE* f, EditAction action, bool write, bool rebox, unsigned long closed);

void copyEditToSearchKey(const Editor& ed);  // the first length characters of the buffer become the search key

void writeEditDate(Editor& ed, int d, int m, int y);  // the date text into the buffer, length = 11
unsigned packEditDate(const Editor& ed);              // packDateText of the edit buffer
// The packed date of the record file at fieldOffset into the date registers and the buffer.
void loadDateField(Editor& ed);
// Writes packEditDate() at fieldOffset when the open field changed (pendingEdit == openPanel)
// and currentRecord is a record.
void saveDateField(Editor& ed);
