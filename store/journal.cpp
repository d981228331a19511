#include "store/journal.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "store/deleted.h"
#include "store/index.h"
#include "store/keys.h"
#include "store/layout.h"
#include "store/record.h"
#include "store/storeio.h"

namespace {
constexpr int kFiles = 6;
FILE** const kJournalled[kFiles] = {&recordFile,     &nameIndexFile, &postIndexFile,
                                    &phoneIndexFile, &deletedFile,   &keysFile};  // file numbers 0..5
constexpr long kCopyBlock = 1L << 20;

// What the journal's header says, as last written.
struct Header {
  int holder = 0, pending = kPendingNone, work = 0, afterUpdate = 0;
  long body = 0;
  unsigned bodyCrc = 0;
  long lengths[kFiles] = {-1, -1, -1, -1, -1, -1};
};

struct Kept {
  int file;
  long offset, n;
};

int jfd = -1;       // the journal, open for update while the store is held
bool held = false;  // this process marked the store held: only then does it clear the mark
Header head;
// The operation under way: ranges kept, how many of them the last seal covers, where
// the next one goes and the checksum of the body so far.
bool active = false;
Header begun;
std::vector<Kept> kept;
size_t sealedRanges = 0;
long bodyEnd = kJournalHeader;
unsigned long bodyCrc = 0;

void put64(unsigned char* p, long v) {
  putBE32(p, static_cast<unsigned>(static_cast<unsigned long>(v) >> 32));
  putBE32(p + 4, static_cast<unsigned>(v));
}
long get64(const unsigned char* p) {
  return static_cast<long>(static_cast<unsigned long>(getBE32(p)) << 32 | getBE32(p + 4));
}

unsigned crcOf(const unsigned char* p, long n, unsigned long crc = 0) {
  return static_cast<unsigned>(crc32(crc, p, static_cast<uInt>(n)));
}

bool writeHeader(const Header& h) {
  unsigned char b[kJournalHeader] = {'Q', 'B', 'J', 'L'};
  putBE32(b + 4, 1);
  putBE32(b + kJournalHolderAt, static_cast<unsigned>(h.holder));
  putBE32(b + kJournalPendingAt, static_cast<unsigned>(h.pending));
  putBE32(b + kJournalWorkAt, static_cast<unsigned>(h.work));
  putBE32(b + kJournalAfterUpdateAt, static_cast<unsigned>(h.afterUpdate));
  put64(b + kJournalBodyAt, h.body);
  putBE32(b + kJournalBodyCrcAt, h.bodyCrc);
  for (int i = 0; i < kFiles; ++i) put64(b + kJournalLengthsAt + 8 * i, h.lengths[i]);
  putBE32(b + kJournalCrcAt, crcOf(b, kJournalCrcAt));
  return storeWrite(jfd, b, kJournalHeader, 0);
}

// Reads a header: false when the file is too short or the header is not whole.
bool readHeader(int fd, Header* h) {
  unsigned char b[kJournalHeader];
  if (pread(fd, b, kJournalHeader, 0) != kJournalHeader) return false;
  if (std::memcmp(b, "QBJL", 4) != 0 || getBE32(b + 4) != 1 || getBE32(b + kJournalCrcAt) != crcOf(b, kJournalCrcAt))
    return false;
  h->holder = static_cast<int>(getBE32(b + kJournalHolderAt));
  h->pending = static_cast<int>(getBE32(b + kJournalPendingAt));
  h->work = static_cast<int>(getBE32(b + kJournalWorkAt));
  h->afterUpdate = static_cast<int>(getBE32(b + kJournalAfterUpdateAt));
  h->body = get64(b + kJournalBodyAt);
  h->bodyCrc = getBE32(b + kJournalBodyCrcAt);
  for (int i = 0; i < kFiles; ++i) h->lengths[i] = get64(b + kJournalLengthsAt + 8 * i);
  return true;
}

JournalState stateOf(int fd) {
  JournalState s;
  s.exists = true;
  Header h;
  if (lseek(fd, 0, SEEK_END) == 0) return s;  // made, never written: nothing was held
  if (!readHeader(fd, &h)) {
    s.unclean = true;
    return s;
  }
  s.unclean = h.holder != 0;
  s.indexUpdate = h.pending == kPendingIndexUpdate;
  s.rollback = h.pending == kPendingRollback;
  if (h.pending != kPendingNone) s.work = static_cast<StoreWork>(h.work);
  return s;
}

int fileNumber(FILE* f) {
  for (int i = 0; i < kFiles; ++i)
    if (f && *kJournalled[i] == f) return i;
  return -1;
}

// Clears the pending work in the header (synced) and drops the kept bytes.
bool clearPending(int pending) {
  head.pending = pending;
  head.work = pending == kPendingNone ? 0 : head.work;
  head.afterUpdate = 0;
  head.body = 0;
  head.bodyCrc = 0;
  for (long& l : head.lengths) l = -1;
  bool ok = writeHeader(head) && storeSync(jfd);
  storeResize(jfd, kJournalHeader);  // the body is no longer read
  return ok;
}
}  // namespace

