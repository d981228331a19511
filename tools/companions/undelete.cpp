// quorbanel-undelete: brings back a deleted record while its slot has not been reused.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "store/deleted.h"
#include "store/index.h"
#include "store/record.h"
#include "tools/companions/toolstore.h"
#include "tools/companions/tools.h"

namespace {
constexpr const char* kUsage = "usage: quorbanel-undelete DIR N\n";
constexpr const char* kHelp =
    "Brings back deleted record N of the store in the working directory DIR while its slot has\n"
    "not been reused: clears its deleted flag, takes it off the deleted list and gives it its\n"
    "three index entries. The program must not be running on DIR.\n"
    "Exit status: 0 brought back, 1 refused (the record is not deleted or its slot was\n"
    "reused), 2 the store could not be read or written.\n";

bool putCount(FILE* f, int v, long at) {
  unsigned char b[4];
  putBE32(b, static_cast<unsigned>(v));
  return pwriteStore(f, b, 4, at);
}

// The first entry of FX whose whole key is greater than SF (IX + 1 when none). The
// prefix search would place an empty key, or one that begins another, after the longer
// keys; comparing whole keys keeps the index in order.
int insertionPoint() {
  int lo = 1, hi = IX + 1;
  unsigned char e[kKey + 1] = {};
  while (lo < hi) {
    int mid = lo + (hi - lo) / 2;
    preadStore(FX, e, kKey, static_cast<long>(mid) * kEntry);
    lS = kKey;
    if (StrCmp(reinterpret_cast<const char*>(e), SF) <= 0) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

// Inserts record rd's entry into each index after the entries with an equal key, as
// record creation inserts.
bool insertEntries() {
  if (NI <= IX) extendNI();
  if (NI <= IX) return false;
  bool ok = true;
  for (int i = 0; i < 3; ++i) {
    readKey(i);
    FX = FI[i];
    ix = insertionPoint();
    shiftUp(IX + 1, ix);
    unsigned char r[4];
    putBE32(r, static_cast<unsigned>(rd));
    ok = pwriteStore(FX, SF, kKey, static_cast<long>(ix) * kEntry) && ok;
    ok = pwriteStore(FX, r, 4, static_cast<long>(ix) * kEntry + kEntryRec) && ok;
    ok = putCount(FX, IX + 1, 0) && ok;
    flushStore(FX);
  }
  ++IX;
  return ok;
}

// Takes every mention of record n off the deleted list, keeping the order of the rest.
bool unlist(int n) {
  long count = std::max(0, std::min(DL, ND));
  std::vector<unsigned char> list(4 * count);
  preadStore(FD, list.data(), 4 * count, 4);
  long kept = 0;
  for (long i = 0; i < count; ++i) {
    if (static_cast<int>(getBE32(list.data() + 4 * i)) == n) continue;
    std::memmove(list.data() + 4 * kept++, list.data() + 4 * i, 4);
  }
  if (kept == count) return true;
  bool ok = pwriteStore(FD, list.data(), 4 * kept, 4) && putCount(FD, static_cast<int>(kept), 0);
  flushStore(FD);
  if (ok) DL = static_cast<int>(kept);
  return ok;
}

// Lists slot r as a deleted record, marking it deleted if it is not.
bool listDeleted(int r) {
  unsigned char flag = 0;
  preadStore(FR, &flag, 1, static_cast<long>(r) * kSlot);
  flag |= 0x80;
  if (ND <= DL) extendND();
  if (ND <= DL) return false;
  bool ok = pwriteStore(FR, &flag, 1, static_cast<long>(r) * kSlot);
  ok = putCount(FD, r, 4L * (DL + 1)) && putCount(FD, DL + 1, 0) && ok;
  flushStore(FD);
  if (ok) ++DL;
  return ok;
}
}  // namespace

int undeleteMain(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::printf("%s%s", kUsage, kHelp);
    return 0;
  }
  char* end = nullptr;
  long n = argc == 3 ? std::strtol(argv[2], &end, 10) : 0;
  if (argc != 3 || argv[1][0] == '-' || !end || *end || end == argv[2]) {
    std::fprintf(stderr, "%s", kUsage);
    return 2;
  }
  std::string problem = openTools(argv[1], true);
  if (problem.empty()) problem = recordFileProblem();
  if (!problem.empty()) {
    std::fprintf(stderr, "quorbanel-undelete: %s\n", problem.c_str());
    closeTools();
    return 2;
  }
  long slots = fileLength(FR) / kSlot - 1;
  unsigned char flag = 0;
  if (n >= 1 && n <= slots) preadStore(FR, &flag, 1, n * kSlot);
  int status = 0;
  if (n < 1 || n > slots || n > kMaxRecords) {
    std::fprintf(stderr, "quorbanel-undelete: there is no record %ld (the store has %d)\n", n, RD);
    status = 1;
  } else if (!(flag & 0x80)) {
    std::fprintf(stderr,
                 n <= RD ? "quorbanel-undelete: record %ld is not deleted: it is live, or its slot has been reused "
                           "by a newer record\n"
                         : "quorbanel-undelete: there is no deleted record %ld: its slot was never used or has been "
                           "cleared\n",
                 n);
    status = 1;
  } else if (IX < 0 || IX > RD || DL < 0 || DL > ND) {
    std::fprintf(stderr, "quorbanel-undelete: the index or deleted-list counts are damaged; run quorbanel-check --repair %s first\n", argv[1]);
    status = 2;
  } else {
    bool ok = true;
    rd = static_cast<int>(n);
    if (n > RD) {
      // The record was the last one when deleted: the record count comes back up to it,
      // and the slots between, deleted last records too, join the deleted list.
      for (int r = RD + 1; r < n && ok; ++r) ok = listDeleted(r);
      ok = ok && putCount(FR, rd, 0);
      flushStore(FR);
      if (ok) RD = rd;
    }
    ok = ok && unlist(rd);
    flag &= 0x7F;
    ok = ok && pwriteStore(FR, &flag, 1, static_cast<long>(rd) * kSlot);
    flushStore(FR);
    ok = ok && insertEntries();
    if (ok) {
      std::printf("record %d is back\n", rd);
    } else {
      std::fprintf(stderr, "quorbanel-undelete: writing the store failed; run quorbanel-check %s\n", argv[1]);
      status = 2;
    }
  }
  closeTools();
  return status;
}
