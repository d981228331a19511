#include "tests/support/powercut.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "store/deleted.h"
#include "store/index.h"
#include "store/journal.h"
#include "store/keys.h"
#include "store/record.h"
#include "store/storefiles.h"
#include "store/storeio.h"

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

Change change(Change::Kind kind, const std::string& path) {
  Change c;
  c.kind = kind;
  c.path = path;
  return c;
}

PowerCut plan;
std::vector<Change> changes;
std::string breaches;

// Whether the program has stopped at the cut (PowerCut::halt): the operation fails.
bool halted() {
  if (!plan.halt || plan.at < 0 || static_cast<long>(changes.size()) < plan.at) return false;
  errno = EIO;
  return true;
}

std::string pathOf(int fd) {
  char link[64], target[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, target, sizeof target);
  return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

long lengthOf(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 ? static_cast<long>(st.st_size) : 0;
}

std::string bytesOf(int fd, long offset, long n) {
  std::string b(static_cast<size_t>(n > 0 ? n : 0), '\0');
  ssize_t got = n > 0 ? pread(fd, b.data(), b.size(), offset) : 0;
  b.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return b;
}

FILE* storeFileOf(int fd) {
  for (FILE* f : {recordFile, nameIndexFile, postIndexFile, phoneIndexFile, deletedFile, keysFile})
    if (f && fileno(f) == fd) return f;
  return nullptr;
}

void checkJournal(int fd, long offset, long n, const char* what) {
  FILE* f = storeFileOf(fd);
  if (f && !journalCovers(f, offset, n))
    breaches += std::string(what) + " of " + std::to_string(n) + " bytes at " + std::to_string(offset) + " of " +
                storeName(f) + " with no journal behind it\n";
}

ssize_t recordWrite(int fd, const void* buf, size_t n, off_t offset) {
  if (halted()) return -1;
  checkJournal(fd, offset, static_cast<long>(n), "a write");
  Change c = change(Change::Write, pathOf(fd));
  c.offset = offset;
  c.oldLength = lengthOf(fd);
  long inside = std::min<long>(offset + static_cast<long>(n), c.oldLength) - offset;
  c.before = bytesOf(fd, offset, inside);
  c.after.assign(static_cast<const char*>(buf), n);
  changes.push_back(std::move(c));
  return pwrite(fd, buf, n, offset);
}

int recordResize(int fd, off_t length) {
  if (halted()) return -1;
  long old = lengthOf(fd);
  if (length < old) checkJournal(fd, length, old - length, "a cut");
  Change c = change(Change::Resize, pathOf(fd));
  c.offset = length;
  c.oldLength = old;
  if (length < old) c.before = bytesOf(fd, length, old - length);
  changes.push_back(std::move(c));
  return ftruncate(fd, length);
}

int recordSync(int fd) {
  if (halted()) return -1;
  changes.push_back(change(Change::Sync, pathOf(fd)));
  return 0;  // nothing real is needed: the cut is simulated
}

int recordCreate(const char* path) {
  if (halted()) return -1;
  bool existed = access(path, F_OK) == 0;
  int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  Change c = change(Change::Create, fd >= 0 ? pathOf(fd) : std::string(path));
  c.existed = existed;
  changes.push_back(std::move(c));
  return fd;
}

int recordSyncDir(const char* path) {
  if (halted()) return -1;
  char full[4096];
  changes.push_back(change(Change::SyncDir, realpath(path, full) ? std::string(full) : std::string(path)));
  return 0;
}

// The absolute form of a path whose last name may not be there yet.
std::string fullPath(const char* path) {
  std::string p = path, dir = p.rfind('/') == std::string::npos ? "." : p.substr(0, p.rfind('/'));
  char full[4096];
  return (realpath(dir.c_str(), full) ? std::string(full) : dir) + "/" + p.substr(p.rfind('/') + 1);
}

std::string wholeFile(const std::string& path) {
  std::string b;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[65536];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) b.append(buf, n);
    std::fclose(f);
  }
  return b;
}

int recordRename(const char* from, const char* to, bool exchange) {
  if (halted()) return -1;
  Change c = change(Change::Rename, fullPath(to));
  c.from = fullPath(from);
  c.exchange = exchange;
  struct stat st;
  c.existed = !exchange && lstat(to, &st) == 0 && S_ISREG(st.st_mode);
  if (c.existed) c.before = wholeFile(c.path);
  int r = kSystemIo.rename(from, to, exchange);
  if (r == 0) changes.push_back(std::move(c));
  return r;
}

const StoreIo kRecordingIo = {recordWrite, recordResize, recordSync, recordCreate, recordSyncDir, recordRename};

int noSync(int) { return 0; }
int noSyncDir(const char*) { return 0; }
const StoreIo kSynclessIo = {kSystemIo.write,  kSystemIo.resize, noSync,
                             kSystemIo.create, noSyncDir,        kSystemIo.rename};
const StoreIo* outside = nullptr;  // the seam outside recording

std::string dirOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

void writeBytes(const std::string& path, long offset, const std::string& b) {
  int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return;
  if (!b.empty() && pwrite(fd, b.data(), b.size(), offset) != static_cast<ssize_t>(b.size()))
    std::perror(path.c_str());
  close(fd);
}

void cutTo(const std::string& path, long length) {
  if (truncate(path.c_str(), length) != 0 && access(path.c_str(), F_OK) == 0) std::perror(path.c_str());
}
}  // namespace

void startRecording(const PowerCut& cut) {
  plan = cut;
  changes.clear();
  breaches.clear();
  setStoreIo(&kRecordingIo);
}

long recordedOperations() { return static_cast<long>(changes.size()); }

void syncNothing(bool on) {
  outside = on ? &kSynclessIo : nullptr;
  setStoreIo(outside);
}

void stopRecording() { setStoreIo(outside); }

std::string journalBreaches() { return breaches; }

void cutPower() {
  closeStoreFiles();  // what closing writes comes after the cut and is taken back with the rest
  setStoreIo(outside);
  long cut = plan.at < 0 ? static_cast<long>(changes.size())
                         : std::min<long>(plan.at, static_cast<long>(changes.size()));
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
        writeBytes(c.path, c.offset, c.before);
        if (c.offset + static_cast<long>(c.after.size()) > c.oldLength) cutTo(c.path, c.oldLength);
        break;
      case Change::Resize:
        if (c.offset < c.oldLength) writeBytes(c.path, c.offset, c.before);
        else cutTo(c.path, c.oldLength);
        break;
      case Change::Create: lost.push_back(c.path); break;
      case Change::Rename:
        kSystemIo.rename(c.path.c_str(), c.from.c_str(), c.exchange);
        if (c.existed) {
          FILE* f = std::fopen(c.path.c_str(), "wb");
          if (f) std::fwrite(c.before.data(), 1, c.before.size(), f);
          if (f) std::fclose(f);
        }
        break;
      default: break;
    }
  }
  if (plan.tear && torn >= 0) {
    // The disk wrote the first sectors of the write and no more: up to one of the
    // 512-byte boundaries inside it, or all of a write that lies inside one sector.
    const Change& c = changes[torn];
    long end = c.offset + static_cast<long>(c.after.size());
    std::vector<long> bounds;
    for (long b = (c.offset / 512 + 1) * 512; b < end; b += 512) bounds.push_back(b);
    long keep = bounds.empty() ? end : bounds[plan.seed % bounds.size()];
    std::string part = c.after.substr(0, static_cast<size_t>(keep - c.offset));
    writeBytes(c.path, c.offset, part);
  }
  for (const std::string& p : lost) std::remove(p.c_str());
  changes.clear();
}
