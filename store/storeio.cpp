#include "store/storeio.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {
unsigned bit(StoreFile f) { return 1u << static_cast<int>(f); }
int fdOf(const Store& s, StoreFile f) { return s.fd[static_cast<int>(f)]; }

void noteError(Store& s) {
  if (!s.firstError) s.firstError = errno ? errno : EIO;
}

// The six store files in the order they are made durable: records before indexes.
constexpr StoreFile kSyncOrder[kStoreFiles] = {StoreFile::kRecords,   StoreFile::kKeys,      StoreFile::kDeleted,
                                               StoreFile::kNameIndex, StoreFile::kPostIndex, StoreFile::kPhoneIndex};
}  // namespace

bool writeFully(StoreFs& fs, int fd, const void* buf, long n, long offset) {
  auto* p = static_cast<const unsigned char*>(buf);
  long put = 0;
  while (fd >= 0 && offset >= 0 && put < n) {
    ssize_t r = fs.pwrite(fd, p + put, static_cast<size_t>(n - put), offset + put);
    if (r < 0 && errno == EINTR) continue;
    if (r == 0) errno = ENOSPC;  // a write that takes nothing: the disk has no room
    if (r <= 0) break;
    put += r;
  }
  return put == n;
}

long readFully(StoreFs& fs, int fd, void* buf, long n, long offset) {
  auto* p = static_cast<unsigned char*>(buf);
  long got = 0;
  while (fd >= 0 && offset >= 0 && got < n) {
    ssize_t r = fs.pread(fd, p + got, static_cast<size_t>(n - got), offset + got);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += r;
  }
  return got;
}

// A file that cannot be synced (a device, as /dev/full) is as durable as it gets.
bool syncFd(StoreFs& fs, int fd) { return fd >= 0 && (fs.sync(fd) == 0 || errno == EINVAL); }

long storeRead(const Store& s, StoreFile f, void* buf, long n, long offset) {
  if (n <= 0) return 0;
  long got = readFully(s.fs, fdOf(s, f), buf, n, offset);
  if (got < n) std::memset(static_cast<unsigned char*>(buf) + got, 0, static_cast<size_t>(n - got));
  return got;
}

namespace {
// While a journal that could not be put back waits, nothing may be written on top of
// what it would put back: the store is read-only until then.
bool refused(Store& s) {
  if (!s.journal.stuck) return false;
  errno = EROFS;
  noteError(s);
  return true;
}
}  // namespace

bool storeWrite(Store& s, StoreFile f, const void* buf, long n, long offset) {
  int fd = fdOf(s, f);
  if (fd < 0) return false;
  s.written |= bit(f);
  if (!refused(s) && writeFully(s.fs, fd, buf, n, offset)) return true;
  noteError(s);
  s.failed |= bit(f);
  return false;
}

bool storeMove(Store& s, StoreFile f, long from, long to, long n) {
  int fd = fdOf(s, f);
  if (fd < 0 || from < 0 || to < 0 || n < 0) return false;
  if (n == 0 || from == to) return true;
  s.written |= bit(f);
  if (!refused(s) && s.fs.move(fd, from, to, static_cast<size_t>(n)) == 0) return true;
  noteError(s);
  s.failed |= bit(f);
  return false;
}

bool writeIntAt(Store& s, StoreFile f, int v, long offset) {
  unsigned char b[4];
  putBE32(b, static_cast<unsigned>(v));
  return storeWrite(s, f, b, 4, offset);
}

bool appendZeros(Store& s, StoreFile f, long n) {
  static const char kZeros[kRecordGrowth] = {};
  if (fdOf(s, f) < 0) return false;
  bool ok = true;
  const long start = fileLength(s, f);
  for (long at = start, left = n; ok && left > 0;) {
    long k = left < static_cast<long>(sizeof kZeros) ? left : static_cast<long>(sizeof kZeros);
    ok = storeWrite(s, f, kZeros, k, at);
    at += k;
    left -= k;
  }
  s.failed &= ~bit(f);  // told here, at once
  if (!ok) {
    // What a full disk took of the block is cut off again: the file keeps whole blocks.
    resizeStore(s, f, start);
    s.tell(StoreNote::kWriteFailed, storeName(f));
  }
  return ok;
}

bool resizeStore(Store& s, StoreFile f, long length) {
  int fd = fdOf(s, f);
  if (fd < 0) return false;
  s.written |= bit(f);
  if (!refused(s) && length >= 0 && s.fs.resize(fd, length) == 0) return true;
  noteError(s);
  return false;
}

long fileLength(const Store& s, StoreFile f) {
  struct stat st;
  int fd = fdOf(s, f);
  return fd >= 0 && s.fs.fstat(fd, &st) == 0 ? static_cast<long>(st.st_size) : 0;
}

void flushStore(Store& s, StoreFile f) {
  if (!(s.failed & bit(f))) return;
  s.failed &= ~bit(f);
  s.tell(StoreNote::kWriteFailed, storeName(f));
}

bool syncStoreFile(Store& s, StoreFile f) {
  if (!(s.written & bit(f))) return true;
  s.written &= ~bit(f);
  if (syncFd(s.fs, fdOf(s, f))) return true;
  noteError(s);
  s.tell(StoreNote::kWriteFailed, storeName(f));
  return false;
}

bool syncRecordFiles(Store& s) {
  bool ok = true;
  for (StoreFile f : {StoreFile::kRecords, StoreFile::kKeys, StoreFile::kDeleted}) ok = syncStoreFile(s, f) && ok;
  return ok;
}

bool syncStoreFiles(Store& s) {
  bool ok = true;
  for (StoreFile f : kSyncOrder) ok = syncStoreFile(s, f) && ok;
  s.written = 0;
  return ok;
}

void noteWriteError(Store& s) { noteError(s); }

WriteResult writeResult(Store& s, bool ok) {
  int error = s.firstError;
  s.firstError = 0;
  if (ok) return {};
  return {WriteResult::kFailed, error ? error : EIO};
}

int getInt(FILE* f) {
  unsigned char b[4];
  if (!f || std::fread(b, 1, 4, f) != 4) return -1;
  return static_cast<int>(getBE32(b));
}

void putInt(int v, FILE* f) {
  unsigned char b[4];
  putBE32(b, static_cast<unsigned>(v));
  if (f) std::fwrite(b, 1, 4, f);
}

int getShort(FILE* f) {
  unsigned char b[2];
  if (!f || std::fread(b, 1, 2, f) != 2) return -1;
  return b[0] << 8 | b[1];
}

void putShort(int v, FILE* f) {
  unsigned char b[2] = {static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
  if (!f) return;
  std::fwrite(b, 1, 2, f);
  std::fflush(f);
}

unsigned getBE32(const unsigned char* p) {
  return static_cast<unsigned>(p[0]) << 24 | static_cast<unsigned>(p[1]) << 16 | static_cast<unsigned>(p[2]) << 8 |
         p[3];
}

void putBE32(unsigned char* p, unsigned v) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}

int readHeaderCount(const Store& s, StoreFile f) {
  unsigned char b[4];
  return storeRead(s, f, b, 4, 0) == 4 ? static_cast<int>(getBE32(b)) : -1;
}
