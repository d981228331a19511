#include "tools/companions/toolstore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "store/deleted.h"
#include "store/index.h"
#include "store/keys.h"
#include "store/layout.h"
#include "store/paths.h"
#include "store/recovery.h"
#include "store/restore.h"
#include "store/snapshot.h"
#include "store/storeio.h"
#include "tools/companions/progress.h"
#include "tools/companions/report.h"

namespace {
// The files a repair can make again, each with the bytes of its header as quorbanel-init
// makes it: the count 0 (an index's header entry is a whole entry).
struct Remakable {
  const char* path;
  long header;
};
constexpr Remakable kRemakable[] = {
    {kNameIndexFile, kEntry}, {kPostIndexFile, kEntry}, {kPhoneIndexFile, kEntry}, {kDeletedFile, kDeletedEntry}};

// Makes a file again in its empty layout when it is missing or too short to hold its
// header; `was` then says what it was. Returns "" or what went wrong.
std::string remake(StoreFs& fs, const std::string& dir, const Remakable& file, std::string& was) {
  std::string path = storePath(dir, file.path);
  struct stat st;
  if (fs.stat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode) || st.st_size >= file.header) return "";
    was = st.st_size == 0 ? "empty" : "held " + std::to_string(st.st_size) + " bytes";
  } else if (errno == ENOENT) {
    was = "missing";
  } else {
    return std::string(file.path) + ": " + std::strerror(errno);
  }
  std::string bytes(static_cast<size_t>(file.header), '\0');
  int fd = fs.open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  bool ok = fd >= 0 && writeFully(fs, fd, bytes.data(), static_cast<long>(bytes.size()), 0);
  int why = errno;
  if (fd >= 0 && fs.close(fd) != 0 && ok) ok = false, why = errno;
  if (!ok) return std::string("cannot write ") + file.path + ": " + std::strerror(why);
  return "";
}

// Pads a keys file shorter than its layout with zeros, the empty names the layout has
// there, as the program needs it whole to start; `was` then says what it held. Returns ""
// or what went wrong. A missing keys file is not made: its names would be lost for good.
std::string padKeys(StoreFs& fs, const std::string& dir, std::string& was) {
  std::string path = storePath(dir, kKeysFile);
  struct stat st;
  if (fs.stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size >= kKeysBytes) return "";
  std::string zeros(static_cast<size_t>(kKeysBytes - st.st_size), '\0');
  int fd = fs.open(path.c_str(), O_WRONLY | O_CLOEXEC);
  bool ok = fd >= 0 && writeFully(fs, fd, zeros.data(), static_cast<long>(zeros.size()), st.st_size);
  int why = errno;
  if (fd >= 0 && fs.close(fd) != 0 && ok) ok = false, why = errno;
  if (!ok) return std::string("cannot write ") + kKeysFile + ": " + std::strerror(why);
  was = "held " + std::to_string(st.st_size) + " bytes";
  return "";
}

// What the tools say about a store that could not be opened.
std::string openProblem(const char* dir, const OpenFailure& failure) {
  if (failure.held)
    return std::string("the store in ") + dir + " is in use: the program (or another tool) has it open";
  if (!failure.missing && !failure.error) return std::string(dir) + "/" + failure.file + " " + failure.problem;
  std::string why =
      std::string(dir) + "/" + failure.file + ": " + std::strerror(failure.error ? failure.error : ENOENT);
  return failure.missing ? why + " (quorbanel-init DIR makes a working directory)" : why;
}

// A directory a tool can name its files by: one that is there. A restore that a kill or a
// power cut interrupted there is finished first.
std::string enter(StoreFs& fs, const char* dir) {
  struct stat st;
  if (fs.stat(dir, &st) != 0) return std::string("cannot enter ") + dir + ": " + std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return std::string("cannot enter ") + dir + ": " + std::strerror(ENOTDIR);
  if (std::string done = finishRestore(fs, dir); !done.empty()) std::fprintf(stderr, "%s: %s\n", dir, done.c_str());
  return "";
}

// The tools tell the user nothing of the store's notes but a write that failed.
void nameFailedWrites(StoreNote note, const char* file) {
  if (note == StoreNote::kWriteFailed) std::fprintf(stderr, "Cannot write %s\n", file ? file : "a store file");
}
}  // namespace

std::unique_ptr<Store> openTools(StoreFs& fs, const char* dir, StoreAccess access, std::string* problem) {
  if (*problem = enter(fs, dir); !problem->empty()) return nullptr;
  OpenFailure failure;
  std::unique_ptr<Store> store = Store::open(fs, dir, access, &failure);
  if (!store) {
    *problem = openProblem(dir, failure);
    return nullptr;
  }
  store->listener = nameFailedWrites;
  if (access != StoreAccess::kUpdate) return store;
  // What a cut-short run left is put right first. A journal set aside is said and the
  // tool goes on; one that could not be put back stops it, as nothing may be written
  // on top of what it would put back.
  StoreStart start = recoverStore(*store, false);
  std::vector<std::string> lines = journalReport(start, dir);
  if (start.recovery == Recovery::kStuck) {
    *problem = lines.empty() ? std::string(kJournalFile) + " could not be put back" : lines.front();
    return nullptr;
  }
  for (const std::string& line : lines) reportLine(stderr, "%s\n", line.c_str());
  return store;
}

