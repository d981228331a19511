#include "store/deleted.h"

#include <algorithm>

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

std::vector<int> readDeletedList(const Store& s) {
  long count = std::max(0, std::min(s.deletedCount, s.deletedCapacity));
  std::vector<unsigned char> b(static_cast<size_t>(kDeletedEntry * count));
  storeRead(s, StoreFile::kDeleted, b.data(), kDeletedEntry * count, kDeletedEntry);
  std::vector<int> v;
  for (long i = 0; i < count; ++i) v.push_back(static_cast<int>(getBE32(&b[static_cast<size_t>(kDeletedEntry * i)])));
  return v;
}

bool listDeleted(Store& s, const std::vector<int>& records) {
  if (records.empty()) return true;
  std::vector<unsigned char> words(static_cast<size_t>(kDeletedEntry) * records.size());
  for (size_t k = 0; k < records.size(); ++k) putBE32(&words[kDeletedEntry * k], static_cast<unsigned>(records[k]));
  int count = s.deletedCount + static_cast<int>(records.size());
  bool ok = storeWrite(s, StoreFile::kDeleted, words.data(), static_cast<long>(words.size()),
                       kDeletedEntry * (s.deletedCount + 1L)) &&
            writeIntAt(s, StoreFile::kDeleted, count, 0);
  flushStore(s, StoreFile::kDeleted);
  if (ok) s.deletedCount = count;
  return ok;
}
