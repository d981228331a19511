#include "store/keys.h"

#include <cstring>

#include "store/record.h"

FILE* keysFile = nullptr;

int readKeySlot(long offset, int limit, char* text) {
  unsigned char slot[kKeySlot];
  text[0] = 0;
  if (!keysFile || offset < 0) return -1;
  int got = static_cast<int>(preadStore(keysFile, slot, sizeof slot, offset));
  if (got < 1 || slot[0] > limit) return -1;
  int n = slot[0];
  if (n > got - 1) n = got - 1;  // a slot cut off by the end of the file keeps what is there
  std::memcpy(text, slot + 1, n);
  text[n] = 0;
  return n;
}

void readKeySlots(long offset, int limit, KeySlots& out) {
  unsigned char slots[16 * kKeySlot];
  long got = keysFile && offset >= 0 ? preadStore(keysFile, slots, sizeof slots, offset) : 0;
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

bool readValueWords(int r, unsigned w[16]) {
  unsigned char b[2 * kKeys] = {};
  for (int k = 0; k < kKeys; ++k) w[k] = 0;
  if (r < 1 || r > recordCount || !recordFile) return false;
  preadStore(recordFile, b, sizeof b, recordAt(r) + kValueWords);  // what lies past the end of the file reads 0
  for (int k = 0; k < kKeys; ++k) w[k] = static_cast<unsigned>(b[2 * k] << 8 | b[2 * k + 1]);
  return true;
}

void writeValueWord(int r, int k, unsigned w) {
  if (r < 1 || r > recordCount || k < 0 || k >= kKeys || !recordFile) return;
  unsigned char b[2] = {static_cast<unsigned char>(w >> 8), static_cast<unsigned char>(w)};
  writeRecordBytes(recordAt(r) + kValueWords + 2L * k, b, 2);
}
