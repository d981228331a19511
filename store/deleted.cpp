#include "store/deleted.h"

#include "store/record.h"

FILE* FD = nullptr;
int DL = 0;
int ND = 0;

void getND() { ND = static_cast<int>(fileLength(FD) / kDeletedEntry - 1); }

void extendND() {
  while (ND <= DL) {
    int before = ND;
    if (!appendZeros(FD, kDeletedGrowth)) return;
    getND();
    if (ND <= before) return;
  }
}
