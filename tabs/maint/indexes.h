// The index integrity check and the rebuild of the three indexes and the deleted list
// from the record file.
#pragma once
#include <cstdint>

// Writes "reports/idxerr.txt" with every entry that is out of order (or an entry count
// the file cannot hold) and draws OK or ERRORS on the INTEGRITY row.
void iInteg();

// Rebuilds the three indexes and the deleted list from the deleted flags and indexed
// lines of the record file, then draws DONE on the REBUILD row.
void iRebuild();

// An index entry as the rebuild sorts it: the key turned into two numbers whose unsigned
// order is the order of whole keys (signed bytes, ending where both keys end), and the
// record number, which orders entries with equal keys.
struct SortEntry {
  uint64_t hi, lo;
  int32_t rec;
};
SortEntry sortEntry(const unsigned char* key, int32_t rec);
void entryKey(const SortEntry& e, unsigned char* key);  // the 16 key bytes back
bool operator<(const SortEntry& a, const SortEntry& b);
