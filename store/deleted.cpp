#include "store/deleted.h"

#include "store/storeio.h"

void readDeletedCapacity(Store& s) {
  s.deletedCapacity = static_cast<int>(fileLength(s, StoreFile::kDeleted) / kDeletedEntry - 1);
}

void growDeletedList(Store& s) {
  while (s.deletedCapacity <= s.deletedCount) {
    int before = s.deletedCapacity;
    if (!appendZeros(s, StoreFile::kDeleted, kDeletedGrowth)) return;
    readDeletedCapacity(s);
    if (s.deletedCapacity <= before) return;
  }
}
