// Transfer of the open field between its file and the edit buffer: the field that
// setupField described (fieldOffset, fieldLimit and, for fixed-length fields, editLength).
#pragma once
#include <cstdio>

// The field's text into editBuffer and editLength; flag 1: a length byte comes first (editLength from it, at
// most fieldLimit), 0: a fixed-length field of the preset editLength characters.
void loadOpenField(FILE* f, int flag);
// Writes editBuffer back when the open field changed (pendingEdit == openPanel), then pendingEdit = -1.
void saveOpenField(FILE* f, int flag);

// The edit actions on the length-byte text field that setupField has just described,
// in file f: 0 load; 1 box, load, cursor (nothing pending afterwards); 2 save when
// changed, and only with `write`; 3 box and cursor with `rebox`, else nothing. The
// text is drawn in white after 0, 1 and a re-box, in `closed` after 2 or a plain 3.
void editTextField(FILE* f, int action, bool write, bool rebox, unsigned long closed);

void copyEditToSearchKey();  // the first editLength characters of editBuffer become the search key

void writeEditDate(int d, int m, int y);  // the date text into editBuffer, editLength = 11
unsigned packEditDate();                   // packDateText of the edit buffer
void loadDateField();  // the packed date of the record file at fieldOffset into the date registers and editBuffer
// Writes packEditDate() at fieldOffset when the open field changed (pendingEdit == openPanel)
// and currentRecord is a record.
void saveDateField();
