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

bool growDeletedListTo(Store& s, long entries) {
  if (s.deletedCapacity >= entries) return true;
  int count = s.deletedCount;
  s.deletedCount = static_cast<int>(entries - 1);
  growDeletedList(s);
  s.deletedCount = count;
  return s.deletedCapacity >= entries;
}
