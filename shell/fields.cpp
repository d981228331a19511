#include "shell/fields.h"

#include "shell/editor.h"
#include "shell/screen.h"
#include "shell/shell.h"
#include "store/dates.h"
#include "store/record.h"

Date editDate;

void loadOpenField(Editor& ed, StoreFile f, bool lengthByte) {
  if (ed.limit > 64) ed.limit = 64;
  if (ed.limit < 0) ed.limit = 0;
  if (!openStore) {
    ed.buffer[0] = 0;
    ed.length = 0;
    return;
  }
  ed.length = readField(*openStore, f, ed.fieldOffset, lengthByte, ed.length, ed.limit, ed.buffer);
}

WriteResult saveOpenField(Editor& ed, StoreFile f, bool lengthByte) {
  if (ed.pendingEdit != ed.openPanel || !openStore || openStore->fd[static_cast<int>(f)] < 0)
    return {WriteResult::kNothing};
  if (ed.limit > 64) ed.limit = 64;
  if (ed.length > ed.limit) ed.length = ed.limit;
  if (ed.length < 0) ed.length = 0;
  WriteResult done = writeField(*openStore, f, ed.fieldOffset, lengthByte, ed.buffer, ed.length);
  ed.pendingEdit = -1;
  return done;
}

void editTextField(Editor& ed, StoreFile f, EditAction action, bool write, bool rebox, unsigned long closed) {
  clearField(ed);
  switch (action) {
    case kEditShow: loadOpenField(ed, f, true); break;
    case kEditOpen:
      drawFieldBox(ed);
      loadOpenField(ed, f, true);
      drawCursor(ed);
      ed.pendingEdit = -1;  // just read: nothing pending
      break;
    case kEditSave:
      if (write) saveOpenField(ed, f, true);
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

unsigned packEditDate(const Editor& ed) {
  editDate = readDateText(ed.buffer, ed.length);
  return packDate(editDate);
}

void loadDateField(Editor& ed) {
  editDate = unpackDate(openStore ? readDate(*openStore, ed.fieldOffset) : 0);
  writeEditDate(ed, editDate.day, editDate.month, editDate.year);
}

WriteResult saveDateField(Editor& ed) {
  if (ed.pendingEdit != ed.openPanel) return {WriteResult::kNothing};
  unsigned v = packEditDate(ed);
  WriteResult done{WriteResult::kNothing};
  if (openStore && isRecord(*openStore, currentRecord)) done = writeDate(*openStore, ed.fieldOffset, v);
  ed.pendingEdit = -1;
  return done;
}

void offerDatePlaceholder(Editor& ed) {
  char none[kDateLen + 1];
  dateText(0, 0, 0, none);
  offerPlaceholder(ed, std::string_view(none, kDateLen));
}
