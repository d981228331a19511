#include "tabs/maint/indexes.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "shell/screen.h"
#include "store/deleted.h"
#include "store/index.h"
#include "store/record.h"
#include "tabs/address/walk.h"
#include "tabs/maint/bulk.h"

namespace {
constexpr const char* kIndexName[3] = {"Namecode", "Postcode", "Phone No"};
constexpr long kBlockEntries = 32768;  // entries per read or write: 1 MiB

void putCount(FILE* f, int n) {
  unsigned char b[4];
  putBE32(b, static_cast<unsigned>(n));
  pwriteStore(f, b, 4, 0);
  flushStore(f);
}

// Entries written in order from entry 1 of an index (or numbers from entry 1 of the
// deleted list), a block at a time.
struct Sink {
  FILE* f;
  int width;  // bytes per entry
  long at;    // file offset of the next block
  std::vector<unsigned char> buf;
  bool ok = true;
  Sink(FILE* file, int w) : f(file), width(w), at(w) { buf.reserve(kBlockEntries * kEntry); }
  unsigned char* next() {
    if (buf.size() + width > buf.capacity()) drain();
    buf.resize(buf.size() + width);
    return buf.data() + buf.size() - width;
  }
  void drain() {
    if (!buf.empty()) ok = pwriteStore(f, buf.data(), static_cast<long>(buf.size()), at) && ok;
    at += static_cast<long>(buf.size());
    buf.clear();
  }
};

struct Pass {
  Sink* index[3];
  Sink* del;
  int ix = 0, dl = 0;
};

void indexSlot(Pass& p, int r, const unsigned char* slot) {
  if (slot[0] & 0x80) {
    putBE32(p.del->next(), static_cast<unsigned>(r));
    ++p.dl;
    return;
  }
  for (int l = 0; l < 3; ++l) {
    const unsigned char* line = slot + 32 * XF[l];
    unsigned char* e = p.index[l]->next();
    std::memset(e, 0, kEntry);
    std::memset(SF, 0, sizeof SF);
    lS = std::min<int>(line[0], kKey);
    std::memcpy(SF, line + 1, lS);
    if (l == 2) prFone();
    std::memcpy(e, SF, kKey);
    putBE32(e + kEntryRec, static_cast<unsigned>(r));
  }
  ++p.ix;
}

// Sorts entries 1..n of an index file in memory and writes them back in place.
bool sortIndex(FILE* f, int n) {
  std::vector<SortEntry> all;
  all.reserve(static_cast<size_t>(n));
  std::vector<unsigned char> buf(kBlockEntries * kEntry);
  for (long first = 1; first <= n; first += kBlockEntries) {
    long count = std::min<long>(kBlockEntries, n - first + 1);
    preadStore(f, buf.data(), count * kEntry, first * kEntry);
    for (long k = 0; k < count; ++k) {
      const unsigned char* e = buf.data() + k * kEntry;
      all.push_back(sortEntry(e, static_cast<int32_t>(getBE32(e + kEntryRec))));
    }
  }
  std::sort(all.begin(), all.end());
  Sink out(f, kEntry);
  for (const SortEntry& s : all) {
    unsigned char* e = out.next();
    std::memset(e, 0, kEntry);
    entryKey(s, e);
    putBE32(e + kEntryRec, static_cast<unsigned>(s.rec));
  }
  out.drain();
  return out.ok;
}

// Pads a file that the rebuild made longer to whole growth blocks, as growth leaves it.
bool padTo(FILE* f, long head, long block, long used) {
  long want = head + (used - head + block - 1) / block * block;
  long len = fileLength(f);
  return len >= want || appendZeros(f, want - len);
}
}  // namespace

SortEntry sortEntry(const unsigned char* key, int32_t rec) {
  unsigned char k[16];
  bool ended = false;
  for (int i = 0; i < 16; ++i) {
    ended = ended || key[i] == 0;
    k[i] = static_cast<unsigned char>((ended ? 0 : key[i]) ^ 0x80);  // signed order as unsigned
  }
  SortEntry e{0, 0, rec};
  for (int i = 0; i < 8; ++i) {
    e.hi = e.hi << 8 | k[i];
    e.lo = e.lo << 8 | k[8 + i];
  }
  return e;
}

