#include "tests/support/powercut.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "shell/shell.h"
#include "store/layout.h"
#include "store/storeio.h"
#include "tests/support/forwardfs.h"
#include "tests/support/workdir.h"

namespace {
// One recorded operation and what taking it back needs.
struct Change {
  enum Kind { Write, Resize, Sync, Create, SyncDir } kind = Write;
  std::string path;     // the file (a directory for SyncDir)
  long offset = 0;      // Write: where; Resize: the new length
  long oldLength = 0;   // the file's length before
  std::string before;   // the bytes it overwrote or cut off (inside the old length)
  std::string after;    // Write: the bytes written
  bool existed = true;  // Create: the file was there already
};

// A path as the store names it, without "./" in front.
std::string plain(const char* path) {
  std::string p = path;
  while (p.compare(0, 2, "./") == 0) p.erase(0, 2);
  return p;
}
std::string dirOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}
// The store files and the journal are what the harness records and cuts: what the
// seam writes elsewhere (reports, lists) was never part of the store's durability.
bool inStore(const std::string& path) { return path.compare(0, 3, "db/") == 0; }
// The journal's number of a store file (0..5), or -1.
int storeFileNumber(const std::string& path) {
  constexpr const char* kFiles[6] = {kRecordFile,     kNameIndexFile, kPostIndexFile,
                                     kPhoneIndexFile, kDeletedFile,   kKeysFile};
  for (int i = 0; i < 6; ++i)
    if (path == kFiles[i]) return i;
  return -1;
}

class PowerCutFs final : public ForwardingFs {
 public:
  PowerCutFs(StoreFs& base, bool syncless) : ForwardingFs(base), syncless_(syncless) {}

  PowerCut plan;
  bool recording = false;
  std::vector<Change> changes;
  std::string breaches;

  int open(const char* path, int flags, mode_t mode) override {
    std::string p = plain(path);
    struct stat st;
    bool made = recording && inStore(p) && (flags & O_CREAT);
    bool existed = made && base().stat(path, &st) == 0;
    int fd = base().open(path, flags, mode);
    if (fd >= 0) paths_[fd] = p;
    if (made && fd >= 0) {
      Change c = change(Change::Create, p);
      c.existed = existed;
      changes.push_back(std::move(c));
    }
    return fd;
  }
  int close(int fd) override {
    paths_.erase(fd);
    locked_.erase(fd);
    return base().close(fd);
  }
  int lock(int fd, int operation) override {
    int r = base().lock(fd, operation);
    if (r == 0 && (operation & LOCK_EX)) locked_.insert(fd);
    if (r == 0 && (operation & LOCK_UN)) locked_.erase(fd);
    return r;
  }
  ssize_t pwrite(int fd, const void* buf, size_t n, off_t at) override {
    std::string p = pathOf(fd);
    if (!recording || !inStore(p)) return base().pwrite(fd, buf, n, at);
    check(p, at, static_cast<long>(n), "a write");
    Change c = change(Change::Write, p);
    c.offset = at;
    c.oldLength = lengthOf(fd);
    long inside = std::min<long>(at + static_cast<long>(n), c.oldLength) - at;
    c.before = bytesOf(fd, at, inside);
    c.after.assign(static_cast<const char*>(buf), n);
    changes.push_back(std::move(c));
    return base().pwrite(fd, buf, n, at);
  }
  int resize(int fd, off_t length) override {
    std::string p = pathOf(fd);
    if (!recording || !inStore(p)) return base().resize(fd, length);
    long old = lengthOf(fd);
    if (length < old) check(p, length, old - length, "a cut");
    Change c = change(Change::Resize, p);
    c.offset = length;
    c.oldLength = old;
    if (length < old) c.before = bytesOf(fd, length, old - length);
    changes.push_back(std::move(c));
    return base().resize(fd, length);
  }
  int sync(int fd) override {
    std::string p = pathOf(fd);
    if (recording && inStore(p)) {
      changes.push_back(change(Change::Sync, p));
      return 0;  // nothing real is needed: the cut is simulated
    }
    return recording || syncless_ ? 0 : base().sync(fd);
  }
  int syncDir(const char* path) override {
    std::string p = plain(path);
    if (recording && (p == kStoreDir || inStore(p))) {
      changes.push_back(change(Change::SyncDir, p));
      return 0;
    }
    return recording || syncless_ ? 0 : base().syncDir(path);
  }

