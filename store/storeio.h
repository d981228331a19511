// The one seam every byte written to a store file passes through: positioned writes,
// appends, length changes, syncs and the making of a file, on the six store files and
// the journal. The reads beside them, and the syncing that ends a completed operation.
#pragma once
#include <sys/types.h>

#include <cstdio>

// The calls behind the seam. The program uses the system's own; a test puts recording
// ones in their place to see every write and sync and to cut the power at one of them.
struct StoreIo {
  ssize_t (*write)(int fd, const void* buf, size_t n, off_t offset);  // as pwrite
  int (*resize)(int fd, off_t length);                                // as ftruncate
  int (*sync)(int fd);                                                // as fdatasync
  int (*create)(const char* path);   // opens a file for update, making it when missing; -1 on failure
  int (*syncDir)(const char* path);  // makes the entries of a directory durable
  // Renames `from` to `to`, replacing a file there; with `exchange` the two names, both
  // there, swap in one step (as renameat2 with RENAME_EXCHANGE).
  int (*rename)(const char* from, const char* to, bool exchange);
};
void setStoreIo(const StoreIo* io);  // null: the system's calls
extern const StoreIo kSystemIo;

// Transfers on a descriptor through the seam, whole or failing: false on a failure.
bool storeWrite(int fd, const void* buf, long n, long offset);
bool storeResize(int fd, long length);
bool storeSync(int fd);
int storeCreate(const char* path);
bool storeSyncDir(const char* path);
// The rename of the seam; false on a failure (errno says why: EINVAL where the file
// system cannot exchange two names).
bool storeRename(const char* from, const char* to, bool exchange = false);

// Block transfers on a store file's descriptor at a 64-bit offset, leaving the stream
// position alone; both first flush what the stream holds, so that reads through it
// see what was written here. preadStore returns the bytes read and zeroes the rest of
// the buffer (past the end of the file); pwriteStore returns false on a failure, which
// the next flushStore of the file reports.
long preadStore(FILE* f, void* buf, long n, long offset);
bool pwriteStore(FILE* f, const void* buf, long n, long offset);

// Writes v big-endian at a 64-bit offset through pwriteStore; false on a failure.
bool writeIntAt(FILE* f, int v, long offset);
bool appendZeros(FILE* f, long n);       // n zero bytes at the end; a failure prints a line naming the file
bool resizeStore(FILE* f, long length);  // cuts or extends the file; false on a failure

long fileLength(FILE* f);  // moves the position to the end

// Ends an operation on a store file: reports on standard error, naming the file, a
// block write that failed since the last flush, and makes the stream forget what it had
// buffered.
void flushStore(FILE* f);
const char* storeName(FILE* f);  // the path of an open store file, for messages

// Makes every store file written since its last sync durable (fdatasync): the record
// file, the keys file and the deleted list first, then the three indexes, so that
// after a power cut the indexes are never ahead of the records they index. Each
// completed operation ends with it. Returns false when a sync failed (named on
// standard error).
bool syncStoreFiles();
bool syncStoreFile(FILE* f);  // the same for one file, when it was written
