#include "tests/support/powercut.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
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
  enum Kind { Write, Resize, Sync, Create, SyncDir, Rename } kind = Write;
  std::string path;       // the file (a directory for SyncDir; the new name for Rename)
  std::string from;       // Rename: the old name
  bool exchange = false;  // Rename: the two names swapped
  long offset = 0;        // Write: where; Resize: the new length
  long oldLength = 0;     // the file's length before
  std::string before;     // the bytes it overwrote or cut off (inside the old length)
  std::string after;      // Write: the bytes written
  bool existed = true;    // Create: the file was there already; Rename: a file was at the new name
};

// The name by which every change is recorded, so that a file and its folder's sync meet
// under one name however they were named: on a disk, the absolute form of a path whose
// last name may not be there yet; in memory, the path without "./", "." parts and
// repeated or final "/", as the memory names it.
std::string diskPath(const char* path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  size_t slash = p.rfind('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
  std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
  char full[PATH_MAX];
  std::string d = realpath(dir.c_str(), full) ? std::string(full) : dir;
  if (name == "." || name.empty()) return d;
  return (d == "/" ? "" : d) + "/" + name;
}
std::string memoryPath(const char* path) {
  std::string p = path, out = !p.empty() && p[0] == '/' ? "/" : "";
  for (size_t at = 0; at <= p.size();) {
    size_t end = std::min(p.find('/', at), p.size());
    std::string part = p.substr(at, end - at);
    if (!part.empty() && part != ".") out += (out.empty() || out == "/" ? "" : "/") + part;
    at = end + 1;
  }
  return out.empty() ? "." : out;
}
std::string dirOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}
// The journal's number of a store file of the working directory's store (0..5), or -1:
// the store whose lock and journal the harness checks. Files of the same names elsewhere
// (a restore's staged store) are recorded and cut, not checked.
int storeFileNumber(const std::string& path, const std::string (&files)[6]) {
  for (int i = 0; i < 6; ++i)
    if (path == files[i]) return i;
  return -1;
}

class PowerCutFs final : public ForwardingFs {
 public:
  PowerCutFs(StoreFs& base, bool syncless) : ForwardingFs(base), syncless_(syncless), onDisk_(&base == &systemFs()) {}

  PowerCut plan;
  bool recording = false;
  std::vector<Change> changes;
  std::string breaches;

  // Names the working directory's store files, whose writes are checked, from here on.
  void startIn() {
    constexpr const char* kFiles[6] = {kRecordFile,     kNameIndexFile, kPostIndexFile,
                                       kPhoneIndexFile, kDeletedFile,   kKeysFile};
    for (int i = 0; i < 6; ++i) storeFiles_[i] = nameOf(kFiles[i]);
    journal_ = nameOf(kJournalFile);
  }

