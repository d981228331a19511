#include "tabs/maint/bulk.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>

#include "store/record.h"
#include "tabs/regions/lists.h"

int headCount(FILE* f) {
  unsigned char b[4];
  return preadStore(f, b, 4, 0) == 4 ? static_cast<int>(getBE32(b)) : -1;
}

int passEnd(int n) {
  int last = lastRecord();  // RD itself when the file holds every slot, negative as it may be
  int end = n < last ? n : last;
  return end < 0 ? 0 : end;
}

void eachSlot(int n, const SlotVisit& visit) {
  if (n <= 0 || !FR) return;
  constexpr long kWindow = 4096;  // slots mapped at a time: 8 MiB, on page boundaries
  std::fflush(FR);
  long end = std::min(fileLength(FR), (n + 1L) * kSlot);
  for (long first = 0; first <= n; first += kWindow) {
    long from = first * kSlot, to = std::min(end, (first + kWindow) * kSlot);
    if (to <= from) return;  // the rest of the slots lie beyond the file
    void* map = mmap(nullptr, static_cast<size_t>(to - from), PROT_READ, MAP_SHARED, fileno(FR), from);
    if (map == MAP_FAILED) {
      walkSlots(static_cast<int>(std::max(1L, first)), n, visit);
      return;
    }
    madvise(map, static_cast<size_t>(to - from), MADV_SEQUENTIAL);
    const unsigned char* window = static_cast<const unsigned char*>(map);
    bool stop = false;
    for (long r = std::max(1L, first); !stop && r < first + kWindow && r <= n; ++r) {
      long at = r * kSlot - from;
      stop = visit(static_cast<int>(r), window + at, std::clamp<long>(to - from - at, 0, kSlot));
    }
    munmap(map, static_cast<size_t>(to - from));
    if (stop) return;
  }
}

const unsigned char* wholeSlot(const unsigned char* slot, long n, unsigned char* pad) {
  if (n >= kSlot) return slot;
  if (n > 0) std::memcpy(pad, slot, static_cast<size_t>(n));
  std::memset(pad + (n > 0 ? n : 0), 0, static_cast<size_t>(kSlot - (n > 0 ? n : 0)));
  return pad;
}

TextOut::TextOut(const char* p) : f(createFile(p)), path(p) {}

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
  if (f && !buf.empty()) std::fwrite(buf.data(), 1, buf.size(), f);  // a short write sets the error flag
  buf.clear();
}

void TextOut::close() {
  drain();
  closeFile(f, path.c_str());
  f = nullptr;
}
