#include "shell/fields.h"

#include "shell/editor.h"
#include "shell/screen.h"
#include "store/dates.h"
#include "store/index.h"
#include "store/record.h"

void loadOpenField(FILE* f, int flag) {
  if (fieldLimit > 64) fieldLimit = 64;
  if (fieldLimit < 0) fieldLimit = 0;
  editLength = readField(f, fieldOffset, flag != 0, editLength, fieldLimit, editBuffer);
}

void saveOpenField(FILE* f, int flag) {
  if (pendingEdit != openPanel || !f) return;
  if (fieldLimit > 64) fieldLimit = 64;
  if (editLength > fieldLimit) editLength = fieldLimit;
  if (editLength < 0) editLength = 0;
  writeField(f, fieldOffset, flag != 0, editBuffer, editLength);
  pendingEdit = -1;
}

void editTextField(FILE* f, int action, bool write, bool rebox, unsigned long closed) {
  clearField();
  switch (action) {
    case 0: loadOpenField(f, 1); break;
    case 1:
      drawFieldBox();
      loadOpenField(f, 1);
      drawCursor();
      pendingEdit = -1;  // just read: nothing pending
      break;
    case 2:
      if (write) saveOpenField(f, 1);
      pendingEdit = -1;
      break;
    case 3:
      if (rebox) {
        drawFieldBox();
        drawCursor();
      }
      break;
    default: break;
  }
  showFieldText(action <= 1 || (action == 3 && rebox) ? kText : closed);
}

void copyEditToSearchKey() { setSearchKey(editBuffer, editLength); }

void writeEditDate(int d, int m, int y) {
  dateText(d, m, y, editBuffer);
  editLength = kDateLen;
}

unsigned packEditDate() { return packDateText(editBuffer, editLength); }

void loadDateField() {
  unsigned v = readDate(fieldOffset);
  dateYear = static_cast<int>(v >> 16);
  dateMonth = static_cast<int>(v >> 8 & 0xFF);
  dateDay = static_cast<int>(v & 0xFF);
  writeEditDate(dateDay, dateMonth, dateYear);
}

void saveDateField() {
  if (pendingEdit != openPanel) return;
  unsigned v = packEditDate();
  if (haveRecord()) writeDate(fieldOffset, v);
  pendingEdit = -1;
}
