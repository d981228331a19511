// Creation and deletion of records: the deleted list as a stack of free slots and the
// three index entries of each record. Problems are told as store notes (store/notify.h);
// the ADDRESS tab shows the outcome.
#pragma once

// Creates a record in the last listed free slot, else in slot recordCount + 1, with the placeholder name lines and an
// entry in each index; it becomes currentRecord. True when created, false when refused (noted as full or corrupt,
// nothing written); slot recordCount + 1 is taken only while no slot from there on holds anything but zeros. The
// written files are synced, the record file before the indexes. The caller closes the search field first and
// afterwards shows the record and opens name line 0.
bool storeNewRecord();

// Deletes the live record currentRecord: sets its deleted flag, lists its slot (the last one too,
// so recordCount stays) and removes its three index entries. Returns 1 when all three entries
// went (indexCount is one less): the caller moves to the next live record and shows message 6.
// False when currentRecord is not live or the store is refused (nothing written), or when a
// lookup failed (noted as corrupt, currentRecord flagged and unchanged).
bool storeDeleteRecord();

// Whether record r is live: 1..recordCount, its slot readable and its deleted flag clear.
bool recordIsLive(int r);
