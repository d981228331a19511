#include "store/walk.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "store/record.h"

namespace {
constexpr int kFirstBlock = 4;    // slots read for the first block of a walk
// 64 KiB: the block size at which reading a file from the page cache was fastest here;
// larger blocks no longer fit the processor cache the data is copied through.
constexpr int kLargestBlock = 32;
}  // namespace

int walkSlots(int first, int last, const SlotVisit& visit) {
  if (!FR || first < 1 || last < 1) return 0;
  int step = first <= last ? 1 : -1;
  long left = static_cast<long>(last - first) * step + 1;  // slots still to visit
  std::vector<unsigned char> buf;
  int block = kFirstBlock;
  int r = first;
  while (left > 0) {
    int n = static_cast<int>(left < block ? left : block);
    int low = step > 0 ? r : r - n + 1;  // lowest slot of this block
    buf.resize(static_cast<size_t>(n) * kSlot);
    long at = recordAt(low);
    long have = preadStore(FR, buf.data(), static_cast<long>(buf.size()), at);
    for (int k = 0; k < n; ++k, r += step) {
      long off = static_cast<long>(r - low) * kSlot;
      long avail = have - off;
      avail = avail < 0 ? 0 : avail > kSlot ? kSlot : avail;
      if (visit(r, buf.data() + off, avail)) return r;
    }
    left -= n;
    if (block < kLargestBlock) block *= 2;
  }
  return 0;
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

int lastRecord() {
  long bytes = fileLength(FR);
  long slots = bytes / kSlot + (bytes % kSlot ? 1 : 0) - 1;
  return slots < RD ? static_cast<int>(slots < 0 ? 0 : slots) : RD;
}
