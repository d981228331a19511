#include "store/deleted.h"

#include "store/record.h"

FILE* FD = nullptr;
int DL = 0;
int ND = 0;

void getND() { ND = static_cast<int>(fileLength(FD) / 4 - 1); }

void extendND() {
  while (ND <= DL) {
    int before = ND;
    if (!appendZeros(FD, 64)) return;
    getND();
    if (ND <= before) return;
  }
}
