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

// Whole-key comparison: 16 characters as signed bytes, ending where both keys end.
int keyCmp(const unsigned char* a, const unsigned char* b) {
  for (int k = 0; k < 16; ++k) {
    signed char x = static_cast<signed char>(a[k]), y = static_cast<signed char>(b[k]);
    if (x != y) return x > y ? 1 : -1;
    if (x == 0) return 0;
  }
  return 0;
}

void putCount(FILE* f, int n) {
  std::fseek(f, 0, SEEK_SET);
  putInt(n, f);
  flushStore(f);
}

// Flushes a store file and tells whether everything written to it reached the file; a
// failure is named on standard error.
bool flushed(FILE* f) {
  bool ok = f && !std::ferror(f) && std::fflush(f) == 0;
  if (!ok) flushStore(f);
  return ok;
}

void putBE(unsigned char* p, int v) {
  unsigned u = static_cast<unsigned>(v);
  p[0] = static_cast<unsigned char>(u >> 24);
  p[1] = static_cast<unsigned char>(u >> 16);
  p[2] = static_cast<unsigned char>(u >> 8);
  p[3] = static_cast<unsigned char>(u);
}

// Entries written in order from entry 1 of an index (or numbers from entry 1 of the
// deleted list), in blocks.
struct Sink {
  FILE* f;
  int width;  // bytes per entry
  std::vector<unsigned char> buf;
  bool ok = true;
  Sink(FILE* file, int w) : f(file), width(w) {
    buf.reserve(kBlockEntries * kEntry);
    ok = f && std::fseek(f, w, SEEK_SET) == 0;
  }
  unsigned char* next() {
    if (buf.size() + width > buf.capacity()) drain();
    buf.resize(buf.size() + width);
    return buf.data() + buf.size() - width;
  }
  void drain() {
    if (ok && !buf.empty() && std::fwrite(buf.data(), 1, buf.size(), f) != buf.size()) ok = false;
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
    putBE(p.del->next(), r);
    ++p.dl;
    return;
  }
  for (int l = 0; l < 3; ++l) {
    const unsigned char* line = slot + 32 * XF[l];
    int n = line[0] < 16 ? line[0] : 16;
    unsigned char* e = p.index[l]->next();
    std::memset(e, 0, kEntry);
    if (l < 2) {
      std::memcpy(e, line + 1, n);
    } else {  // phone key: the digits and "+" from the last one back
      int k = 0;
      for (int i = n; i >= 1; --i)
        if ((line[i] >= '0' && line[i] <= '9') || line[i] == '+') e[k++] = line[i];
    }
    putBE(e + 28, r);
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
    long want = count * kEntry;
    long got = readAt(f, first * kEntry, buf.data(), want);
    if (got < want) std::memset(buf.data() + got, 0, static_cast<size_t>(want - got));
    for (long k = 0; k < count; ++k) {
      const unsigned char* e = buf.data() + k * kEntry;
      all.push_back(sortEntry(e, static_cast<int32_t>(e[28] << 24 | e[29] << 16 | e[30] << 8 | e[31])));
    }
  }
  std::sort(all.begin(), all.end());
  Sink out(f, kEntry);
  for (const SortEntry& s : all) {
    unsigned char* e = out.next();
    std::memset(e, 0, kEntry);
    entryKey(s, e);
    putBE(e + 28, s.rec);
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
    unsigned char prev[16] = {};
    for (long first = 1; first <= n; first += kBlockEntries) {
      long count = std::min(kBlockEntries, n - first + 1);
      long got = readAt(FX, first * kEntry, buf.data(), count * kEntry) / kEntry;
      for (long k = 0; k < got; ++k) {
        const unsigned char* key = buf.data() + k * kEntry;
        long j = first + k;
        if (j > 1 && keyCmp(key, prev) < 0) {
          char shown[17] = {};
          std::memcpy(shown, key, 16);
          out.put(kIndexName[i]);
          out.put(" Entry ");
          out.num(j);
          out.put("  \"");
          out.put(shown);
          out.put("\" out of order.\n");
          err = true;
        }
        std::memcpy(prev, key, 16);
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
    ok = flushed(FX) && ok;
    ok = padTo(FX, kEntry, 16 * kEntry, kEntry * (pass.ix + 1L)) && ok;
  }
  ok = flushed(FD) && ok;
  ok = padTo(FD, 4, 64, 4 * (pass.dl + 1L)) && ok;
  getNI();
  getND();
  colour(kBlack);
  fill(390, 55, 25, 80);
  if (!ok) {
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