  // Writes bytes and cuts lengths past the harness, as the disk holds them after the cut.
  void writeBytes(const std::string& path, long offset, const std::string& b) {
    int fd = base().open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    if (!b.empty() && !writeFully(base(), fd, b.data(), static_cast<long>(b.size()), offset))
      std::perror(path.c_str());
    base().close(fd);
  }
  void cutTo(const std::string& path, long length) {
    int fd = base().open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    if (base().resize(fd, length) != 0) std::perror(path.c_str());
    base().close(fd);
  }
  void remove(const std::string& path) { base().unlink(path.c_str()); }

 private:
  bool syncless_;
  std::map<int, std::string> paths_;  // the descriptors it opened and their paths
  std::set<int> locked_;              // descriptors holding an exclusive lock

  static Change change(Change::Kind kind, const std::string& path) {
    Change c;
    c.kind = kind;
    c.path = path;
    return c;
  }
  std::string pathOf(int fd) const {
    auto it = paths_.find(fd);
    return it == paths_.end() ? std::string() : it->second;
  }
  long lengthOf(int fd) {
    struct stat st;
    return base().fstat(fd, &st) == 0 ? static_cast<long>(st.st_size) : 0;
  }
  std::string bytesOf(int fd, long offset, long n) {
    std::string b(static_cast<size_t>(n > 0 ? n : 0), '\0');
    b.resize(static_cast<size_t>(n > 0 ? readFully(base(), fd, b.data(), n, offset) : 0));
    return b;
  }
  bool storeLocked() const {
    for (int fd : locked_)
      if (pathOf(fd) == kRecordFile) return true;
    return false;
  }

  // Notes a change of n bytes at offset of a store file that the journal on disk could
  // not undo: while it is sealed, the bytes inside the file's noted length must lie in
  // kept ranges. And a change of a store file while nothing holds the store's lock.
  void check(const std::string& path, long offset, long n, const char* what) {
    int file = storeFileNumber(path);
    if (file < 0) return;
    std::string where =
        std::string(what) + " of " + std::to_string(n) + " bytes at " + std::to_string(offset) + " of " + path;
    if (!storeLocked()) breaches += where + " without the store's lock\n";
    if (!covered(file, offset, n)) breaches += where + " with no journal behind it\n";
  }
  bool covered(int file, long offset, long n) {
    int fd = base().open(kJournalFile, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return true;  // no journal: no journalled operation
    unsigned char h[kJournalHeader];
    bool sealed = readFully(base(), fd, h, kJournalHeader, 0) == kJournalHeader && std::memcmp(h, "QBJL", 4) == 0 &&
                  getBE32(h + kJournalPendingAt) == static_cast<unsigned>(kPendingRollback);
    auto get64 = [](const unsigned char* p) {
      return static_cast<long>(static_cast<unsigned long>(getBE32(p)) << 32 | getBE32(p + 4));
    };
    bool ok = true;
    if (sealed) {
      long end = std::min(offset + n, get64(h + kJournalLengthsAt + 8 * file));
      long bodyEnd = kJournalHeader + get64(h + kJournalBodyAt);
      std::vector<std::pair<long, long>> kept;  // this file's ranges
      for (long at = kJournalHeader; at + kJournalRangeHead <= bodyEnd;) {
        unsigned char r[kJournalRangeHead];
        if (readFully(base(), fd, r, kJournalRangeHead, at) != kJournalRangeHead) break;
        long from = get64(r + 8), len = get64(r + 16);
        if (static_cast<int>(getBE32(r)) == file) kept.emplace_back(from, from + len);
        at += kJournalRangeHead + len;
      }
      for (long at = offset; ok && at < end;) {
        long next = at;
        for (auto [from, to] : kept)
          if (from <= at && at < to) next = std::max(next, to);
        ok = next > at;
        at = next;
      }
    }
    base().close(fd);
    return ok;
  }
};

std::unique_ptr<PowerCutFs> harness;

void install(bool syncless) {
  if (harness) return;
  harness = std::make_unique<PowerCutFs>(filesFs(), syncless);
  setTestFs(harness.get());
}
}  // namespace

