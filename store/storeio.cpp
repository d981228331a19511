#include "store/storeio.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "store/deleted.h"
#include "store/index.h"
#include "store/keys.h"
#include "store/layout.h"
#include "store/record.h"

namespace {
ssize_t systemWrite(int fd, const void* buf, size_t n, off_t offset) { return pwrite(fd, buf, n, offset); }
int systemResize(int fd, off_t length) { return ftruncate(fd, length); }
int systemSync(int fd) { return fdatasync(fd); }
int systemCreate(const char* path) { return open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0666); }
int systemSyncDir(const char* path) {
  int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  int r = fsync(fd);
  close(fd);
  return r;
}

int systemRename(const char* from, const char* to, bool exchange) {
  if (!exchange) return ::rename(from, to);
  return renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_EXCHANGE);
}

const StoreIo* io = &kSystemIo;

// The six store files in the order they are made durable: records before indexes.
FILE** const kSyncOrder[6] = {&recordFile, &keysFile, &deletedFile, &nameIndexFile, &postIndexFile, &phoneIndexFile};
FILE* written[6];  // store files written since their last sync, at most one each
FILE* failed[8];   // files with a block write that failed since their last flush

// Puts f in a small set of files once; false when there is no room left.
template <size_t N> bool addTo(FILE* (&set)[N], FILE* f) {
  for (FILE* g : set)
    if (g == f) return true;
  for (FILE*& g : set)
    if (!g) {
      g = f;
      return true;
    }
  return false;
}

// Takes f out of the set; whether it was there.
template <size_t N> bool takeFrom(FILE* (&set)[N], FILE* f) {
  bool was = false;
  for (FILE*& g : set)
    if (f && g == f) {
      g = nullptr;
      was = true;
    }
  return was;
}

void noteWritten(FILE* f) { addTo(written, f); }
bool takeFailure(FILE* f) { return takeFrom(failed, f); }
void noteFailure(FILE* f) {
  if (!addTo(failed, f)) std::fprintf(stderr, "Cannot write %s\n", storeName(f));  // no room to wait for the flush
}
}  // namespace

const StoreIo kSystemIo = {systemWrite, systemResize, systemSync, systemCreate, systemSyncDir, systemRename};

void setStoreIo(const StoreIo* replacement) { io = replacement ? replacement : &kSystemIo; }

bool storeWrite(int fd, const void* buf, long n, long offset) {
  auto* p = static_cast<const unsigned char*>(buf);
  long put = 0;
  while (fd >= 0 && offset >= 0 && put < n) {
    ssize_t r = io->write(fd, p + put, static_cast<size_t>(n - put), offset + put);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    put += r;
  }
  return put == n;
}

bool storeResize(int fd, long length) { return fd >= 0 && length >= 0 && io->resize(fd, length) == 0; }
// A file that cannot be synced (a device, as /dev/full) is as durable as it gets.
bool storeSync(int fd) { return fd >= 0 && (io->sync(fd) == 0 || errno == EINVAL); }
int storeCreate(const char* path) { return io->create(path); }
bool storeSyncDir(const char* path) { return io->syncDir(path) == 0; }
bool storeRename(const char* from, const char* to, bool exchange) { return io->rename(from, to, exchange) == 0; }

long preadStore(FILE* f, void* buf, long n, long offset) {
  auto* p = static_cast<unsigned char*>(buf);
  long got = 0;
  if (f && offset >= 0) {
    std::fflush(f);  // whatever was written through the stream reaches the descriptor first
    int fd = fileno(f);
    while (got < n) {
      ssize_t r = pread(fd, p + got, n - got, offset + got);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
      got += r;
    }
  }
  if (got < n) std::memset(p + got, 0, n - got);
  return got;
}

bool pwriteStore(FILE* f, const void* buf, long n, long offset) {
  if (!f) return false;
  std::fflush(f);  // the stream forgets what it read, so later reads through it see these bytes
  noteWritten(f);
  if (storeWrite(fileno(f), buf, n, offset)) return true;
  noteFailure(f);
  return false;
}

bool writeIntAt(FILE* f, int v, long offset) {
  unsigned char b[4];
  putBE32(b, static_cast<unsigned>(v));
  return pwriteStore(f, b, 4, offset);
}

bool appendZeros(FILE* f, long n) {
  static const char zeros[kRecordGrowth] = {};
  if (!f) return false;
  bool ok = true;
  for (long at = fileLength(f), left = n; ok && left > 0;) {
    long k = left < static_cast<long>(sizeof zeros) ? left : static_cast<long>(sizeof zeros);
    ok = pwriteStore(f, zeros, k, at);
    at += k;
    left -= k;
  }
  takeFailure(f);  // named here, at once
  if (!ok) std::fprintf(stderr, "Cannot write %s\n", storeName(f));
  return ok;
}

bool resizeStore(FILE* f, long length) {
  if (!f) return false;
  std::fflush(f);
  noteWritten(f);
  return storeResize(fileno(f), length);
}

long fileLength(FILE* f) {
  if (!f || std::fseek(f, 0, SEEK_END) != 0) return 0;
  return std::ftell(f);
}

void flushStore(FILE* f) {
  if (!f) return;
  bool bad = takeFailure(f);
  if (std::fflush(f) != 0 || std::ferror(f)) bad = true;
  if (bad) {
    std::fprintf(stderr, "Cannot write %s\n", storeName(f));
    std::clearerr(f);
  }
}

const char* storeName(FILE* f) {
  if (f && f == recordFile) return kRecordFile;
  if (f && f == nameIndexFile) return kNameIndexFile;
  if (f && f == postIndexFile) return kPostIndexFile;
  if (f && f == phoneIndexFile) return kPhoneIndexFile;
  if (f && f == deletedFile) return kDeletedFile;
  if (f && f == keysFile) return kKeysFile;
  return "a store file";
}

bool syncStoreFile(FILE* f) {
  if (!takeFrom(written, f)) return true;
  std::fflush(f);
  if (storeSync(fileno(f))) return true;
  std::fprintf(stderr, "Cannot write %s\n", storeName(f));
  return false;
}

bool syncStoreFiles() {
  bool ok = true;
  for (FILE** file : kSyncOrder) ok = syncStoreFile(*file) && ok;
  for (FILE*& g : written) g = nullptr;  // files closed since they were written
  return ok;
}
