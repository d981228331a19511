#include "shell/fields.h"

#include "shell/editor.h"
#include "store/dates.h"
#include "store/record.h"

void unpackDate(int d, int m, int y) {
  dateText(d, m, y, ED);
  lE = kDateLen;
}

unsigned packDate() { return packText(ED, lE); }

void getDate() {
  unsigned v = readDate(SB);
  rY = static_cast<int>(v >> 16);
  rM = static_cast<int>(v >> 8 & 0xFF);
  rD = static_cast<int>(v & 0xFF);
  unpackDate(rD, rM, rY);
}

void putDate() {
  if (PE != PN) return;
  unsigned v = packDate();
  if (haveRecord()) writeDate(SB, v);
  PE = -1;
}
