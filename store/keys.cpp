#include "store/keys.h"

#include <cstring>

#include "store/record.h"

int readKeySlot(const Store& s, long offset, int limit, char* text) {
  unsigned char slot[kKeySlot];
  text[0] = 0;
  if (s.fd[static_cast<int>(StoreFile::kKeys)] < 0 || offset < 0) return -1;
  int got = static_cast<int>(storeRead(s, StoreFile::kKeys, slot, sizeof slot, offset));
  if (got < 1 || slot[0] > limit) return -1;
  int n = slot[0];
  if (n > got - 1) n = got - 1;  // a slot cut off by the end of the file keeps what is there
  std::memcpy(text, slot + 1, n);
  text[n] = 0;
  return n;
}

void readKeySlots(const Store& s, long offset, int limit, KeySlots& out) {
  unsigned char slots[16 * kKeySlot];
  long got = s.fd[static_cast<int>(StoreFile::kKeys)] >= 0 && offset >= 0
                 ? storeRead(s, StoreFile::kKeys, slots, sizeof slots, offset)
                 : 0;
  for (int i = 0; i < 16; ++i) {
    const unsigned char* slot = slots + kKeySlot * i;
    long here = got - kKeySlot * i;  // bytes of this slot inside the file
    char* text = out.text[i];
    text[0] = 0;
    out.length[i] = -1;
    if (here < 1 || slot[0] > limit) continue;
    int n = slot[0];
    if (n > here - 1) n = static_cast<int>(here - 1);
    std::memcpy(text, slot + 1, n);
    text[n] = 0;
    out.length[i] = n;
  }
}

bool readValueWords(const Store& s, int r, unsigned w[16]) {
  unsigned char b[2 * kKeyCount] = {};
  for (int k = 0; k < kKeyCount; ++k) w[k] = 0;
  if (!isRecord(s, r)) return false;
  storeRead(s, StoreFile::kRecords, b, sizeof b, recordAt(r) + kValueWords);  // what lies past the end reads 0
  for (int k = 0; k < kKeyCount; ++k) w[k] = static_cast<unsigned>(b[2 * k] << 8 | b[2 * k + 1]);
  return true;
}

WriteResult writeValueWord(Store& s, int r, int k, unsigned w) {
  if (!isRecord(s, r) || k < 0 || k >= kKeyCount) return {WriteResult::kNothing};
  unsigned char b[2] = {static_cast<unsigned char>(w >> 8), static_cast<unsigned char>(w)};
  return writeRecordBytes(s, recordAt(r) + kValueWords + 2L * k, b, 2);
}
