#include "shell/fields.h"

#include "shell/editor.h"
#include "shell/screen.h"
#include "shell/shell.h"
#include "store/dates.h"
#include "store/record.h"

Date editDate;

void loadOpenField(StoreFile f, bool lengthByte) {
  if (fieldLimit > 64) fieldLimit = 64;
  if (fieldLimit < 0) fieldLimit = 0;
  if (!openStore) {
    editBuffer[0] = 0;
    editLength = 0;
    return;
  }
  editLength = readField(*openStore, f, fieldOffset, lengthByte, editLength, fieldLimit, editBuffer);
}

WriteResult saveOpenField(StoreFile f, bool lengthByte) {
  if (pendingEdit != openPanel || !openStore || openStore->fd[static_cast<int>(f)] < 0)
    return {WriteResult::kNothing};
  if (fieldLimit > 64) fieldLimit = 64;
  if (editLength > fieldLimit) editLength = fieldLimit;
  if (editLength < 0) editLength = 0;
  WriteResult done = writeField(*openStore, f, fieldOffset, lengthByte, editBuffer, editLength);
  pendingEdit = -1;
  return done;
}

void editTextField(StoreFile f, EditAction action, bool write, bool rebox, unsigned long closed) {
  clearField();
  switch (action) {
    case kEditShow: loadOpenField(f, true); break;
    case kEditOpen:
      drawFieldBox();
      loadOpenField(f, true);
      drawCursor();
      pendingEdit = -1;  // just read: nothing pending
      break;
    case kEditSave:
      if (write) saveOpenField(f, true);
      pendingEdit = -1;
      break;
    case kEditRebox:
      if (rebox) {
        drawFieldBox();
        drawCursor();
      }
      break;
    default: break;
  }
  showFieldText(action <= kEditOpen || (action == kEditRebox && rebox) ? kText : closed);
}

void writeEditDate(int d, int m, int y) {
  dateText(d, m, y, editBuffer);
  editLength = kDateLen;
}

unsigned packEditDate() {
  editDate = readDateText(editBuffer, editLength);
  return packDate(editDate);
}

void loadDateField() {
  editDate = unpackDate(openStore ? readDate(*openStore, fieldOffset) : 0);
  writeEditDate(editDate.day, editDate.month, editDate.year);
}

WriteResult saveDateField() {
  if (pendingEdit != openPanel) return {WriteResult::kNothing};
  unsigned v = packEditDate();
  WriteResult done{WriteResult::kNothing};
  if (openStore && isRecord(*openStore, currentRecord)) done = writeDate(*openStore, fieldOffset, v);
  pendingEdit = -1;
  return done;
}