JournalState readJournalState() {
  int fd = open(kJournalFile, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  JournalState s = stateOf(fd);
  close(fd);
  return s;
}

bool openJournal(JournalState* found) {
  *found = {};
  if (jfd >= 0) close(jfd);
  jfd = open(kJournalFile, O_RDWR | O_CLOEXEC);
  bool made = false;
  if (jfd < 0 && errno == ENOENT) {
    jfd = storeCreate(kJournalFile);
    made = jfd >= 0;
    if (made) storeSyncDir(kStoreDir);  // the journal outlives a power cut from the first write on
  }
  if (jfd < 0) return false;
  *found = stateOf(jfd);
  found->exists = !made;
  if (!readHeader(jfd, &head)) head = Header{};
  active = false;
  return true;
}

void markStoreHeld() {
  if (jfd < 0) return;
  held = true;
  head.holder = 1;
  if (writeHeader(head)) storeSync(jfd);
}

void closeJournal() {
  if (jfd < 0) return;
  if (active) journalRollback();
  finishStoreAction();
  if (held) {  // a tool that only opened the journal for a rebuild leaves an earlier holder's mark
    head.holder = 0;
    if (writeHeader(head)) storeSync(jfd);
  }
  close(jfd);
  jfd = -1;
  held = false;
}

void markIndexUpdate(StoreWork work) {
  if (jfd < 0 || head.pending != kPendingNone) return;
  head.pending = kPendingIndexUpdate;
  head.work = static_cast<int>(work);
  if (writeHeader(head)) storeSync(jfd);
}

bool indexUpdatePending() { return jfd >= 0 && head.pending == kPendingIndexUpdate; }

bool finishStoreAction() {
  bool ok = syncStoreFiles();
  // The mark goes only once the indexes are durable; it needs no sync of its own, as a
  // mark that outlives a power cut costs no more than a rebuild at the next start.
  if (ok && jfd >= 0 && head.pending == kPendingIndexUpdate && !active) {
    head.pending = kPendingNone;
    head.work = 0;
    writeHeader(head);
  }
  return ok;
}

bool journalBegin(StoreWork work) {
  if (jfd < 0) {  // a tool that opened the store without its journal: opened, and put right, now
    JournalState found;
    if (!openJournal(&found)) return false;
    if (found.rollback) putBackJournal();
  }
  if (active || head.pending == kPendingRollback) return false;
  begun = head;
  begun.pending = kPendingRollback;
  begun.work = static_cast<int>(work);
  begun.afterUpdate = head.pending == kPendingIndexUpdate ? 1 : 0;
  for (int i = 0; i < kFiles; ++i) begun.lengths[i] = *kJournalled[i] ? fileLength(*kJournalled[i]) : -1;
  kept.clear();
  sealedRanges = 0;
  bodyEnd = kJournalHeader;
  bodyCrc = crc32(0, nullptr, 0);
  active = true;
  return true;
}

bool journalActive() { return active; }

bool journalKeep(FILE* f, long offset, long n) {
  int i = fileNumber(f);
  if (!active || i < 0 || offset < 0 || n < 0) return false;
  long end = std::min(offset + n, begun.lengths[i]);  // bytes past the noted length are cut off again
  if (end <= offset) return true;
  n = end - offset;
  unsigned char head24[kJournalRangeHead] = {};
  putBE32(head24, static_cast<unsigned>(i));
  put64(head24 + 8, offset);
  put64(head24 + 16, n);
  if (!storeWrite(jfd, head24, kJournalRangeHead, bodyEnd)) return false;
  bodyCrc = crcOf(head24, kJournalRangeHead, bodyCrc);
  long at = bodyEnd + kJournalRangeHead;
  std::vector<unsigned char> buf(static_cast<size_t>(std::min(n, kCopyBlock)));
  for (long done = 0; done < n;) {
    long k = std::min(n - done, kCopyBlock);
    preadStore(f, buf.data(), k, offset + done);
    if (!storeWrite(jfd, buf.data(), k, at)) return false;
    bodyCrc = crcOf(buf.data(), k, bodyCrc);
    at += k;
    done += k;
  }
  bodyEnd = at;
  kept.push_back({i, offset, n});
  return true;
}

bool journalSeal() {
  if (!active) return false;
  // The kept bytes are durable before the header that makes them count.
  if (!storeSync(jfd)) return false;
  Header h = begun;
  h.holder = head.holder;
  h.body = bodyEnd - kJournalHeader;
  h.bodyCrc = static_cast<unsigned>(bodyCrc);
  if (!writeHeader(h) || !storeSync(jfd)) return false;
  head = h;
  sealedRanges = kept.size();
  return true;
}

bool journalCommit() {
  if (!active) return false;
  if (!syncStoreFiles()) {
    journalRollback();
    return false;
  }
  active = false;
  clearPending(kPendingNone);
  return true;
}

bool journalRollback() {
  if (!active) return false;
  if (head.pending != kPendingRollback) {  // never sealed: nothing was written but growth
    active = false;
    for (int i = 0; i < kFiles; ++i)
      if (FILE* f = *kJournalled[i]; f && begun.lengths[i] >= 0 && fileLength(f) > begun.lengths[i])
        resizeStore(f, begun.lengths[i]);
    return syncStoreFiles();
  }
  active = false;
  return putBackJournal();
}

bool journalCovers(FILE* f, long offset, long n) {
  int i = fileNumber(f);
  if (!active || i < 0) return true;
  long end = std::min(offset + n, begun.lengths[i]);
  for (long at = offset; at < end;) {
    long next = at;
    for (size_t k = 0; k < sealedRanges; ++k)
      if (kept[k].file == i && kept[k].offset <= at && at < kept[k].offset + kept[k].n)
        next = std::max(next, kept[k].offset + kept[k].n);
    if (next == at) return false;
    at = next;
  }
  return true;
}

bool putBackJournal() {
  Header h;
  if (jfd < 0 || !readHeader(jfd, &h) || h.pending != kPendingRollback) return false;
  // One pass finds the ranges and checks the body; only a whole body is put back.
  struct Range {
    int file;
    long offset, n, at;
  };
  std::vector<Range> ranges;
  std::vector<unsigned char> buf(kCopyBlock);
  unsigned long crc = crc32(0, nullptr, 0);
  bool whole = true;
  for (long at = kJournalHeader, end = kJournalHeader + h.body; whole && at < end;) {
    unsigned char r[kJournalRangeHead];
    whole = at + kJournalRangeHead <= end && pread(jfd, r, kJournalRangeHead, at) == kJournalRangeHead;
    if (!whole) break;
    crc = crcOf(r, kJournalRangeHead, crc);
    Range g{static_cast<int>(getBE32(r)), get64(r + 8), get64(r + 16), at + kJournalRangeHead};
    whole = g.file >= 0 && g.file < kFiles && g.offset >= 0 && g.n >= 0 && g.at + g.n <= end;
    for (long done = 0; whole && done < g.n;) {
      long k = std::min(g.n - done, kCopyBlock);
      whole = pread(jfd, buf.data(), static_cast<size_t>(k), g.at + done) == k;
      if (whole) crc = crcOf(buf.data(), k, crc);
      done += k;
    }
    ranges.push_back(g);
    at = g.at + g.n;
  }
  head = h;
  if (!whole || static_cast<unsigned>(crc) != h.bodyCrc) {
    // Not the body its header was sealed with: it cannot be put back, and the indexes
    // are rebuilt from the records instead.
    clearPending(kPendingIndexUpdate);
    return false;
  }
  bool ok = true;
  for (auto r = ranges.rbegin(); r != ranges.rend(); ++r) {  // last kept first: the oldest bytes win
    FILE* f = *kJournalled[r->file];
    for (long done = 0; f && done < r->n;) {
      long k = std::min(r->n - done, kCopyBlock);
      ok = pread(jfd, buf.data(), static_cast<size_t>(k), r->at + done) == k && ok;
      ok = pwriteStore(f, buf.data(), k, r->offset + done) && ok;
      done += k;
    }
  }
  for (int i = 0; i < kFiles; ++i)
    if (FILE* f = *kJournalled[i]; f && h.lengths[i] >= 0 && fileLength(f) > h.lengths[i])
      ok = resizeStore(f, h.lengths[i]) && ok;
  for (FILE** f : kJournalled) flushStore(*f);
  ok = syncStoreFiles() && ok;
  if (!ok) return false;  // the journal stays for the next start to try again
  return clearPending(h.afterUpdate ? kPendingIndexUpdate : kPendingNone);
}
