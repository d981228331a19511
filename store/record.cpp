#include "store/record.h"

#include <algorithm>
#include <cstring>

#include "store/journal.h"

int readField(const Store& s, StoreFile f, long at, bool lengthByte, int n, int limit, char* out) {
  out[0] = 0;
  if (s.fd[static_cast<int>(f)] < 0 || at < 0) return 0;
  if (lengthByte) {
    unsigned char b[1 + 255];
    long got = storeRead(s, f, b, 1 + std::max(limit, 0), at);
    n = got > 0 ? std::min<int>(b[0], limit) : 0;
    n = std::max(0, std::min(n, static_cast<int>(got) - 1));  // a field cut off by the end of file reads short
    std::memcpy(out, b + 1, static_cast<size_t>(n));
  } else {
    n = std::clamp(n, 0, limit);
    n = static_cast<int>(storeRead(s, f, out, n, at));
  }
  out[n] = 0;
  return n;
}

WriteResult writeField(Store& s, StoreFile f, long at, bool lengthByte, const char* text, int n) {
  if (s.fd[static_cast<int>(f)] < 0 || n < 0) return {WriteResult::kNothing};
  unsigned char b[1 + 255];
  int len = 0;
  if (lengthByte) b[len++] = static_cast<unsigned char>(n);
  if (n > 255) n = 255;
  std::memcpy(b + len, text, static_cast<size_t>(n));
  len += n;
  if (f == StoreFile::kRecords) return writeRecordBytes(s, at, b, len);
  bool ok = storeWrite(s, f, b, len, at);
  flushStore(s, f);
  ok = finishStoreAction(s, ok) && ok;
  return writeResult(s, ok);
}

bool slotWritable(const Store& s, long at, long n) {
  long r = at / kSlot;
  return s.fd[0] >= 0 && at >= 0 && n >= 0 && r >= 1 && r <= s.recordCount &&
         at + n <= recordAt(static_cast<int>(r)) + kSlot &&
         recordAt(static_cast<int>(r)) + kSlot <= fileLength(s, StoreFile::kRecords);
}

WriteResult writeRecordBytes(Store& s, long at, const void* bytes, long n) {
  if (!slotWritable(s, at, n)) {
    s.tell(StoreNote::kIndexCorrupt);
    // An entry moved for this line is not matched by the line: the mark stays for a rebuild.
    if (indexUpdateUnderWay(s)) finishStoreAction(s, false);
    return {WriteResult::kRefused};
  }
  bool ok = storeWrite(s, StoreFile::kRecords, bytes, n, at);
  flushStore(s, StoreFile::kRecords);
  ok = finishStoreAction(s, ok) && ok;
  return writeResult(s, ok);
}

bool isRecord(const Store& s, int r) { return s.fd[0] >= 0 && r >= 1 && r <= s.recordCount; }

void readRecordCapacity(Store& s) {
  s.recordCapacity = static_cast<int>(fileLength(s, StoreFile::kRecords) / kSlot - 1);
}

// Growth appends at the end of the file: it ends exactly as if it had been reopened in
// append mode for each block.
void growRecordFile(Store& s) {
  while (s.recordCapacity <= s.recordCount) {
    int before = s.recordCapacity;
    if (!appendZeros(s, StoreFile::kRecords, kRecordGrowth)) return;
    readRecordCapacity(s);
    if (s.recordCapacity <= before) return;  // the file did not grow: give up rather than spin
  }
}

std::vector<unsigned char> readSlot(const Store& s, int r) {
  std::vector<unsigned char> slot(kSlot);
  storeRead(s, StoreFile::kRecords, slot.data(), kSlot, recordAt(r));
  return slot;
}
