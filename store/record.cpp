#include "store/record.h"

#include <algorithm>
#include <cstring>

#include "store/deleted.h"
#include "store/index.h"
#include "store/journal.h"
#include "store/keys.h"
#include "store/notify.h"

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
  if (!f || at < 0) return 0;
  if (lengthByte) {
    unsigned char b[1 + 255];
    long got = preadStore(f, b, 1 + std::max(limit, 0), at);
    n = got > 0 ? std::min<int>(b[0], limit) : 0;
    n = std::max(0, std::min(n, static_cast<int>(got) - 1));  // a field cut off by the end of file reads short
    std::memcpy(out, b + 1, static_cast<size_t>(n));
  } else {
    n = std::clamp(n, 0, limit);
    n = static_cast<int>(preadStore(f, out, n, at));
  }
  out[n] = 0;
  return n;
}

void writeField(FILE* f, long at, bool lengthByte, const char* text, int n) {
  if (!f || n < 0) return;
  unsigned char b[1 + 255];
  int len = 0;
  if (lengthByte) b[len++] = static_cast<unsigned char>(n);
  if (n > 255) n = 255;
  std::memcpy(b + len, text, static_cast<size_t>(n));
  len += n;
  if (f == recordFile) {
    writeRecordBytes(at, b, len);
    return;
  }
  pwriteStore(f, b, len, at);
  flushStore(f);
  finishStoreAction();
}

bool slotWritable(long at, long n) {
  long r = at / kSlot;
  return recordFile && at >= 0 && n >= 0 && r >= 1 && r <= recordCount &&
         at + n <= recordAt(static_cast<int>(r)) + kSlot &&
         recordAt(static_cast<int>(r)) + kSlot <= fileLength(recordFile);
}

bool writeRecordBytes(long at, const void* bytes, long n) {
  if (!slotWritable(at, n)) {
    notifyStore(StoreNote::kIndexCorrupt);
    return false;
  }
  bool ok = pwriteStore(recordFile, bytes, n, at);
  flushStore(recordFile);
  return finishStoreAction() && ok;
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

int readHeaderCount(FILE* f) {
  unsigned char b[4];
  return preadStore(f, b, 4, 0) == 4 ? static_cast<int>(getBE32(b)) : -1;
}