void entryKey(const SortEntry& e, unsigned char* key) {
  for (int i = 0; i < 8; ++i) {
    key[7 - i] = static_cast<unsigned char>((e.hi >> (8 * i)) ^ 0x80);
    key[15 - i] = static_cast<unsigned char>((e.lo >> (8 * i)) ^ 0x80);
  }
}

bool operator<(const SortEntry& a, const SortEntry& b) {
  if (a.hi != b.hi) return a.hi < b.hi;
  if (a.lo != b.lo) return a.lo < b.lo;
  return a.rec < b.rec;
}

void iInteg() {
  TextOut out("reports/idxerr.txt");
  std::vector<unsigned char> buf(kBlockEntries * kEntry);
  lS = kKey;  // whole keys, whatever the last search compared
  for (int i = 0; i < 3; ++i) {
    FX = FI[i];
    int c = headCount(FX);
    long held = fileLength(FX) / kEntry - 1;
    bool err = false;
    if (c < 0 || c > held) {
      out.put(kIndexName[i]);
      out.put("s Index: entry count ");
      out.num(c);
      out.put(" does not fit the file.\n");
      err = true;
    }
    long n = c < 0 ? 0 : std::min<long>(c, held);
    char prev[kKey] = {};
    for (long first = 1; first <= n; first += kBlockEntries) {
      long count = std::min(kBlockEntries, n - first + 1);
      preadStore(FX, buf.data(), count * kEntry, first * kEntry);
      for (long k = 0; k < count; ++k) {
        const char* key = reinterpret_cast<const char*>(buf.data() + k * kEntry);
        long j = first + k;
        // Entry 1 has nothing before it: a key below the empty key is in order there.
        if (j > 1 && StrCmp(key, prev) < 0) {
          out.put(kIndexName[i]);
          out.put(" Entry ");
          out.num(j);
          out.put("  \"");
          out.put(key, strnlen(key, kKey));
          out.put("\" out of order.\n");
          err = true;
        }
        std::memcpy(prev, key, kKey);
      }
    }
    if (err) {
      colour(kBad);
      text(390, 67, "ERRORS", 6);
    } else {
      out.put(kIndexName[i]);
      out.put("s Index: ");
      out.num(c);
      out.put(" entries OK.\n");
      colour(kGood);
      text(390, 67, "OK", 2);
    }
    colour(kBlack);
    fill(390, 75, 25, 60);
  }
}

void iRebuild() {
  int n = passEnd(headCount(FR));
  // Until the new entries are all in place the indexes carry a count no file can hold,
  // so a rebuild that stops part-way is reported by the next check.
  for (FILE* f : FI) putCount(f, -1);
  IX = 0;
  DL = 0;
  Sink name(FI[0], kEntry), post(FI[1], kEntry), fone(FI[2], kEntry), del(FD, 4);
  Pass pass{{&name, &post, &fone}, &del};
  unsigned char pad[kSlot];
  if (n > 0)
    walkSlots(1, n, [&](int r, const unsigned char* slot, long got) {
      indexSlot(pass, r, wholeSlot(slot, got, pad));
      return false;
    });
  bool ok = true;
  for (Sink* s : {&name, &post, &fone, &del}) {
    s->drain();
    ok = s->ok && ok;
  }
  for (int i = 0; i < 3; ++i) {
    FX = FI[i];
    ok = sortIndex(FX, pass.ix) && ok;
    ok = padTo(FX, kEntry, 16 * kEntry, kEntry * (pass.ix + 1L)) && ok;
  }
  ok = padTo(FD, 4, 64, 4 * (pass.dl + 1L)) && ok;
  getNI();
  getND();
  colour(kBlack);
  fill(390, 55, 25, 80);
  if (!ok) {
    for (FILE* f : {FI[0], FI[1], FI[2], FD}) flushStore(f);  // names each file that failed
    colour(kBad);
    text(390, 107, "ERRORS", 6);
    return;
  }
  for (FILE* f : FI) putCount(f, pass.ix);
  putCount(FD, pass.dl);
  IX = pass.ix;
  DL = pass.dl;
  colour(kGood);
  text(390, 107, "DONE", 4);
}
