#include "tools/companions/toolstore.h"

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
#include "store/record.h"
#include "store/recovery.h"
#include "store/restore.h"
#include "store/snapshot.h"
#include "store/storeio.h"
#include "tools/companions/progress.h"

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
std::string remake(const Remakable& file, std::string& was) {
  struct stat st;
  if (stat(file.path, &st) == 0) {
    if (!S_ISREG(st.st_mode) || st.st_size >= file.header) return "";
    was = st.st_size == 0 ? "empty" : "held " + std::to_string(st.st_size) + " bytes";
  } else if (errno == ENOENT) {
    was = "missing";
  } else {
    return std::string(file.path) + ": " + std::strerror(errno);
  }
  std::string bytes(static_cast<size_t>(file.header), '\0');
  FILE* f = std::fopen(file.path, "wbe");
  bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  int why = errno;
  if (f && std::fclose(f) != 0 && ok) ok = false, why = errno;
  if (!ok) return std::string("cannot write ") + file.path + ": " + std::strerror(why);
  return "";
}

// Pads a keys file shorter than its layout with zeros, the empty names the layout has
// there, as the program needs it whole to start; `was` then says what it held. Returns ""
// or what went wrong. A missing keys file is not made: its names would be lost for good.
std::string padKeys(std::string& was) {
  struct stat st;
  if (stat(kKeysFile, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size >= kKeysBytes) return "";
  std::string zeros(static_cast<size_t>(kKeysBytes - st.st_size), '\0');
  FILE* f = std::fopen(kKeysFile, "abe");
  bool ok = f && std::fwrite(zeros.data(), 1, zeros.size(), f) == zeros.size();
  int why = errno;
  if (f && std::fclose(f) != 0 && ok) ok = false, why = errno;
  if (!ok) return std::string("cannot write ") + kKeysFile + ": " + std::strerror(why);
  was = "held " + std::to_string(st.st_size) + " bytes";
  return "";
}

// What the tools say about a store that could not be opened; the files are closed.
std::string openProblem(const char* dir, const OpenFailure& failure) {
  closeStoreFiles();
  if (failure.held)
    return std::string("the store in ") + dir + " is in use: the program (or another tool) has it open";
  if (!failure.missing && !failure.error) return std::string(dir) + "/" + failure.file + " " + failure.problem;
  std::string why =
      std::string(dir) + "/" + failure.file + ": " + std::strerror(failure.error ? failure.error : ENOENT);
  return failure.missing ? why + " (quorbanel-init DIR makes a working directory)" : why;
}

// Enters dir, finishing first a restore that a kill or a power cut interrupted there.
std::string enter(const char* dir) {
  if (chdir(dir) != 0) return std::string("cannot enter ") + dir + ": " + std::strerror(errno);
  if (std::string done = finishRestore("."); !done.empty()) std::fprintf(stderr, "%s: %s\n", dir, done.c_str());
  return "";
}
}  // namespace

std::string openTools(const char* dir, StoreAccess access) {
  if (std::string problem = enter(dir); !problem.empty()) return problem;
  OpenFailure failure;
  if (!openStoreFiles(&failure, access)) return openProblem(dir, failure);
  if (access == StoreAccess::kUpdate) recoverStore(false);  // what a cut-short run left is put right first
  return "";
}

std::string openToolsForRepair(const char* dir, std::vector<std::string>& remade, StoreStart* start) {
  if (std::string problem = enter(dir); !problem.empty()) return problem;
  OpenFailure failure;
  if (!openRecordFile(&failure, StoreAccess::kUpdate)) return openProblem(dir, failure);
  snapshotBeforeWork("repair");  // under the lock, before anything is made again or put right
  // Made again only under the lock, beside the record file from which the rebuild fills
  // them (setting its count first when the file does not bear it out).
  for (const Remakable& file : kRemakable) {
    std::string was;
    if (std::string problem = remake(file, was); !problem.empty()) {
      closeStoreFiles();
      return problem;
    }
    if (!was.empty())
      remade.push_back(std::string("made again in its empty layout: ") + file.path + " (" + was + ")");
  }
  std::string keysWere;
  if (std::string problem = padKeys(keysWere); !problem.empty()) {
    closeStoreFiles();
    return problem;
  }
  if (!keysWere.empty())
    remade.push_back(std::string("padded with zeros to ") + std::to_string(kKeysBytes) +
                     " bytes, the empty names of its layout: " + kKeysFile + " (" + keysWere + ")");
  if (!openOtherStoreFiles(&failure, StoreAccess::kUpdate)) return openProblem(dir, failure);
  *start = recoverStore(false);
  return "";
}

bool storeInUse() {
  int fd = fileno(recordFile);
  if (flock(fd, LOCK_SH | LOCK_NB) != 0) return errno == EWOULDBLOCK;
  flock(fd, LOCK_UN);  // only tried: a reading tool never holds the store
  return false;
}

std::string recordFileProblem() {
  if (recordCount < 0 || recordCount > kMaxRecords)
    return std::string(kRecordFile) + ": the record count " + std::to_string(recordCount) + " is outside 0.." +
           std::to_string(kMaxRecords);
  long slots = fileLength(recordFile) / kSlot - 1;
  if (slots < recordCount)
    return std::string(kRecordFile) + ": the header counts " + std::to_string(recordCount) +
           " records but the file holds " + std::to_string(slots < 0 ? 0 : slots) + " slots";
  return "";
}

std::string recordsWritableProblem(const char* dir) {
  std::string problem = recordFileProblem();
  if (int last = problem.empty() ? lastSlotWithRecord(recordCount) : 0; last > 0)
    problem = std::string(kRecordFile) + ": slot " + std::to_string(last) + " after the record count " +
              std::to_string(recordCount) + " holds a record";
  if (problem.empty()) return "";
  return problem + "; run quorbanel-check --repair " + dir + " first";
}

void visitAllSlots(const char* what, const SlotVisit& visit) {
  Progress bar(what);
  visitSlots(
      1, recordCount,
      [&](int r, const unsigned char* slot, long n) {
        bar.step(r, recordCount);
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

std::string outputProblem(const std::string& out, const char* shown) {
  struct stat st;
  if (stat(out.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return std::string("cannot write ") + shown + ": it is a directory";
    for (FILE* store : {recordFile, nameIndexFile, postIndexFile, phoneIndexFile, deletedFile, keysFile}) {
      struct stat held;
      if (store && fstat(fileno(store), &held) == 0 && held.st_dev == st.st_dev && held.st_ino == st.st_ino)
        return std::string("refusing to write ") + shown + ": it is the store's own file " + storeName(store);
    }
  }
  size_t slash = out.rfind('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : out.substr(0, slash);
  struct stat in, db;
  if (stat(dir.c_str(), &in) == 0 && stat(kStoreDir, &db) == 0 && in.st_dev == db.st_dev && in.st_ino == db.st_ino)
    return std::string("refusing to write ") + shown + ": it lies in the store's folder " + kStoreDir +
           "/, which holds only the store's files";
  struct stat journal;  // not open while the store is only read, so found by its name: under another name, a link
  if (stat(out.c_str(), &st) == 0 && stat(kJournalFile, &journal) == 0 && journal.st_dev == st.st_dev &&
      journal.st_ino == st.st_ino)
    return std::string("refusing to write ") + shown + ": it is the store's own file " + kJournalFile;
  return "";
}
