#include "store/deleted.h"

#include "store/record.h"

FILE* deletedFile = nullptr;
int deletedCount = 0;
int deletedCapacity = 0;

void readDeletedCapacity() { deletedCapacity = static_cast<int>(fileLength(deletedFile) / kDeletedEntry - 1); }

void growDeletedList() {
  while (deletedCapacity <= deletedCount) {
    int before = deletedCapacity;
    if (!appendZeros(deletedFile, kDeletedGrowth)) return;
    readDeletedCapacity();
    if (deletedCapacity <= before) return;
  }
}
