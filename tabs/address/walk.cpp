#include "tabs/address/walk.h"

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
    long at = static_cast<long>(low) * kSlot;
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