  int open(const char* path, int flags, mode_t mode) override {
    std::string p = nameOf(path);
    bool made = recording && (flags & O_CREAT);
    if (made && halted()) return -1;
    struct stat st;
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
    if (!recording) return base().pwrite(fd, buf, n, at);
    if (halted()) return -1;
    recordWrite(fd, at, std::string(static_cast<const char*>(buf), n), "a write");
    return base().pwrite(fd, buf, n, at);
  }
  // A move is the write of its bytes at `to`, as the disk sees it.
  int move(int fd, off_t from, off_t to, size_t n) override {
    if (!recording) return base().move(fd, from, to, n);
    if (halted()) return -1;
    std::string moved = bytesOf(fd, from, static_cast<long>(n));
    moved.resize(n, '\0');  // what lies past the end reads as zeros
    recordWrite(fd, to, std::move(moved), "a move");
    return base().move(fd, from, to, n);
  }
  int resize(int fd, off_t length) override {
    if (!recording) return base().resize(fd, length);
    if (halted()) return -1;
    std::string p = pathOf(fd);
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
    if (recording) {
      if (halted()) return -1;
      changes.push_back(change(Change::Sync, pathOf(fd)));
      return 0;  // nothing real is needed: the cut is simulated
    }
    return syncless_ ? 0 : base().sync(fd);
  }
  int syncDir(const char* path) override {
    if (recording) {
      if (halted()) return -1;
      changes.push_back(change(Change::SyncDir, nameOf(path)));
      return 0;
    }
    return syncless_ ? 0 : base().syncDir(path);
  }
  int rename(const char* from, const char* to) override { return renamed(from, to, false); }
  int exchange(const char* a, const char* b) override { return renamed(a, b, true); }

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
  // Puts a rename back: the name is the old one again, and a file it replaced is there
  // again with its bytes.
  void undoRename(const Change& c) {
    if (c.exchange) base().exchange(c.path.c_str(), c.from.c_str());
    else base().rename(c.path.c_str(), c.from.c_str());
    if (!c.existed) return;
    int fd = base().open(c.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return;
    if (!c.before.empty() && !writeFully(base(), fd, c.before.data(), static_cast<long>(c.before.size()), 0))
      std::perror(c.path.c_str());
    base().close(fd);
  }

 private:
  bool syncless_;
  bool onDisk_;  // over the system's seam, not the memory's
  std::string nameOf(const char* path) const { return onDisk_ ? diskPath(path) : memoryPath(path); }
  std::map<int, std::string> paths_;     // the descriptors it opened and their paths
  std::set<int> locked_;                 // descriptors holding an exclusive lock
  std::string storeFiles_[6], journal_;  // the working directory's store (startIn)

  // Whether the program has stopped at the cut (PowerCut::halt): the operation fails.
  bool halted() {
    if (!plan.halt || plan.at < 0 || static_cast<long>(changes.size()) < plan.at) return false;
    errno = EIO;
    return true;
  }
  int renamed(const char* from, const char* to, bool exchange) {
    if (!recording) return exchange ? base().exchange(from, to) : base().rename(from, to);
    if (halted()) return -1;
    Change c = change(Change::Rename, nameOf(to));
    c.from = nameOf(from);
    c.exchange = exchange;
    struct stat st;
    c.existed = !exchange && base().lstat(to, &st) == 0 && S_ISREG(st.st_mode);
    if (c.existed) c.before = wholeFile(to);
    int r = exchange ? base().exchange(from, to) : base().rename(from, to);
    if (r != 0) return r;
    // The descriptors open below either name are below the other now.
    auto moved = [](std::string& p, const std::string& a, const std::string& b) {
      if (p == a || p.compare(0, a.size() + 1, a + "/") == 0) {
        p = b + p.substr(a.size());
        return true;
      }
      return false;
    };
    for (auto& [fd, p] : paths_)
      if (!moved(p, c.from, c.path) && exchange) moved(p, c.path, c.from);
    changes.push_back(std::move(c));
    return 0;
  }
  std::string wholeFile(const char* path) {
    std::string b;
    int fd = base().open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return b;
    char buf[65536];
    for (long n; (n = readFully(base(), fd, buf, sizeof buf, static_cast<long>(b.size()))) > 0;) b.append(buf, n);
    base().close(fd);
    return b;
  }

  // Records the write of `after` at `at` of the file open on fd, with what it overwrites.
  void recordWrite(int fd, long at, std::string after, const char* what) {
    std::string p = pathOf(fd);
    check(p, at, static_cast<long>(after.size()), what);
    Change c = change(Change::Write, p);
    c.offset = at;
    c.oldLength = lengthOf(fd);
    long inside = std::min<long>(at + static_cast<long>(after.size()), c.oldLength) - at;
    c.before = bytesOf(fd, at, inside);
    c.after = std::move(after);
    changes.push_back(std::move(c));
  }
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
      if (pathOf(fd) == storeFiles_[0]) return true;
    return false;
  }

  // Notes a change of n bytes at offset of a store file that the journal on disk could
  // not undo: while it is sealed, the bytes inside the file's noted length must lie in
  // kept ranges. And a change of a store file while nothing holds the store's lock.
  void check(const std::string& path, long offset, long n, const char* what) {
    int file = storeFileNumber(path, storeFiles_);
    if (file < 0) return;
    std::string where =
        std::string(what) + " of " + std::to_string(n) + " bytes at " + std::to_string(offset) + " of " + path;
    if (!storeLocked()) breaches += where + " without the store's lock\n";
    if (!journalUndoes(file, offset, n)) breaches += where + " with no journal behind it\n";
  }
  bool journalUndoes(int file, long offset, long n) {
    int fd = base().open(journal_.c_str(), O_RDONLY | O_CLOEXEC);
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
  closeOpenStore(shellApp());  // its seam goes
  setTestFs(nullptr);
  harness.reset();
}

void startRecording(const PowerCut& cut) {
  install(false);
  harness->plan = cut;
  harness->startIn();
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
  closeOpenStore(shellApp());  // what closing writes comes after the cut and is taken back with the rest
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
    if (c.kind == Change::Rename) {  // durable once both folders' entries are
      auto to = dirSynced.find(dirOf(c.path)), from = dirSynced.find(dirOf(c.from));
      return i < cut && to != dirSynced.end() && to->second > i && from != dirSynced.end() && from->second > i;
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
      case Change::Rename: h.undoRename(c); break;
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
