// Transfers on the six store files through the store's seam: positioned reads and
// writes at 64-bit offsets, appends, length changes and the syncing that ends a
// completed operation, and what a write tells its caller.
#pragma once
#include "store/bigendian.h"
#include "store/store.h"

// What a store write did: done, or why not. Every operation that writes the store
// returns one, so that the page that asked can say what happened.
struct WriteResult {
  enum Outcome {
    kWritten,       // everything reached the files (and was synced)
    kNothing,       // nothing to write: the record was no live record, or the text was no field's
    kRefused,       // the counts or the slot are no sound store's: nothing was written (noted as corrupt)
    kStoreFull,     // the files could not grow or the store holds all it can: nothing was written
    kFailed,        // a write or a sync failed: `error` says why
    kIndexCorrupt,  // written, but a record's index entry was missing (noted as corrupt): a rebuild mends it
  };
  Outcome outcome = kWritten;
  int error = 0;  // errno of the first failure (kFailed, and kStoreFull when the disk refused)
  bool ok() const { return outcome == kWritten; }
};

// Reads n bytes at a 64-bit offset; returns the bytes read and zeroes the rest of the
// buffer (past the end of the file).
long storeRead(const Store& store, StoreFile f, void* buf, long n, long offset);
// Writes n bytes at a 64-bit offset, whole or failing: false on a failure, which the next
// flushStore of the file tells the listener.
bool storeWrite(Store& store, StoreFile f, const void* buf, long n, long offset);
// Moves n bytes of a file from one offset to another (the ranges may overlap), as the
// seam's move does; false on a failure, which the next flushStore of the file tells.
bool storeMove(Store& store, StoreFile f, long from, long to, long n);
// Writes v big-endian at a 64-bit offset through storeWrite; false on a failure.
bool writeIntAt(Store& store, StoreFile f, int v, long offset);
// n zero bytes at the end; a failure is told at once and cuts the file back to its length before.
bool appendZeros(Store& store, StoreFile f, long n);
bool resizeStore(Store& store, StoreFile f, long length);  // cuts or extends the file; false on a failure
long fileLength(const Store& store, StoreFile f);          // 0 when it cannot be told

// Ends an operation on a store file: tells the listener, naming the file, of a write
// that failed since the last flush.
void flushStore(Store& store, StoreFile f);

// Makes every store file written since its last sync durable (fdatasync): the record
// file, the keys file and the deleted list first, then the three indexes, so that
// after a power cut the indexes are never ahead of the records they index. Each
// completed operation ends with it. Returns false when a sync failed (told to the
// listener, naming the file).
bool syncStoreFiles(Store& store);
bool syncStoreFile(Store& store, StoreFile f);  // the same for one file, when it was written
// The same for the files no rebuild can make again: the record file, the keys file and
// the deleted list, leaving the indexes as they are.
bool syncRecordFiles(Store& store);

// Keeps errno as the first failure since the last result, for writeResult: for the writes
// made past storeWrite (the journal's).
void noteWriteError(Store& store);
// The result of an operation whose writes ended as `ok` says: the first failure's errno
// since the last call (then cleared) goes with a failure.
WriteResult writeResult(Store& store, bool ok);

// Transfers on a descriptor of the seam, whole or failing, also for the journal.
bool writeFully(StoreFs& fs, int fd, const void* buf, long n, long offset);
long readFully(StoreFs& fs, int fd, void* buf, long n, long offset);  // the bytes read, short at the end
bool syncFd(StoreFs& fs, int fd);  // a descriptor that cannot be synced (a device) counts as synced

// The big-endian count in a file's first four bytes; -1 when it is shorter.
int readHeaderCount(const Store& store, StoreFile f);
