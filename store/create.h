// Creation and deletion of records: the deleted list as a stack of free slots and the
// three index entries of each record. Problems are told as store notes (store/notify.h)
// and in the result; the ADDRESS tab shows the outcome.
#pragma once
#include <optional>
#include <string_view>

#include "store/index.h"

// What NEW did: the write, the record made (0 when refused) and where it left the phone
// index, the last one it placed an entry in.
struct NewRecord {
  WriteResult result;
  int record = 0;
  std::optional<IndexPlace> left;  // none when refused
};
// Creates a record in the last listed free slot, else in slot recordCount + 1, with the
// placeholder name lines and an entry in each index. Refused (noted as full or corrupt,
// nothing written) when the store cannot take it; when the disk refused a file's growth
// the result is kStoreFull with the disk's errno and no note, the files cut back to their
// lengths before (a store at its record limit has error 0). Slot recordCount + 1 is taken
// only while no slot from there on holds anything but zeros. A listed slot's generation
// in the identity file (store/identity.h) is raised first, so that the new record has a
// UID of its own; when that cannot be written the result is kFailed and nothing else is
// written. The written files are synced, the record
// file before the indexes. The caller closes the search field first and afterwards shows
// the record and opens name line 0.
NewRecord storeNewRecord(Store& store);

// What DELETE did: the write (kIndexCorrupt when a lookup failed: the record is flagged
// and listed, and the store needs a rebuild), and where it left the phone index.
struct Deletion {
  WriteResult result;
  std::optional<IndexPlace> left;  // none when nothing was written
  bool unindexed = false;          // all three entries went: indexCount is one less
};
// Deletes live record r: sets its deleted flag, lists its slot (the last one too, so
// recordCount stays) and removes its three index entries (indexCount is one less). Nothing
// when r is not live; refused (nothing written) when the store is not sound, or when the
// deleted list cannot grow (kStoreFull, with the disk's errno when the disk refused).
Deletion storeDeleteRecord(Store& store, int r);

// Whether record r is live: 1..recordCount, its slot readable and its deleted flag clear.
bool recordIsLive(const Store& store, int r);

// The text a new record's name line n holds until it is typed over: "000" in the phone
// line, "NEW" in every other. The outputs leave out a line that still holds it.
constexpr std::string_view newLinePlaceholder(int n) { return n == kPhoneLine ? "000" : "NEW"; }
constexpr bool holdsNewPlaceholder(int n, std::string_view text) { return text == newLinePlaceholder(n); }