std::unique_ptr<Store> openToolsForRepair(StoreFs& fs, const char* dir, std::vector<std::string>& remade,
                                          StoreStart* start, std::string* problem) {
  if (*problem = enter(fs, dir); !problem->empty()) return nullptr;
  OpenFailure failure;
  std::unique_ptr<Store> store = Store::openRecordFile(fs, dir, StoreAccess::kUpdate, &failure);
  if (!store) {
    *problem = openProblem(dir, failure);
    return nullptr;
  }
  store->listener = nameFailedWrites;
  snapshotBeforeWork(fs, dir, "repair");  // under the lock, before anything is made again or put right
  // Made again only under the lock, beside the record file from which the rebuild fills
  // them (setting its count first when the file does not bear it out).
  for (const Remakable& file : kRemakable) {
    std::string was;
    if (*problem = remake(fs, dir, file, was); !problem->empty()) return nullptr;
    if (!was.empty())
      remade.push_back(std::string("made again in its empty layout: ") + file.path + " (" + was + ")");
  }
  std::string keysWere;
  if (*problem = padKeys(fs, dir, keysWere); !problem->empty()) return nullptr;
  if (!keysWere.empty())
    remade.push_back(std::string("padded with zeros to ") + std::to_string(kKeysBytes) +
                     " bytes, the empty names of its layout: " + kKeysFile + " (" + keysWere + ")");
  if (!store->openOtherFiles(&failure)) {
    *problem = openProblem(dir, failure);
    return nullptr;
  }
  *start = recoverStore(*store, false);
  return store;
}

bool storeInUse(const Store& store) {
  int fd = store.fd[static_cast<int>(StoreFile::kRecords)];
  if (store.fs.lock(fd, LOCK_SH | LOCK_NB) != 0) return errno == EWOULDBLOCK;
  store.fs.lock(fd, LOCK_UN);  // only tried: a reading tool never holds the store
  return false;
}

std::string recordFileProblem(const Store& store) {
  int count = store.recordCount;
  if (count < 0 || count > kMaxRecords)
    return std::string(kRecordFile) + ": the record count " + std::to_string(count) + " is outside 0.." +
           std::to_string(kMaxRecords);
  long slots = fileLength(store, StoreFile::kRecords) / kSlot - 1;
  if (slots < count)
    return std::string(kRecordFile) + ": the header counts " + std::to_string(count) +
           " records but the file holds " + std::to_string(slots < 0 ? 0 : slots) + " slots";
  return "";
}

std::string recordsWritableProblem(const Store& store, const char* dir) {
  std::string problem = recordFileProblem(store);
  if (int last = problem.empty() ? lastSlotWithRecord(store, store.recordCount) : 0; last > 0)
    problem = std::string(kRecordFile) + ": slot " + std::to_string(last) + " after the record count " +
              std::to_string(store.recordCount) + " holds a record";
  if (problem.empty()) return "";
  return problem + "; run quorbanel-check --repair " + dir + " first";
}

void visitAllSlots(const Store& store, const char* what, const SlotVisit& visit) {
  Progress bar(what);
  const int count = store.recordCount;
  visitSlots(
      store, 1, count,
      [&](int r, const unsigned char* slot, long n) {
        bar.step(r, count);
        return visit(r, slot, n);
      },
      SlotReading::kCopied);
}

std::string absolutePath(const char* path) {
  if (path[0] == '/') return path;
  char here[PATH_MAX];
  if (!getcwd(here, sizeof here)) return "";
  return std::string(here) + "/" + path;
}

std::string outputProblem(const Store& store, const std::string& out, const char* shown) {
  StoreFs& fs = store.fs;
  struct stat st;
  if (fs.stat(out.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return std::string("cannot write ") + shown + ": it is a directory";
    for (StoreFile f : kAllStoreFiles) {
      struct stat held;
      int fd = store.fd[static_cast<int>(f)];
      if (fd >= 0 && fs.fstat(fd, &held) == 0 && held.st_dev == st.st_dev && held.st_ino == st.st_ino)
        return std::string("refusing to write ") + shown + ": it is the store's own file " + storeName(f);
    }
  }
  size_t slash = out.rfind('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : out.substr(0, slash);
  struct stat in, db;
  if (fs.stat(dir.c_str(), &in) == 0 && fs.stat(store.path(kStoreDir).c_str(), &db) == 0 && in.st_dev == db.st_dev &&
      in.st_ino == db.st_ino)
    return std::string("refusing to write ") + shown + ": it lies in the store's folder " + kStoreDir +
           "/, which holds only the store's files";
  struct stat journal;  // not open while the store is only read, so found by its name: under another name, a link
  if (fs.stat(out.c_str(), &st) == 0 && fs.stat(store.path(kJournalFile).c_str(), &journal) == 0 &&
      journal.st_dev == st.st_dev && journal.st_ino == st.st_ino)
    return std::string("refusing to write ") + shown + ": it is the store's own file " + kJournalFile;
  return "";
}
