#include "shell/fields.h"

#include "shell/editor.h"
#include "shell/screen.h"
#include "store/dates.h"
#include "store/index.h"
#include "store/record.h"

void getField(FILE* f, int flag) {
  if (LE > 64) LE = 64;
  if (LE < 0) LE = 0;
  lE = readField(f, SB, flag != 0, lE, LE, ED);
}

void putField(FILE* f, int flag) {
  if (PE != PN || !f) return;
  if (LE > 64) LE = 64;
  if (lE > LE) lE = LE;
  if (lE < 0) lE = 0;
  writeField(f, SB, flag != 0, ED, lE);
  PE = -1;
}

void textField(FILE* f, int action, bool write, bool rebox, unsigned long closed) {
  drawFld();
  switch (action) {
    case 0: getField(f, 1); break;
    case 1:
      drawBox();
      getField(f, 1);
      drawCur();
      PE = -1;  // just read: nothing pending
      break;
    case 2:
      if (write) putField(f, 1);
      PE = -1;
      break;
    case 3:
      if (rebox) {
        drawBox();
        drawCur();
      }
      break;
    default: break;
  }
  showLine(action <= 1 || (action == 3 && rebox) ? kText : closed);
}

void EDtoSF() { setSearchKey(ED, lE); }

void unpackDate(int d, int m, int y) {
  dateText(d, m, y, ED);
  lE = kDateLen;
}

unsigned packDate() { return packDateText(ED, lE); }

void getDate() {
  unsigned v = readDate(SB);
  dateYear = static_cast<int>(v >> 16);
  dateMonth = static_cast<int>(v >> 8 & 0xFF);
  dateDay = static_cast<int>(v & 0xFF);
  unpackDate(dateDay, dateMonth, dateYear);
}

void putDate() {
  if (PE != PN) return;
  unsigned v = packDate();
  if (haveRecord()) writeDate(SB, v);
  PE = -1;
}
