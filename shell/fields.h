// Transfer of the open field between its file and the edit buffer: the field that
// setupField described (fieldOffset, limit and, for fixed-length fields, length).
#pragma once
#include "shell/editor.h"
#include "store/dates.h"
#include "store/storeio.h"

// The field's text in store file f into the buffer and length:
// after a length byte (length from it, at most the limit), or without one a fixed-length
// field of the preset length.
void loadOpenField(Editor& ed, const Store& store, StoreFile f, bool lengthByte);
// Writes the buffer back when the open field changed (pendingEdit == openPanel), then
// pendingEdit = -1 unless the write failed. What the write did (kNothing when nothing was
// pending).
WriteResult saveOpenField(Editor& ed, Store& store, StoreFile f, bool lengthByte);

// After the save of the open field: a write that failed is said on the message line
// ("NOT WRITTEN: I/O ERROR" in red) and the field stays open, boxed, with the text typed
// into it and its edit still pending, for Return to save again. True when it failed.
bool keepOpenIfFailed(Editor& ed, const WriteResult& done);
// A failed write of an action that is no field's save (NEW, DELETE, a diary shunt, a
// key's value) on the message line, and a file the disk would not let grow ("NOT
// WRITTEN: DISK FULL"); true when it failed.
bool showIfFailed(const WriteResult& done);

// The edit actions on the length-byte text field that setupField has just described,
// in store file f: kEditShow loads; kEditOpen boxes, loads, draws the cursor (nothing pending
// afterwards); kEditSave saves when changed, and only with `write` (a failed write keeps
// the field open: keepOpenIfFailed); kEditRebox boxes and
// draws the cursor with `rebox`, else nothing. The text is drawn in white after show, open
// and a re-box, in `closed` after a save or a plain kEditRebox.
void editTextField(Editor& ed, Store& store, StoreFile f, EditAction action, bool write, bool rebox,
                   unsigned long closed);

void writeEditDate(Editor& ed, int d, int m, int y);  // the date text into the buffer, length = 11
unsigned packEditDate(Editor& ed);                    // the edit buffer's date into the editor's date, packed
// The packed date of the record file at fieldOffset into the editor's date and the buffer.
void loadDateField(Editor& ed, const Store& store);
// offerPlaceholder for a date field just loaded: the text of no date, "00 MMM 0000",
// is its placeholder.
void offerDatePlaceholder(Editor& ed);
// Writes packEditDate() at fieldOffset when the open field changed (pendingEdit == openPanel)
// and `record` is a record, then pendingEdit = -1 unless the write failed. What the write
// did (kNothing when nothing was pending).
WriteResult saveDateField(Editor& ed, Store& store, int record);
