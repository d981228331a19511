#include "shell/fields.h"

#include "shell/editor.h"
#include "shell/screen.h"
#include "store/dates.h"
#include "store/index.h"
#include "store/record.h"

void loadOpenField(Editor& ed, FILE* f, bool lengthByte) {
  if (ed.limit > 64) ed.limit = 64;
  if (ed.limit < 0) ed.limit = 0;
  ed.length = readField(f, ed.fieldOffset, lengthByte, ed.length, ed.limit, ed.buffer);
}

void saveOpenField(Editor& ed, FILE* f, bool lengthByte) {
  if (ed.pendingEdit != ed.openPanel || !f) return;
  if (ed.limit > 64) ed.limit = 64;
  if (ed.length > ed.limit) ed.length = ed.limit;
  if (ed.length < 0) ed.length = 0;
  writeField(f, ed.fieldOffset, lengthByte, ed.buffer, ed.length);
  ed.pendingEdit = -1;
}

void editTextField(Editor& ed, FILE* f, EditAction action, bool write, bool rebox, unsigned long closed) {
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

void copyEditToSearchKey(const Editor& ed) { setSearchKey(ed.buffer, ed.length); }

void writeEditDate(Editor& ed, int d, int m, int y) {
  dateText(d, m, y, ed.buffer);
  ed.length = kDateLen;
}

unsigned packEditDate(const Editor& ed) { return packDateText(ed.buffer, ed.length); }

void loadDateField(Editor& ed) {
  unsigned v = readDate(ed.fieldOffset);
  dateYear = static_cast<int>(v >> 16);
  dateMonth = static_cast<int>(v >> 8 & 0xFF);
  dateDay = static_cast<int>(v & 0xFF);
  writeEditDate(ed, dateDay, dateMonth, dateYear);
}

void saveDateField(Editor& ed) {
  if (ed.pendingEdit != ed.openPanel) return;
  unsigned v = packEditDate(ed);
  if (haveRecord()) writeDate(ed.fieldOffset, v);
  ed.pendingEdit = -1;
}
