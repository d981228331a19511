#include "store/journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <iterator>
#include <vector>

#include "store/layout.h"
#include "store/storeio.h"

namespace {
constexpr int kFiles = kStoreFiles;  // file numbers 0..5, in the order of StoreFile
static_assert(kFiles == 6, "the journal's header notes six lengths");
constexpr long kCopyBlock = 1L << 20;
// The largest offset, length or body a journal may name: far beyond any store file, and
// small enough that the sum of two of them never overflows.
constexpr uint64_t kLargest = uint64_t{1} << 62;
constexpr uint64_t kNoLength = ~uint64_t{0};  // -1: the file was not open

// Each kind of work: its name in messages and the files whose bytes it keeps. Only the
// journalled operations keep any, and none of them keeps bytes of the keys file: a
// sealed journal of other work, or one that keeps bytes of another file, is none that
// this program wrote.
constexpr unsigned kRecordsIndexesList = 0x1F;  // bits by StoreFile: records, 3 indexes, deleted list
struct WorkRow {
  StoreWork work;
  const char* name;
  unsigned keeps;
};
constexpr WorkRow kWork[] = {
    {StoreWork::kNone, "work", 0},
    {StoreWork::kNew, "NEW", 0},
    {StoreWork::kDelete, "DELETE", 0},
    {StoreWork::kEdit, "an edit of an indexed line", 0},
    {StoreWork::kRebuild, "REBUILD", kRecordsIndexesList},
    {StoreWork::kImport, "quorbanel-import", kRecordsIndexesList},
    {StoreWork::kRepair, "quorbanel-check --repair", kRecordsIndexesList},
    {StoreWork::kUndelete, "quorbanel-undelete", kRecordsIndexesList},
    {StoreWork::kMerge, "quorbanel-dupes --merge", kRecordsIndexesList},
    {StoreWork::kUnmerge, "quorbanel-dupes --unmerge", kRecordsIndexesList},
    {StoreWork::kErase, "quorbanel-erase", kRecordsIndexesList},
};
constexpr int kWorkKinds = static_cast<int>(std::size(kWork));
static_assert(
    [] {
      for (int i = 0; i < kWorkKinds; ++i)
        if (static_cast<int>(kWork[i].work) != i) return false;
      return true;
    }(),
    "one row per kind of work, in the order of the enum");

// The count word at the head of a file and the bytes each counted place takes, for the
// check that a journal never leaves a file too short for its count.
struct Counted {
  StoreFile file;
  long width;
  const char* what;
};
constexpr Counted kCounted[] = {{StoreFile::kRecords, kSlot, "records"},
                                {StoreFile::kNameIndex, kEntry, "entries"},
                                {StoreFile::kPostIndex, kEntry, "entries"},
                                {StoreFile::kPhoneIndex, kEntry, "entries"},
                                {StoreFile::kDeleted, kDeletedEntry, "entries"}};

void put64(unsigned char* p, uint64_t v) {
  putBE32(p, static_cast<unsigned>(v >> 32));
  putBE32(p + 4, static_cast<unsigned>(v));
}
uint64_t get64(const unsigned char* p) { return static_cast<uint64_t>(getBE32(p)) << 32 | getBE32(p + 4); }

// No bytes leave the sum as it is: zlib takes a null pointer (an empty vector's data) for
// a request of the starting value and would drop what was summed before.
unsigned crcOf(const unsigned char* p, long n, unsigned long crc = 0) {
  return n > 0 ? static_cast<unsigned>(crc32(crc, p, static_cast<uInt>(n))) : static_cast<unsigned>(crc);
}

std::string fileName(int file) { return storeName(static_cast<StoreFile>(file)); }

bool writeHeader(Store& s, const JournalHeader& h) {
  unsigned char b[kJournalHeader] = {'Q', 'B', 'J', 'L'};
  putBE32(b + 4, 1);
  putBE32(b + kJournalHolderAt, static_cast<unsigned>(h.holder));
  putBE32(b + kJournalPendingAt, static_cast<unsigned>(h.pending));
  putBE32(b + kJournalWorkAt, static_cast<unsigned>(h.work));
  putBE32(b + kJournalAfterUpdateAt, static_cast<unsigned>(h.afterUpdate));
  put64(b + kJournalBodyAt, static_cast<uint64_t>(h.body));
  putBE32(b + kJournalBodyCrcAt, h.bodyCrc);
  for (int i = 0; i < kFiles; ++i) put64(b + kJournalLengthsAt + 8 * i, static_cast<uint64_t>(h.lengths[i]));
  // A sealed journal names the store and the state it was written for; any other header
  // names the store that holds it.
  bool sealed = h.pending == kPendingRollback;
  const StoreIdentity& who = sealed ? h.written : s.journal.identity;
  std::memcpy(b + kJournalIdentityAt, who.id.data(), kIdentityLength);
  put64(b + kJournalStateAt, who.state);
  putBE32(b + kJournalStateCrcAt, sealed ? h.stateCrc : 0);
  putBE32(b + kJournalCrcAt, crcOf(b, kJournalCrcAt));
  return writeFully(s.fs, s.journal.fd, b, kJournalHeader, 0);
}

bool syncJournal(Store& s) { return syncFd(s.fs, s.journal.fd); }

enum class HeaderRead { kEmpty, kDamaged, kOk };

// Reads a header and checks it whole: its checksum and every field in its range, the
// body no longer than the journal. *why says what is wrong with a damaged one.
HeaderRead readHeader(StoreFs& fs, int fd, JournalHeader* h, std::string* why) {
  struct stat st;
  if (fs.fstat(fd, &st) != 0) {
    *why = std::string("it cannot be read: ") + std::strerror(errno);
    return HeaderRead::kDamaged;
  }
  if (st.st_size == 0) return HeaderRead::kEmpty;  // made, never written: nothing was held
  unsigned char b[kJournalHeader];
  if (st.st_size < kJournalHeader || readFully(fs, fd, b, kJournalHeader, 0) != kJournalHeader) {
    *why = "it is shorter than a journal's header";
    return HeaderRead::kDamaged;
  }
  if (std::memcmp(b, "QBJL", 4) != 0 || getBE32(b + 4) != 1 ||
      getBE32(b + kJournalCrcAt) != crcOf(b, kJournalCrcAt)) {
    *why = "its header is damaged";
    return HeaderRead::kDamaged;
  }
  unsigned holder = getBE32(b + kJournalHolderAt), pending = getBE32(b + kJournalPendingAt);
  unsigned work = getBE32(b + kJournalWorkAt), after = getBE32(b + kJournalAfterUpdateAt);
  uint64_t body = get64(b + kJournalBodyAt);
  if (holder > 1 || pending > 2 || work >= static_cast<unsigned>(kWorkKinds) || after > 1) {
    *why = "its header holds values no journal has";
    return HeaderRead::kDamaged;
  }
  if (body > kLargest || body > static_cast<uint64_t>(st.st_size) - kJournalHeader) {
    *why = "its header counts more kept bytes than the journal holds";
    return HeaderRead::kDamaged;
  }
  for (int i = 0; i < kFiles; ++i) {
    uint64_t l = get64(b + kJournalLengthsAt + 8 * i);
    if (l != kNoLength && l > kLargest) {
      *why = "its header gives " + fileName(i) + " a length no file has";
      return HeaderRead::kDamaged;
    }
    h->lengths[i] = static_cast<long>(l);
  }
  h->holder = static_cast<int>(holder);
  h->pending = static_cast<int>(pending);
  h->work = static_cast<int>(work);
  h->afterUpdate = static_cast<int>(after);
  h->body = static_cast<long>(body);
  h->bodyCrc = getBE32(b + kJournalBodyCrcAt);
  std::memcpy(h->written.id.data(), b + kJournalIdentityAt, kIdentityLength);
  h->written.state = get64(b + kJournalStateAt);
  h->stateCrc = getBE32(b + kJournalStateCrcAt);
  return HeaderRead::kOk;
}

// A kept range as the body holds it: at is where its bytes begin in the journal.
struct Range {
  int file;
  long offset, n, at;
};

// Walks the body: each range's head in bounds, its file one of the six, its offset and
// length in range, its bytes inside the body, and the checksum of it all the one the
// header was sealed with. "" or what is wrong.
std::string readBody(StoreFs& fs, int fd, const JournalHeader& h, std::vector<Range>* ranges) {
  std::vector<unsigned char> buf(static_cast<size_t>(std::min(h.body, kCopyBlock)));
  unsigned long crc = crc32(0, nullptr, 0);
  const uint64_t end = kJournalHeader + static_cast<uint64_t>(h.body);
  for (uint64_t at = kJournalHeader; at < end;) {
    unsigned char r[kJournalRangeHead];
    if (end - at < kJournalRangeHead ||
        readFully(fs, fd, r, kJournalRangeHead, static_cast<long>(at)) != kJournalRangeHead)
      return "its kept bytes end inside a range's head";
    crc = crcOf(r, kJournalRangeHead, crc);
    unsigned file = getBE32(r);
    uint64_t offset = get64(r + 8), n = get64(r + 16);
    at += kJournalRangeHead;
    if (file >= static_cast<unsigned>(kFiles) || getBE32(r + 4) != 0) return "a kept range names no store file";
    if (offset > kLargest || n > kLargest)
      return "a kept range of " + fileName(static_cast<int>(file)) + " lies beyond any file";
    if (n > end - at)
      return "a kept range of " + fileName(static_cast<int>(file)) + " runs past the end of the journal";
    ranges->push_back(
        {static_cast<int>(file), static_cast<long>(offset), static_cast<long>(n), static_cast<long>(at)});
    for (uint64_t done = 0; done < n;) {
      long k = static_cast<long>(std::min<uint64_t>(n - done, kCopyBlock));
      if (readFully(fs, fd, buf.data(), k, static_cast<long>(at + done)) != k) return "its kept bytes cannot be read";
      crc = crcOf(buf.data(), k, crc);
      done += static_cast<uint64_t>(k);
    }
    at += n;
  }
  if (static_cast<unsigned>(crc) != h.bodyCrc)
    return "its kept bytes are damaged (their checksum is not the one it was sealed with)";
  return "";
}

// The first bytes of each store file (kJournalStateBytes, or all of a shorter one), up to
// the lengths given, with the ranges laid over them (the last kept first, so that the
// oldest bytes win), read from the journal fd; -1 without a journal. Their checksum is
// the state a journal was sealed from; their count words what putting it back leaves.
struct Heads {
  std::vector<unsigned char> bytes[kFiles];
  unsigned crc = 0;
};
bool readHeads(const Store& s, const long (&lengths)[kFiles], int fd, const std::vector<Range>& ranges, Heads* out) {
  unsigned long crc = crc32(0, nullptr, 0);
  for (int i = 0; i < kFiles; ++i) {
    long n = lengths[i] < 0 ? 0 : std::min(lengths[i], kJournalStateBytes);
    std::vector<unsigned char>& b = out->bytes[i];
    b.assign(static_cast<size_t>(n), 0);
    storeRead(s, static_cast<StoreFile>(i), b.data(), n, 0);
    for (auto r = ranges.rbegin(); r != ranges.rend(); ++r) {
      if (r->file != i || r->offset >= n) continue;
      long k = std::min(r->n, n - r->offset);
      if (readFully(s.fs, fd, b.data() + r->offset, k, r->at) != k) return false;
    }
    crc = crcOf(b.data(), n, crc);
  }
  out->crc = static_cast<unsigned>(crc);
  return true;
}

// The parts of [from, to) that no range of the set covers.
std::vector<std::pair<long, long>> gapsIn(const std::map<long, long>& set, long from, long to) {
  std::vector<std::pair<long, long>> gaps;
  auto it = set.upper_bound(from);
  if (it != set.begin() && std::prev(it)->second > from) from = std::prev(it)->second;
  for (; from < to; ++it) {
    long next = it == set.end() ? to : std::min(to, it->first);
    if (next > from) gaps.emplace_back(from, next);
    if (it == set.end()) break;
    from = std::max(from, it->second);
  }
  return gaps;
}

// Checks a sealed journal whole against the store before anything is written: whose it
// is, which state of the store it was sealed from, its body, every range inside the
// file as it was and in a file its work writes, no two ranges overlapping, and no file
// left too short for its count. "" when it may be put back, else why not.
std::string checkSealed(const Store& s, int fd, const StoreIdentity& mine, IdentityRead found, const JournalHeader& h,
                        std::vector<Range>* ranges) {
  // A journal of a build that gave stores no identity is taken for this store's only on
  // the first opening of a store that has none yet; it may keep overlapping ranges, as
  // such builds did, which are put back the last kept first.
  const bool old = !h.written.known();
  if (old && found != IdentityRead::kMissing)
    return "it was written by an earlier version of the program, which gave stores no identity, and this store has "
           "one since: it cannot be told to be this store's";
  if (!old && found != IdentityRead::kFound)
    return "it was written for the store " + identityText(h.written) + ", and this store has no identity file (" +
           kIdentityFile + " is missing or damaged) to tell that it is this one";
  if (!old && h.written.state != mine.state)
    return "it belongs to an earlier state of this store: the store's files were changed or put back from a copy "
           "after it was written";
  const WorkRow& work = kWork[h.work];
  if (!work.keeps) return std::string("it says ") + work.name + " was cut short, which keeps no journal";
  for (int i = 0; i < kFiles; ++i)  // every store file is open while work is journalled
    if (h.lengths[i] < 0) return "it notes no length of " + fileName(i) + " when the work began";
  if (std::string why = readBody(s.fs, fd, h, ranges); !why.empty()) return why;
  for (const Range& r : *ranges) {
    long length = h.lengths[r.file];
    if (!(work.keeps >> r.file & 1))
      return "it keeps bytes of " + fileName(r.file) + ", which " + work.name + " never writes";
    if (length < 0 || r.offset > length || r.n > length - r.offset)
      return "its range at byte " + std::to_string(r.offset) + " of " + fileName(r.file) +
             " lies outside the file as it was when the work began";
  }
  // A file the work never writes has the length it had when the work began: putting the
  // journal back would otherwise cut it.
  for (int i = 0; i < kFiles; ++i)
    if (long now = fileLength(s, static_cast<StoreFile>(i)); !(work.keeps >> i & 1) && now != h.lengths[i])
      return "it says " + fileName(i) + " was " + std::to_string(h.lengths[i]) + " bytes long when the work began, " +
             "and it is " + std::to_string(now) + ": " + work.name + " never writes it";
  // A file the work cut shorter is whole again only when the journal kept every byte it
  // lost (an unmerge cuts off the growth its merge gave the deleted list).
  for (int i = 0; i < kFiles; ++i)
    if (long now = fileLength(s, static_cast<StoreFile>(i)); h.lengths[i] >= 0 && now < h.lengths[i]) {
      std::map<long, long> kept;
      for (const Range& r : *ranges)
        if (r.file == i) kept[r.offset] = std::max(kept[r.offset], r.offset + r.n);
      if (!gapsIn(kept, now, h.lengths[i]).empty())
        return fileName(i) + " is shorter (" + std::to_string(now) + " bytes) than when the work began (" +
               std::to_string(h.lengths[i]) + "): the store's files were changed after it was written";
    }
  if (!old) {
    std::vector<Range> sorted = *ranges;
    std::sort(sorted.begin(), sorted.end(), [](const Range& a, const Range& b) {
      return a.file != b.file ? a.file < b.file : a.offset < b.offset;
    });
    for (size_t k = 1; k < sorted.size(); ++k)
      if (sorted[k].file == sorted[k - 1].file && sorted[k - 1].offset + sorted[k - 1].n > sorted[k].offset)
        return "two of its ranges of " + fileName(sorted[k].file) + " overlap";
  }
  Heads heads;
  if (!readHeads(s, h.lengths, fd, *ranges, &heads)) return "its kept bytes cannot be read";
  if (!old && heads.crc != h.stateCrc)
    return "the store's files are not as it left them: their first bytes are not those it was sealed from";
  for (const Counted& c : kCounted) {
    int i = static_cast<int>(c.file);
    long length = h.lengths[i];
    const std::vector<unsigned char>& b = heads.bytes[i];
    long count = b.size() >= 4 ? static_cast<int>(getBE32(b.data())) : -1;
    long limit = c.file == StoreFile::kRecords ? kMaxRecords : LONG_MAX / 2 / c.width;
    if (count < 0 || count > limit || (count + 1) * c.width > length)
      return "putting it back would leave " + fileName(i) + " " + std::to_string(length) +
             " bytes long, too short for the count of " + std::to_string(count) + " " + c.what + " it would hold";
  }
  return "";
}

// What a journal says and what recovery would do with it, with its header and ranges.
JournalCheck checkJournal(const Store& s, int fd, const StoreIdentity& mine, IdentityRead found, JournalHeader* h,
                          std::vector<Range>* ranges) {
  JournalCheck c;
  c.state.exists = true;
  std::string why;
  HeaderRead read = readHeader(s.fs, fd, h, &why);
  if (read == HeaderRead::kEmpty) return c;
  if (read == HeaderRead::kDamaged) {
    c.state.unclean = true;
    c.verdict = JournalCheck::kSetAside;
    c.why = why;
    return c;
  }
  c.state.unclean = h->holder != 0;
  c.state.indexUpdate = h->pending == kPendingIndexUpdate;
  c.state.rollback = h->pending == kPendingRollback;
  if (h->pending != kPendingNone) c.state.work = static_cast<StoreWork>(h->work);
  // Whatever it says, a journal that names another store says nothing of this one.
  if (h->written.known() && found == IdentityRead::kFound && !h->written.sameStore(mine)) {
    c.verdict = JournalCheck::kSetAside;
    c.why = "it was written for another store (" + identityText(h->written) + "; this store is " +
            identityText(mine) + ")";
    return c;
  }
  if (h->pending == kPendingIndexUpdate) c.verdict = JournalCheck::kIndexUpdate;
  if (h->pending != kPendingRollback) return c;
  c.why = checkSealed(s, fd, mine, found, *h, ranges);
  c.verdict = c.why.empty() ? JournalCheck::kPutBack : JournalCheck::kSetAside;
  return c;
}

// Clears the pending work in the header (synced) and drops the kept bytes.
bool clearPending(Store& s, int pending) {
  JournalHeader& head = s.journal.head;
  head.pending = pending;
  head.work = pending == kPendingNone ? 0 : head.work;
  head.afterUpdate = 0;
  head.body = 0;
  head.bodyCrc = 0;
  head.stateCrc = 0;
  head.written = {};
  for (long& l : head.lengths) l = -1;
  bool ok = writeHeader(s, head) && syncJournal(s);
  if (s.journal.scrub) {  // the body's bytes are overwritten before the file lets them go
    struct stat st;
    long end = s.fs.fstat(s.journal.fd, &st) == 0 ? static_cast<long>(st.st_size) : 0;
    std::vector<unsigned char> zeros(static_cast<size_t>(std::min(std::max(end - kJournalHeader, 0L), kCopyBlock)));
    for (long at = kJournalHeader; at < end && ok;) {
      long k = std::min(end - at, static_cast<long>(zeros.size()));
      ok = writeFully(s.fs, s.journal.fd, zeros.data(), k, at);
      at += k;
    }
    ok = syncJournal(s) && ok;
    s.journal.scrub = false;
  }
  s.fs.resize(s.journal.fd, kJournalHeader);  // the body is no longer read
  return ok;
}

// Writes the kept bytes back (the last kept first), cuts what grew, syncs the store
// files, then clears the journal. False with *failure saying what failed: the journal
// then stays, and the store refuses every write until it is put back or set aside.
bool putBack(Store& s, const JournalHeader& h, const std::vector<Range>& ranges, std::string* failure) {
  Journal& j = s.journal;
  long largest = 0;  // the buffer holds the largest range, up to a block
  for (const Range& r : ranges) largest = std::max(largest, std::min(r.n, kCopyBlock));
  std::vector<unsigned char> buf(static_cast<size_t>(largest));
  auto fail = [&](const std::string& what) {
    if (failure->empty()) failure->assign(what + ": " + std::strerror(errno ? errno : EIO));
  };
  for (auto r = ranges.rbegin(); r != ranges.rend(); ++r) {
    StoreFile f = static_cast<StoreFile>(r->file);
    for (long done = 0; done < r->n;) {
      long k = std::min(r->n - done, kCopyBlock);
      if (readFully(s.fs, j.fd, buf.data(), k, r->at + done) != k) fail(std::string("cannot read ") + kJournalFile);
      else if (!storeWrite(s, f, buf.data(), k, r->offset + done)) fail(std::string("cannot write ") + storeName(f));
      done += k;
    }
  }
  for (int i = 0; i < kFiles; ++i)
    if (long l = fileLength(s, static_cast<StoreFile>(i)); h.lengths[i] >= 0 && l > h.lengths[i])
      if (!resizeStore(s, static_cast<StoreFile>(i), h.lengths[i])) fail("cannot cut " + fileName(i));
  for (StoreFile f : kAllStoreFiles) flushStore(s, f);
  if (!syncStoreFiles(s)) fail("cannot sync the store files");
  j.head = h;
  if (!failure->empty() || !clearPending(s, h.afterUpdate ? kPendingIndexUpdate : kPendingNone)) {
    fail(std::string("cannot write ") + kJournalFile);
    j.stuck = true;
    return false;
  }
  return true;
}

// Opens the journal by name for reading only, never through a link or blocking on a
// pipe; -1 when there is none or it is no regular file.
int openForReading(const Store& s) {
  int fd = s.fs.open(s.path(kJournalFile).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat st;
  if (fd >= 0 && (s.fs.fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    s.fs.close(fd);
    fd = -1;
  }
  return fd;
}

std::string errorText() { return std::strerror(errno ? errno : EIO); }

}  // namespace

const char* workName(StoreWork work) {
  int w = static_cast<int>(work);
  return w >= 0 && w < kWorkKinds ? kWork[w].name : kWork[0].name;
}

JournalState readJournalState(const Store& s) {
  JournalHeader h;
  std::string why;
  bool own = s.journal.fd >= 0;
  int fd = own ? s.journal.fd : openForReading(s);
  if (fd < 0) return {};
  JournalState st;
  st.exists = true;
  HeaderRead read = readHeader(s.fs, fd, &h, &why);
  if (!own) s.fs.close(fd);
  if (read == HeaderRead::kEmpty) return st;
  if (read == HeaderRead::kDamaged) {
    st.unclean = true;
    return st;
  }
  st.unclean = h.holder != 0;
  st.indexUpdate = h.pending == kPendingIndexUpdate;
  st.rollback = h.pending == kPendingRollback;
  if (h.pending != kPendingNone) st.work = static_cast<StoreWork>(h.work);
  return st;
}

JournalCheck inspectJournal(const Store& s) {
  bool own = s.journal.fd >= 0;
  int fd = own ? s.journal.fd : openForReading(s);
  if (fd < 0) return {};
  StoreIdentity mine;
  IdentityRead found = readIdentity(s.fs, s.path(kIdentityFile), &mine);
  JournalHeader h;
  std::vector<Range> ranges;
  JournalCheck c = checkJournal(s, fd, mine, found, &h, &ranges);
  if (!own) s.fs.close(fd);
  return c;
}

std::string setJournalAside(Store& s, std::string* why) {
  Journal& j = s.journal;
  char stamp[32];
  std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H%M%S", &t);
  std::string name = std::string(kJournalSetAside) + stamp;
  struct stat st;
  for (int n = 2; s.fs.lstat(s.path(name.c_str()).c_str(), &st) == 0; ++n)
    name = std::string(kJournalSetAside) + stamp + "-" + std::to_string(n);
  if (s.fs.rename(s.path(kJournalFile).c_str(), s.path(name.c_str()).c_str()) != 0) {
    *why = std::string("it cannot be renamed: ") + errorText();
    return "";
  }
  s.fs.syncDir(s.path(kStoreDir).c_str());
  if (j.fd >= 0) s.fs.close(j.fd);
  StoreIdentity identity = j.identity;
  bool held = j.held;
  j = Journal{};
  j.identity = identity;
  j.held = held;
  j.fd =
      s.fs.open(s.path(kJournalFile).c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  if (j.fd < 0) {
    *why = std::string("no new journal can be made: ") + errorText();
    return "";
  }
  s.fs.syncDir(s.path(kStoreDir).c_str());
  if (held) markStoreHeld(s);
  return name;
}

bool journalStuck(const Store& s) { return s.journal.stuck; }

JournalRecovery recoverJournal(Store& s) {
  JournalRecovery out;
  Journal& j = s.journal;
  if (j.fd < 0) return out;
  IdentityRead found = readIdentity(s.fs, s.path(kIdentityFile), &j.identity);
  JournalHeader h;
  std::vector<Range> ranges;
  JournalCheck c = checkJournal(s, j.fd, j.identity, found, &h, &ranges);
  out.found = c.state;
  out.found.exists = !j.made;
  j.head = c.verdict == JournalCheck::kSetAside ? JournalHeader{} : h;
  if (c.verdict == JournalCheck::kSetAside) {
    // Nothing it says is taken: how the last holder left the store is not known.
    out.found.unclean = true;
    std::string why;
    out.setAsideAs = setJournalAside(s, &why);
    out.why = c.why;
    out.outcome = JournalRecovery::kSetAside;
    if (out.setAsideAs.empty()) {
      out.outcome = JournalRecovery::kStuck;
      out.why = c.why + "; and " + why;
      j.stuck = true;
    }
  } else if (c.verdict == JournalCheck::kPutBack) {
    out.outcome = putBack(s, h, ranges, &out.why) ? JournalRecovery::kPutBack : JournalRecovery::kStuck;
  }
  // A store without an identity gets one, unless a journal waits to be put back onto the
  // store as it is now (a journal of an earlier build is taken only while there is none).
  if (found != IdentityRead::kFound && !j.stuck) {
    StoreIdentity made = newIdentity(s.fs);
    if (writeIdentity(s.fs, s.path(kIdentityFile), made, false)) {
      j.identity = made;
      out.identityMade = true;
    } else {
      out.identityProblem = std::string("cannot write ") + kIdentityFile + ": " + errorText();
      j.identity = {};
    }
  }
  return out;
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
  // A journal is kept only for a store that knows its identity, and only once whatever
  // the last holder left is put right.
  if (j.fd < 0 || j.stuck || j.active || j.head.pending == kPendingRollback || !j.identity.known()) return false;
  // What earlier actions wrote is durable, and their index-update mark cleared, before
  // the journal notes the files as they are.
  if (!settleIndexes(s)) return false;
  j.begun = j.head;
  j.begun.pending = kPendingRollback;
  j.begun.work = static_cast<int>(work);
  j.begun.afterUpdate = j.head.pending == kPendingIndexUpdate ? 1 : 0;
  for (int i = 0; i < kFiles; ++i) j.begun.lengths[i] = s.fd[i] >= 0 ? fileLength(s, static_cast<StoreFile>(i)) : -1;
  Heads heads;
  readHeads(s, j.begun.lengths, -1, {}, &heads);
  j.begun.stateCrc = heads.crc;
  j.kept.clear();
  for (int i = 0; i < kFiles; ++i) {
    j.keptSet[i].clear();
    j.sealedSet[i].clear();
  }
  j.sealedRanges = 0;
  j.bodyEnd = kJournalHeader;
  j.bodyCrc = crc32(0, nullptr, 0);
  j.stateDrawn = false;
  j.active = true;
  return true;
}

bool journalActive(const Store& s) { return s.journal.active; }

void journalScrubKept(Store& s) { s.journal.scrub = true; }

bool journalKeep(Store& s, StoreFile f, long offset, long n) {
  Journal& j = s.journal;
  int i = static_cast<int>(f);
  if (!j.active || i < 0 || i >= kFiles || s.fd[i] < 0 || offset < 0 || n < 0 || n > LONG_MAX - offset) return false;
  long end = std::min(offset + n, j.begun.lengths[i]);  // bytes past the noted length are cut off again
  // What an earlier call kept holds the older bytes already: only the rest is kept, so
  // that no two ranges overlap.
  std::vector<unsigned char> buf;
  for (auto [from, to] : gapsIn(j.keptSet[i], offset, end)) {
    long len = to - from;
    unsigned char head24[kJournalRangeHead] = {};
    putBE32(head24, static_cast<unsigned>(i));
    put64(head24 + 8, static_cast<uint64_t>(from));
    put64(head24 + 16, static_cast<uint64_t>(len));
    if (!writeFully(s.fs, j.fd, head24, kJournalRangeHead, j.bodyEnd)) return false;
    j.bodyCrc = crcOf(head24, kJournalRangeHead, j.bodyCrc);
    long at = j.bodyEnd + kJournalRangeHead;
    buf.resize(static_cast<size_t>(std::min(len, kCopyBlock)));
    for (long done = 0; done < len;) {
      long k = std::min(len - done, kCopyBlock);
      storeRead(s, f, buf.data(), k, from + done);
      if (!writeFully(s.fs, j.fd, buf.data(), k, at)) return false;
      j.bodyCrc = crcOf(buf.data(), k, j.bodyCrc);
      at += k;
      done += k;
    }
    j.kept.push_back({i, from, len, j.bodyEnd + kJournalRangeHead});
    j.keptSet[i][from] = to;
    j.bodyEnd = at;
  }
  return true;
}

bool journalSeal(Store& s) {
  Journal& j = s.journal;
  if (!j.active) return false;
  // The first seal of an operation gives the store a new state number, durable before
  // the header that names it: a journal fits only the store as this operation left it.
  if (!j.stateDrawn) {
    StoreIdentity next = j.identity;
    next.state = s.fs.tag();
    if (next.state == j.identity.state) ++next.state;
    if (!writeIdentity(s.fs, s.path(kIdentityFile), next, true)) return false;
    j.identity = next;
    j.stateDrawn = true;
  }
  // The kept bytes are durable before the header that makes them count.
  if (!syncJournal(s)) return false;
  JournalHeader h = j.begun;
  h.holder = j.head.holder;
  h.body = j.bodyEnd - kJournalHeader;
  h.bodyCrc = static_cast<unsigned>(j.bodyCrc);
  h.written = j.identity;
  if (!writeHeader(s, h) || !syncJournal(s)) return false;
  j.head = h;
  for (size_t k = j.sealedRanges; k < j.kept.size(); ++k)
    j.sealedSet[j.kept[k].file][j.kept[k].offset] = j.kept[k].offset + j.kept[k].n;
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
  j.active = false;
  if (j.head.pending != kPendingRollback) {  // never sealed: nothing was written but growth
    for (int i = 0; i < kFiles; ++i)
      if (long l = fileLength(s, static_cast<StoreFile>(i)); j.begun.lengths[i] >= 0 && l > j.begun.lengths[i])
        resizeStore(s, static_cast<StoreFile>(i), j.begun.lengths[i]);
    return syncStoreFiles(s);
  }
  std::vector<Range> ranges;
  for (size_t k = 0; k < j.sealedRanges; ++k)
    ranges.push_back({j.kept[k].file, j.kept[k].offset, j.kept[k].n, j.kept[k].at});
  std::string failure;
  return putBack(s, j.head, ranges, &failure);
}

bool journalCovers(const Store& s, StoreFile f, long offset, long n) {
  const Journal& j = s.journal;
  int i = static_cast<int>(f);
  if (!j.active || i < 0 || i >= kFiles) return true;
  long end = std::min(offset + n, j.begun.lengths[i]);
  return offset >= end || gapsIn(j.sealedSet[i], offset, end).empty();
}
