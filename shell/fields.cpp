#include "shell/fields.h"

#include "shell/editor.h"
#include "shell/message.h"
#include "shell/screen.h"
#include "store/dates.h"
#include "store/record.h"

void loadOpenField(Editor& ed, const Store& store, StoreFile f, bool lengthByte) {
  if (ed.limit > 64) ed.limit = 64;
  if (ed.limit < 0) ed.limit = 0;
  ed.length = readField(store, f, ed.fieldOffset, lengthByte, ed.length, ed.limit, ed.buffer);
}

WriteResult saveOpenField(Editor& ed, Store& store, StoreFile f, bool lengthByte) {
  if (ed.pendingEdit != ed.openPanel || store.fd[static_cast<int>(f)] < 0) return {WriteResult::kNothing};
  if (ed.limit > 64) ed.limit = 64;
  if (ed.length > ed.limit) ed.length = ed.limit;
  if (ed.length < 0) ed.length = 0;
  WriteResult done = writeField(store, f, ed.fieldOffset, lengthByte, ed.buffer, ed.length);
  if (done.outcome != WriteResult::kFailed) ed.pendingEdit = -1;
  return done;
}

bool showIfFailed(const WriteResult& done) {
  // A file the disk would not let grow has its errno too; a store at its record limit has
  // none, and its note says "Store full.".
  bool diskRefused = done.outcome == WriteResult::kStoreFull && done.error != 0;
  if (done.outcome != WriteResult::kFailed && !diskRefused) return false;
  showNotWritten(done.error);
  return true;
}

bool keepOpenIfFailed(Editor& ed, const WriteResult& done) {
  if (!showIfFailed(done)) return false;
  ed.pendingEdit = ed.openPanel;
  clearField(ed);
  drawFieldBox(ed);
  showFieldText(ed, kText);
  drawCursor(ed);
  return true;
}

void editTextField(Editor& ed, Store& store, StoreFile f, EditAction action, bool write, bool rebox,
                   unsigned long closed) {
  clearField(ed);
  switch (action) {
    case kEditShow: loadOpenField(ed, store, f, true); break;
    case kEditOpen:
      drawFieldBox(ed);
      loadOpenField(ed, store, f, true);
      drawCursor(ed);
      ed.pendingEdit = -1;  // just read: nothing pending
      break;
    case kEditSave:
      if (write && keepOpenIfFailed(ed, saveOpenField(ed, store, f, true))) return;
      ed.pendingEdit = -1;
      break;
    case kEditRebox:
      if (rebox) {
        drawFieldBox(ed);
        drawCursor(ed);
      }
      break;
    default: break;
  }
  showFieldText(ed, action <= kEditOpen || (action == kEditRebox && rebox) ? kText : closed);
}

void writeEditDate(Editor& ed, int d, int m, int y) {
  dateText(d, m, y, ed.buffer);
  ed.length = kDateLen;
}

unsigned packEditDate(Editor& ed) {
  ed.date = readDateText(ed.buffer, ed.length);
  return packDate(ed.date);
}

void loadDateField(Editor& ed, const Store& store) {
  ed.date = unpackDate(readDate(store, ed.fieldOffset));
  writeEditDate(ed, ed.date.day, ed.date.month, ed.date.year);
}

WriteResult saveDateField(Editor& ed, Store& store, int record) {
  if (ed.pendingEdit != ed.openPanel) return {WriteResult::kNothing};
  unsigned v = packEditDate(ed);
  WriteResult done{WriteResult::kNothing};
  if (isRecord(store, record)) done = writeDate(store, ed.fieldOffset, v);
  if (done.outcome != WriteResult::kFailed) ed.pendingEdit = -1;
  return done;
}

void offerDatePlaceholder(Editor& ed) {
  char none[kDateLen + 1];
  dateText(0, 0, 0, none);
  offerPlaceholder(ed, std::string_view(none, kDateLen));
}
