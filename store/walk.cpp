#include "store/walk.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "store/storeio.h"

namespace {
constexpr int kFirstBlock = 4;  // slots read for the first block of a walk
// 64 KiB: the block size at which reading a file from the page cache was fastest here;
// larger blocks no longer fit the processor cache the data is copied through.
constexpr int kLargestBlock = 32;
constexpr long kWindow = 4096;         // slots mapped at a time: 8 MiB, on page boundaries
constexpr long kFetchAhead = 4;        // slots between the one a mapped walk visits and the one it asks for
const unsigned char kNoBytes[1] = {};  // what a visit is shown of a slot beyond the file

// Reads slots first..last in blocks that grow as the walk goes on, in either direction.
int readWalk(const Store& s, int first, int last, const SlotVisit& visit) {
  int step = first <= last ? 1 : -1;
  long left = static_cast<long>(last - first) * step + 1;  // slots still to visit
  std::vector<unsigned char> buf;
  int block = kFirstBlock;
  int r = first;
  while (left > 0) {
    int n = static_cast<int>(left < block ? left : block);
    int low = step > 0 ? r : r - n + 1;  // lowest slot of this block
    buf.resize(static_cast<size_t>(n) * kSlot);
    long have = storeRead(s, StoreFile::kRecords, buf.data(), static_cast<long>(buf.size()), recordAt(low));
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

// Visits slots first..last (first <= last) through read-only mappings of the record
// file, a window at a time, so that nothing is copied and only the pages a visit looks
// at are read; a window that cannot be mapped is read in blocks from there on.
int mappedWalk(const Store& s, int first, int last, const SlotVisit& visit, SlotParts looked) {
  const long fileEnd = fileLength(s, StoreFile::kRecords);
  long r = first;
  while (r <= last) {
    long w = r / kWindow * kWindow;  // the window's first slot
    long hi = std::min<long>(last, w + kWindow - 1);
    long from = w * kSlot, to = std::min(fileEnd, (hi + 1) * kSlot);
    if (to <= recordAt(static_cast<int>(r))) {  // the rest lies beyond the end of the file
      for (; r <= last; ++r)
        if (visit(static_cast<int>(r), kNoBytes, 0)) return static_cast<int>(r);
      return 0;
    }
    void* map = s.fs.map(s.fd[0], from, static_cast<size_t>(to - from));
    if (map == MAP_FAILED) return readWalk(s, static_cast<int>(r), last, visit);
    const unsigned char* window = static_cast<const unsigned char*>(map);
    int found = 0;
    for (; !found && r <= hi; ++r) {
      long at = r * kSlot - from;
      if (long ahead = at + kFetchAhead * kSlot; ahead + kSlot <= to - from)
        for (SlotParts p = looked; p; p &= p - 1) __builtin_prefetch(window + ahead + 64 * __builtin_ctz(p));
      long n = std::clamp<long>(to - from - at, 0, kSlot);
      if (visit(static_cast<int>(r), n > 0 ? window + at : kNoBytes, n)) found = static_cast<int>(r);
    }
    s.fs.unmap(map, static_cast<size_t>(to - from));
    if (found) return found;
  }
  return 0;
}
}  // namespace

int visitSlots(const Store& s, int first, int last, const SlotVisit& visit, SlotReading how, SlotParts looked) {
  if (s.fd[0] < 0 || first < 1 || last < 1) return 0;
  if (first <= last && how == SlotReading::kInPlace) return mappedWalk(s, first, last, visit, looked);
  return readWalk(s, first, last, visit);
}

int walkEnd(const Store& s, int n) {
  int last = lastRecord(s);  // recordCount itself when the file holds every slot, negative as it may be
  int end = n < last ? n : last;
  return end < 0 ? 0 : end;
}

const unsigned char* wholeSlot(const unsigned char* slot, long n, unsigned char* pad) {
  if (n >= kSlot) return slot;
  if (n > 0) std::memcpy(pad, slot, static_cast<size_t>(n));
  std::memset(pad + (n > 0 ? n : 0), 0, static_cast<size_t>(kSlot - (n > 0 ? n : 0)));
  return pad;
}

int lastRecord(const Store& s) {
  long bytes = fileLength(s, StoreFile::kRecords);
  long slots = bytes / kSlot + (bytes % kSlot ? 1 : 0) - 1;
  return slots < s.recordCount ? static_cast<int>(slots < 0 ? 0 : slots) : s.recordCount;
}

namespace {
bool allZero(const unsigned char* p, long n) {
  static const unsigned char kZeros[kSlot] = {};
  return n <= 0 || std::memcmp(p, kZeros, static_cast<size_t>(std::min<long>(n, kSlot))) == 0;
}

// Slots that begin inside the record file, at most kMaxRecords.
int slotsBegun(const Store& s) {
  long bytes = fileLength(s, StoreFile::kRecords);
  long slots = bytes / kSlot + (bytes % kSlot ? 1 : 0) - 1;
  return static_cast<int>(std::clamp<long>(slots, 0, kMaxRecords));
}
}  // namespace

int lastSlotWithRecord(const Store& s, int above) {
  if (above < 0) above = 0;
  constexpr int kBlock = 32;  // slots per read, from the top down
  const int first = slotsBegun(s);
  // The store's scratch: the read fills it, with zeros past the end of the file.
  std::unique_ptr<unsigned char[]>& scratch = s.scratch.slots;
  if (first > above && !scratch) scratch.reset(new unsigned char[kBlock * kSlot]);
  unsigned char* buf = scratch.get();
  for (int top = first; top > above;) {
    int low = std::max(above + 1, top - kBlock + 1);
    long have = storeRead(s, StoreFile::kRecords, buf, static_cast<long>(top - low + 1) * kSlot, recordAt(low));
    for (int r = top; r >= low; --r) {
      long off = static_cast<long>(r - low) * kSlot;
      if (off < have && !allZero(buf + off, std::min<long>(kSlot, have - off))) return r;
    }
    top = low - 1;
  }
  return 0;
}

bool slotAllZeros(const Store& s, int r) {
  unsigned char slot[kSlot];
  long got = r >= 1 ? storeRead(s, StoreFile::kRecords, slot, kSlot, recordAt(r)) : 0;
  return r >= 1 && allZero(slot, got);
}

int repairedRecordCount(const Store& s, int count) {
  bool possible = count >= 0 && count <= slotsBegun(s);
  int last = lastSlotWithRecord(s, possible ? count : 0);
  return possible && last == 0 ? count : last;
}