void syncNothing(bool on) {
  if (on) {
    install(true);
    return;
  }
  closeOpenStore();  // its seam goes
  setTestFs(nullptr);
  harness.reset();
}

void startRecording(const PowerCut& cut) {
  install(false);
  harness->plan = cut;
  harness->changes.clear();
  harness->breaches.clear();
  harness->recording = true;
}

long recordedOperations() { return harness ? static_cast<long>(harness->changes.size()) : 0; }

void stopRecording() {
  if (harness) harness->recording = false;
}

std::string journalBreaches() { return harness ? harness->breaches : ""; }

void cutPower() {
  closeOpenStore();  // what closing writes comes after the cut and is taken back with the rest
  PowerCutFs& h = *harness;
  h.recording = false;
  std::vector<Change>& changes = h.changes;
  long cut = h.plan.at < 0 ? static_cast<long>(changes.size())
                           : std::min<long>(h.plan.at, static_cast<long>(changes.size()));
  // What made each change durable: the last sync of its file, and of its directory for
  // a file made, before the cut.
  std::map<std::string, long> synced, dirSynced;
  for (long i = 0; i < cut; ++i) {
    if (changes[i].kind == Change::Sync) synced[changes[i].path] = i;
    if (changes[i].kind == Change::SyncDir) dirSynced[changes[i].path] = i;
  }
  auto durable = [&](long i) {
    const Change& c = changes[i];
    auto s = synced.find(c.path);
    if (c.kind == Change::Create) {
      auto d = dirSynced.find(dirOf(c.path));
      return c.existed || (i < cut && d != dirSynced.end() && d->second > i);
    }
    return i < cut && s != synced.end() && s->second > i;
  };
  long torn = -1;  // the last write before the cut that no sync covers
  for (long i = 0; i < cut; ++i)
    if (changes[i].kind == Change::Write && !durable(i)) torn = i;
  std::vector<std::string> lost;  // files made that vanish with their directory entry
  for (long i = static_cast<long>(changes.size()) - 1; i >= 0; --i) {
    const Change& c = changes[i];
    if (durable(i)) continue;
    switch (c.kind) {
      case Change::Write:
        h.writeBytes(c.path, c.offset, c.before);
        if (c.offset + static_cast<long>(c.after.size()) > c.oldLength) h.cutTo(c.path, c.oldLength);
        break;
      case Change::Resize:
        if (c.offset < c.oldLength) h.writeBytes(c.path, c.offset, c.before);
        else h.cutTo(c.path, c.oldLength);
        break;
      case Change::Create: lost.push_back(c.path); break;
      default: break;
    }
  }
  if (h.plan.tear && torn >= 0) {
    // The disk wrote the first sectors of the write and no more: up to one of the
    // 512-byte boundaries inside it, or all of a write that lies inside one sector.
    const Change& c = changes[torn];
    long end = c.offset + static_cast<long>(c.after.size());
    std::vector<long> bounds;
    for (long b = (c.offset / 512 + 1) * 512; b < end; b += 512) bounds.push_back(b);
    long keep = bounds.empty() ? end : bounds[h.plan.seed % bounds.size()];
    std::string part = c.after.substr(0, static_cast<size_t>(keep - c.offset));
    h.writeBytes(c.path, c.offset, part);
  }
  for (const std::string& p : lost) h.remove(p);
  changes.clear();
}
