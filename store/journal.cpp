#include "store/journal.h"

#include <fcntl.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "store/layout.h"
#include "store/storeio.h"

namespace {
constexpr int kFiles = kStoreFiles;  // file numbers 0..5, in the order of StoreFile
constexpr long kCopyBlock = 1L << 20;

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

bool writeHeader(Store& s, const JournalHeader& h) {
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
  return writeFully(s.fs, s.journal.fd, b, kJournalHeader, 0);
}

bool syncJournal(Store& s) { return syncFd(s.fs, s.journal.fd); }

// Reads a header: false when the file is too short or the header is not whole.
bool readHeader(StoreFs& fs, int fd, JournalHeader* h) {
  unsigned char b[kJournalHeader];
  if (readFully(fs, fd, b, kJournalHeader, 0) != kJournalHeader) return false;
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

JournalState stateOf(StoreFs& fs, int fd) {
  JournalState st;
  st.exists = true;
  JournalHeader h;
  struct stat file;
  if (fs.fstat(fd, &file) == 0 && file.st_size == 0) return st;  // made, never written: nothing was held
  if (!readHeader(fs, fd, &h)) {
    st.unclean = true;
    return st;
  }
  st.unclean = h.holder != 0;
  st.indexUpdate = h.pending == kPendingIndexUpdate;
  st.rollback = h.pending == kPendingRollback;
  if (h.pending != kPendingNone) st.work = static_cast<StoreWork>(h.work);
  return st;
}

long lengthOf(const Store& s, int file) { return s.fd[file] >= 0 ? fileLength(s, static_cast<StoreFile>(file)) : -1; }

// Clears the pending work in the header (synced) and drops the kept bytes.
bool clearPending(Store& s, int pending) {
  JournalHeader& head = s.journal.head;
  head.pending = pending;
  head.work = pending == kPendingNone ? 0 : head.work;
  head.afterUpdate = 0;
  head.body = 0;
  head.bodyCrc = 0;
  for (long& l : head.lengths) l = -1;
  bool ok = writeHeader(s, head) && syncJournal(s);
  s.fs.resize(s.journal.fd, kJournalHeader);  // the body is no longer read
  return ok;
}
}  // namespace

JournalState readJournalState(const Store& s) {
  int fd = s.fs.open(s.path(kJournalFile).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  JournalState st = stateOf(s.fs, fd);
  s.fs.close(fd);
  return st;
}

bool openJournal(Store& s, JournalState* found) {
  Journal& j = s.journal;
  *found = {};
  if (j.fd >= 0) s.fs.close(j.fd);
  std::string path = s.path(kJournalFile);
  j.fd = s.fs.open(path.c_str(), O_RDWR | O_CLOEXEC);
  bool made = false;
  if (j.fd < 0 && errno == ENOENT) {
    j.fd = s.fs.open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    made = j.fd >= 0;
    if (made) s.fs.syncDir(s.path(kStoreDir).c_str());  // the journal outlives a power cut from the first write on
  }
  if (j.fd < 0) return false;
  *found = stateOf(s.fs, j.fd);
  found->exists = !made;
  if (!readHeader(s.fs, j.fd, &j.head)) j.head = JournalHeader{};
  j.active = false;
  return true;
}

void markStoreHeld(Store& s) {
  Journal& j = s.journal;
  if (j.fd < 0) return;
  j.held = true;
  j.head.holder = 1;
  if (writeHeader(s, j.head)) syncJournal(s);
}

void closeJournal(Store& s) {
  Journal& j = s.journal;
  if (j.fd < 0) return;
  if (j.active) journalRollback(s);
  settleIndexes(s);
  if (j.held) {  // a tool that only opened the journal for a rebuild leaves an earlier holder's mark
    j.head.holder = 0;
    if (writeHeader(s, j.head)) syncJournal(s);
  }
  s.fs.close(j.fd);
  j.fd = -1;
  j.held = false;
}

bool markIndexUpdate(Store& s, StoreWork work) {
  Journal& j = s.journal;
  j.updating = true;
  if (j.fd < 0 || j.head.pending != kPendingNone) return true;
  j.head.pending = kPendingIndexUpdate;
  j.head.work = static_cast<int>(work);
  if (writeHeader(s, j.head) && syncJournal(s)) return true;
  // Not known to be on disk: the update is not made. Whatever the header now says, a
  // mark there costs no more than a rebuild at the next start.
  noteWriteError(s);
  j.head.pending = kPendingNone;
  j.head.work = 0;
  j.updating = false;
  s.tell(StoreNote::kWriteFailed, kJournalFile);
  return false;
}

void keepIndexUpdate(Store& s) {
  if (s.journal.head.pending == kPendingIndexUpdate) s.journal.keepIndexUpdate = true;
}

void indexesMadeWhole(Store& s) { s.journal.keepIndexUpdate = false; }

bool indexUpdateUnderWay(const Store& s) { return s.journal.updating; }

bool indexUpdatePending(const Store& s) { return s.journal.fd >= 0 && s.journal.head.pending == kPendingIndexUpdate; }

bool finishStoreAction(Store& s, bool written) {
  Journal& j = s.journal;
  if (!written) keepIndexUpdate(s);
  // What no rebuild can make again is durable before the action is done; the indexes,
  // written under the synced mark, wait for settleIndexes. With no mark behind them (no
  // journal, or an action that wrote no index) they are synced now with the rest.
  bool marked = j.fd >= 0 && j.head.pending == kPendingIndexUpdate && !j.active;
  j.updating = false;
  return marked ? syncRecordFiles(s) : syncStoreFiles(s);
}

bool indexesUnsettled(const Store& s) {
  const Journal& j = s.journal;
  constexpr unsigned kIndexBits = 1u << static_cast<int>(StoreFile::kNameIndex) |
                                  1u << static_cast<int>(StoreFile::kPostIndex) |
                                  1u << static_cast<int>(StoreFile::kPhoneIndex);
  if (j.active) return false;
  return (s.written & kIndexBits) ||
         (j.fd >= 0 && j.head.pending == kPendingIndexUpdate && !j.keepIndexUpdate && !j.updating);
}

bool settleIndexes(Store& s) {
  Journal& j = s.journal;
  if (j.active) return true;  // the operation's commit syncs and clears
  bool ok = syncStoreFiles(s);
  // The mark goes only once the indexes are durable; it needs no sync of its own, as a
  // mark that outlives a power cut costs no more than a rebuild at the next start.
  if (ok && j.fd >= 0 && j.head.pending == kPendingIndexUpdate && !j.keepIndexUpdate && !j.updating) {
    j.head.pending = kPendingNone;
    j.head.work = 0;
    if (!writeHeader(s, j.head)) {
      j.head.pending = kPendingIndexUpdate;  // still set, for all this process knows
      s.tell(StoreNote::kWriteFailed, kJournalFile);
    }
  }
  return ok;
}

bool journalBegin(Store& s, StoreWork work) {
  Journal& j = s.journal;
  if (j.fd < 0) {  // a tool that opened the store without its journal: opened, and put right, now
    JournalState found;
    if (!openJournal(s, &found)) return false;
    if (found.rollback) putBackJournal(s);
  }
  if (j.active || j.head.pending == kPendingRollback) return false;
  settleIndexes(s);  // what earlier actions wrote is durable before the operation keeps anything
  j.begun = j.head;
  j.begun.pending = kPendingRollback;
  j.begun.work = static_cast<int>(work);
  j.begun.afterUpdate = j.head.pending == kPendingIndexUpdate ? 1 : 0;
  for (int i = 0; i < kFiles; ++i) j.begun.lengths[i] = lengthOf(s, i);
  j.kept.clear();
  j.sealedRanges = 0;
  j.bodyEnd = kJournalHeader;
  j.bodyCrc = crc32(0, nullptr, 0);
  j.active = true;
  return true;
}

bool journalActive(const Store& s) { return s.journal.active; }

bool journalKeep(Store& s, StoreFile f, long offset, long n) {
  Journal& j = s.journal;
  int i = static_cast<int>(f);
  if (!j.active || i < 0 || i >= kFiles || s.fd[i] < 0 || offset < 0 || n < 0) return false;
  long end = std::min(offset + n, j.begun.lengths[i]);  // bytes past the noted length are cut off again
  if (end <= offset) return true;
  n = end - offset;
  unsigned char head24[kJournalRangeHead] = {};
  putBE32(head24, static_cast<unsigned>(i));
  put64(head24 + 8, offset);
  put64(head24 + 16, n);
  if (!writeFully(s.fs, j.fd, head24, kJournalRangeHead, j.bodyEnd)) return false;
  j.bodyCrc = crcOf(head24, kJournalRangeHead, j.bodyCrc);
  long at = j.bodyEnd + kJournalRangeHead;
  std::vector<unsigned char> buf(static_cast<size_t>(std::min(n, kCopyBlock)));
  for (long done = 0; done < n;) {
    long k = std::min(n - done, kCopyBlock);
    storeRead(s, f, buf.data(), k, offset + done);
    if (!writeFully(s.fs, j.fd, buf.data(), k, at)) return false;
    j.bodyCrc = crcOf(buf.data(), k, j.bodyCrc);
    at += k;
    done += k;
  }
  j.bodyEnd = at;
  j.kept.push_back({i, offset, n});
  return true;
}

bool journalSeal(Store& s) {
  Journal& j = s.journal;
  if (!j.active) return false;
  // The kept bytes are durable before the header that makes them count.
  if (!syncJournal(s)) return false;
  JournalHeader h = j.begun;
  h.holder = j.head.holder;
  h.body = j.bodyEnd - kJournalHeader;
  h.bodyCrc = static_cast<unsigned>(j.bodyCrc);
  if (!writeHeader(s, h) || !syncJournal(s)) return false;
  j.head = h;
  j.sealedRanges = j.kept.size();
  return true;
}

bool journalCommit(Store& s) {
  Journal& j = s.journal;
  if (!j.active) return false;
  if (!syncStoreFiles(s)) {
    journalRollback(s);
    return false;
  }
  j.active = false;
  j.keepIndexUpdate = false;  // the operation made the indexes whole
  clearPending(s, kPendingNone);
  return true;
}

bool journalRollback(Store& s) {
  Journal& j = s.journal;
  if (!j.active) return false;
  if (j.head.pending != kPendingRollback) {  // never sealed: nothing was written but growth
    j.active = false;
    for (int i = 0; i < kFiles; ++i)
      if (long l = lengthOf(s, i); j.begun.lengths[i] >= 0 && l > j.begun.lengths[i])
        resizeStore(s, static_cast<StoreFile>(i), j.begun.lengths[i]);
    return syncStoreFiles(s);
  }
  j.active = false;
  return putBackJournal(s);
}

bool journalCovers(const Store& s, StoreFile f, long offset, long n) {
  const Journal& j = s.journal;
  int i = static_cast<int>(f);
  if (!j.active || i < 0 || i >= kFiles) return true;
  long end = std::min(offset + n, j.begun.lengths[i]);
  for (long at = offset; at < end;) {
    long next = at;
    for (size_t k = 0; k < j.sealedRanges; ++k)
      if (j.kept[k].file == i && j.kept[k].offset <= at && at < j.kept[k].offset + j.kept[k].n)
        next = std::max(next, j.kept[k].offset + j.kept[k].n);
    if (next == at) return false;
    at = next;
  }
  return true;
}

bool putBackJournal(Store& s) {
  Journal& j = s.journal;
  JournalHeader h;
  if (j.fd < 0 || !readHeader(s.fs, j.fd, &h) || h.pending != kPendingRollback) return false;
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
    whole = at + kJournalRangeHead <= end && readFully(s.fs, j.fd, r, kJournalRangeHead, at) == kJournalRangeHead;
    if (!whole) break;
    crc = crcOf(r, kJournalRangeHead, crc);
    Range g{static_cast<int>(getBE32(r)), get64(r + 8), get64(r + 16), at + kJournalRangeHead};
    whole = g.file >= 0 && g.file < kFiles && g.offset >= 0 && g.n >= 0 && g.at + g.n <= end;
    for (long done = 0; whole && done < g.n;) {
      long k = std::min(g.n - done, kCopyBlock);
      whole = readFully(s.fs, j.fd, buf.data(), k, g.at + done) == k;
      if (whole) crc = crcOf(buf.data(), k, crc);
      done += k;
    }
    ranges.push_back(g);
    at = g.at + g.n;
  }
  j.head = h;
  if (!whole || static_cast<unsigned>(crc) != h.bodyCrc) {
    // Not the body its header was sealed with: it cannot be put back, and the indexes
    // are rebuilt from the records instead.
    clearPending(s, kPendingIndexUpdate);
    return false;
  }
  bool ok = true;
  for (auto r = ranges.rbegin(); r != ranges.rend(); ++r) {  // last kept first: the oldest bytes win
    StoreFile f = static_cast<StoreFile>(r->file);
    for (long done = 0; s.fd[r->file] >= 0 && done < r->n;) {
      long k = std::min(r->n - done, kCopyBlock);
      ok = readFully(s.fs, j.fd, buf.data(), k, r->at + done) == k && ok;
      ok = storeWrite(s, f, buf.data(), k, r->offset + done) && ok;
      done += k;
    }
  }
  for (int i = 0; i < kFiles; ++i)
    if (long l = lengthOf(s, i); h.lengths[i] >= 0 && l > h.lengths[i])
      ok = resizeStore(s, static_cast<StoreFile>(i), h.lengths[i]) && ok;
  for (StoreFile f : kAllStoreFiles) flushStore(s, f);
  ok = syncStoreFiles(s) && ok;
  if (!ok) return false;  // the journal stays for the next start to try again
  return clearPending(s, h.afterUpdate ? kPendingIndexUpdate : kPendingNone);
}
