// The three indexes and the deleted list compared entry by entry with what the records
// give: every entry's record number, record and key, one entry per live record, the
// counts, the order, and the deleted list against the deleted flags. quorbanel-check
// reports each difference; the start after an unclean end counts them.
#pragma once
#include <functional>

#include "store/store.h"
#include "store/walk.h"

// One difference between an index (or the deleted list) and the records.
struct IndexDifference {
  enum Kind {
    kCountPastFile,  // the header counts more entries than the file holds (count, held)
    kCountNotLive,   // an index counts `count` entries for `held` live records
    kOrder,          // entry's key sorts before the previous entry's (key, other: the previous key)
    kNumber,         // entry names a record number outside 1..recordCount
    kDeletedRecord,  // entry names a deleted record
    kAbsentRecord,   // entry names a slot the record file does not hold
    kSecondEntry,    // a second entry for one record
    kWrongKey,       // entry's key is not the record's (key, other: the record's key)
    kMissingEntry,   // a live record has no entry (entry 0)
    kListedLive,     // the deleted list names a live record
    kListedTwice,    // the deleted list names a record twice
    kNotListed,      // a deleted record is not in the deleted list (entry 0)
  } kind;
  StoreFile file;
  long entry = 0;  // the entry's number; 0 for the file as a whole or a record
  int record = 0;
  long count = 0, held = 0;
  const unsigned char* key = nullptr;    // 16 bytes
  const unsigned char* other = nullptr;  // 16 bytes
};
using DifferenceVisit = std::function<void(const IndexDifference&)>;

struct RecordTally {
  long live = 0, deleted = 0;
};
// Compares with records 1..recordCount (the header's count, or what a check makes of one
// that is no store's), visiting each difference in the order of the files: the search-code,
// post-code and phone indexes, then the deleted list. eachSlot, when given, also sees every
// slot that the record file holds (a check of the records' own bytes).
RecordTally compareIndexesWithRecords(const Store& store, int recordCount, const DifferenceVisit& visit,
                                      const SlotVisit* eachSlot = nullptr);
// The number of differences, for the store's own count (clamped to what the file holds
// when it is no store's).
long indexDifferences(const Store& store);
