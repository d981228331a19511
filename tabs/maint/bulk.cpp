#include "tabs/maint/bulk.h"

#include <unistd.h>

#include <cstring>
#include <vector>

#include "store/record.h"

long readAt(FILE* f, long off, void* buf, long n) {
  if (!f || off < 0 || n <= 0) return 0;
  std::fflush(f);
  long got = 0;
  while (got < n) {
    ssize_t r = pread(fileno(f), static_cast<char*>(buf) + got, static_cast<size_t>(n - got), off + got);
    if (r <= 0) break;
    got += r;
  }
  return got;
}

int slotsHeld(int n) {
  long len = fileLength(FR);
  long held = len > kSlot ? (len - kSlot + kSlot - 1) / kSlot : 0;
  if (n > held) n = static_cast<int>(held);
  if (n > kMaxRecords) n = kMaxRecords;
  return n < 0 ? 0 : n;
}

void eachSlot(int n, void (*use)(int r, const unsigned char* slot, void* ctx), void* ctx) {
  constexpr int kChunk = 256;  // slots per read: 512 KiB
  std::vector<unsigned char> buf(static_cast<size_t>(kChunk) * kSlot);
  for (int first = 1; first <= n; first += kChunk) {
    int count = n - first + 1 < kChunk ? n - first + 1 : kChunk;
    long want = static_cast<long>(count) * kSlot;
    long got = readAt(FR, static_cast<long>(first) * kSlot, buf.data(), want);
    if (got < want) std::memset(buf.data() + got, 0, static_cast<size_t>(want - got));
    for (int k = 0; k < count; ++k) use(first + k, buf.data() + static_cast<long>(k) * kSlot, ctx);
  }
}

TextOut::TextOut(const char* p) : f(std::fopen(p, "w")), path(p) {
  if (!f) {
    std::fprintf(stderr, "Cannot write %s\n", p);
    failed = true;
  }
}

void TextOut::put(const char* s) { put(s, std::strlen(s)); }

void TextOut::num(long v, int width) {
  char d[24];
  int n = 0;
  bool neg = v < 0;
  unsigned long u = neg ? 0UL - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
  do {
    d[n++] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u);
  if (neg) put('-');
  for (int i = n; i < width; ++i) put('0');
  while (n) put(d[--n]);
}

void TextOut::drain() {
  if (f && !buf.empty() && std::fwrite(buf.data(), 1, buf.size(), f) != buf.size()) failed = true;
  buf.clear();
}

void TextOut::close() {
  if (!f) return;
  drain();
  if (std::fclose(f) != 0) failed = true;
  f = nullptr;
  if (failed) std::fprintf(stderr, "Cannot write %s\n", path.c_str());
}
