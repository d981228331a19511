#include "store/record.h"

#include <unistd.h>

#include <cstring>

#include "store/deleted.h"
#include "store/index.h"
#include "store/keys.h"

FILE* recordFile = nullptr;
int recordCount = 0;
int recordCapacity = 0;
int currentRecord = 1;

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
  flushStore(f);
}

int readField(FILE* f, long at, bool lengthByte, int n, int limit, char* out) {
  out[0] = 0;
  if (!f || std::fseek(f, at, SEEK_SET) != 0) return 0;
  if (lengthByte) n = std::fgetc(f);
  if (n > limit) n = limit;
  else if (n < 0) n = 0;
  n = static_cast<int>(std::fread(out, 1, n, f));  // a field cut off by the end of file reads short
  out[n] = 0;
  return n;
}

void writeField(FILE* f, long at, bool lengthByte, const char* text, int n) {
  if (!f) return;
  if (std::fseek(f, at, SEEK_SET) == 0) {
    if (lengthByte) std::fputc(n, f);
    std::fwrite(text, 1, n, f);
  }
  flushStore(f);
}

long fileLength(FILE* f) {
  if (!f || std::fseek(f, 0, SEEK_END) != 0) return 0;
  return std::ftell(f);
}

bool appendZeros(FILE* f, long n) {
  static const char zeros[kRecordGrowth] = {};
  if (!f) return false;
  bool ok = n <= static_cast<long>(sizeof zeros) && std::fseek(f, 0, SEEK_END) == 0 &&
            std::fwrite(zeros, 1, n, f) == static_cast<size_t>(n);
  // A buffered write can take the bytes and fail only when they are flushed: that is
  // a failed growth too.
  ok = std::fflush(f) == 0 && !std::ferror(f) && ok;
  if (!ok) std::fprintf(stderr, "Cannot write %s\n", storeName(f));
  std::clearerr(f);
  return ok;
}

bool haveRecord() { return recordFile && currentRecord >= 1 && currentRecord <= recordCount; }

void readRecordCapacity() { recordCapacity = static_cast<int>(fileLength(recordFile) / kSlot - 1); }

// Growth appends through the open handle: the file ends exactly as if it had been
// reopened in append mode for each block, and no name for it can go stale.
void growRecordFile() {
  while (recordCapacity <= recordCount) {
    int before = recordCapacity;
    if (!appendZeros(recordFile, kRecordGrowth)) return;
    readRecordCapacity();
    if (recordCapacity <= before) return;  // the file did not grow: give up rather than spin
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

namespace {
FILE* failed[8];  // files with a block write that failed since their last flush

bool takeFailure(FILE* f) {
  bool was = false;
  for (FILE*& g : failed)
    if (g == f) {
      g = nullptr;
      was = true;
    }
  return was;
}

void noteFailure(FILE* f) {
  for (FILE*& g : failed)
    if (g == f) return;
  for (FILE*& g : failed)
    if (!g) {
      g = f;
      return;
    }
  std::fprintf(stderr, "Cannot write %s\n", storeName(f));  // no room to wait for the flush
}
}  // namespace

void flushStore(FILE* f) {
  if (!f) return;
  bool bad = takeFailure(f);
  if (std::fflush(f) != 0 || std::ferror(f)) bad = true;
  if (bad) {
    std::fprintf(stderr, "Cannot write %s\n", storeName(f));
    std::clearerr(f);
  }
}

long preadStore(FILE* f, void* buf, long n, long offset) {
  auto* p = static_cast<unsigned char*>(buf);
  long got = 0;
  if (f && offset >= 0) {
    std::fflush(f);  // whatever was written through the stream reaches the descriptor first
    int fd = fileno(f);
    while (got < n) {
      ssize_t r = pread(fd, p + got, n - got, offset + got);
      if (r <= 0) break;
      got += r;
    }
  }
  if (got < n) std::memset(p + got, 0, n - got);
  return got;
}

bool pwriteStore(FILE* f, const void* buf, long n, long offset) {
  if (!f) return false;
  auto* p = static_cast<const unsigned char*>(buf);
  long put = 0;
  int fd = fileno(f);
  while (offset >= 0 && put < n) {
    ssize_t r = pwrite(fd, p + put, n - put, offset + put);
    if (r <= 0) break;
    put += r;
  }
  if (put == n) return true;
  noteFailure(f);
  return false;
}

bool writeIntAt(FILE* f, int v, long offset) {
  unsigned char b[4];
  putBE32(b, static_cast<unsigned>(v));
  return pwriteStore(f, b, 4, offset);
}

unsigned getBE32(const unsigned char* p) {
  return static_cast<unsigned>(p[0]) << 24 | static_cast<unsigned>(p[1]) << 16 | static_cast<unsigned>(p[2]) << 8 | p[3];
}

void putBE32(unsigned char* p, unsigned v) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}

int readHeaderCount(FILE* f) {
  unsigned char b[4];
  return preadStore(f, b, 4, 0) == 4 ? static_cast<int>(getBE32(b)) : -1;
}
