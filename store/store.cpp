#include "store/store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "store/deleted.h"
#include "store/index.h"
#include "store/paths.h"
#include "store/record.h"
#include "store/storeio.h"

namespace {
constexpr const char* kNames[kStoreFiles] = {kRecordFile,     kNameIndexFile, kPostIndexFile,
                                             kPhoneIndexFile, kDeletedFile,   kKeysFile};

// Opens a store file. The descriptor is closed on exec so that started programs neither
// hold the store nor its lock. A file that is not there is missing; one that is there but
// cannot be opened (no permission, a read-only file system) comes with the system's
// reason. A folder (or a pipe or a device) in a store file's place is named for what it
// is: read as a file it would give nonsense counts, or never answer.
bool openFile(Store& s, StoreFile f, OpenFailure* failure) {
  const char* name = storeName(f);
  std::string path = s.path(name);
  struct stat st;
  if (s.fs.stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    bool folder = S_ISDIR(st.st_mode);
    *failure = {name, folder ? "is a directory, not a store file" : "is not a regular file, not a store file", false,
                false, 0};
    return false;
  }
  int fd = s.fs.open(path.c_str(), (s.access == StoreAccess::kUpdate ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) {
    *failure = openFailure(name, errno);
    return false;
  }
  s.fd[static_cast<int>(f)] = fd;
  return true;
}

// What a name beside the store files holds when it is no regular file: a folder, a link
// or a pipe or device, each named for what it is; "" for a regular file or nothing.
std::string notAStoreFile(StoreFs& fs, const std::string& path) {
  struct stat st;
  if (fs.lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return "";
  if (S_ISDIR(st.st_mode)) return "is a directory, not a store file";
  if (S_ISLNK(st.st_mode)) return "is a symbolic link, not a store file";
  return "is not a regular file, not a store file";
}

// The journal and the identity file are store files too: a folder, a link, a pipe or a
// device at either name stops the opening as it would at any other store file's, since
// nothing may write the store without its journal, and a journal written through a link
// would land in someone else's file. Opened for update, the journal is opened (made when
// it is missing) never through a link and never blocking on a pipe.
bool openJournalFile(Store& s, OpenFailure* failure) {
  for (const char* name : {kJournalFile, kIdentityFile})
    if (std::string problem = notAStoreFile(s.fs, s.path(name)); !problem.empty()) {
      *failure = {name, problem, false, false, 0};
      return false;
    }
  if (s.access != StoreAccess::kUpdate) return true;
  std::string path = s.path(kJournalFile);
  Journal& j = s.journal;
  j.fd = s.fs.open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (j.fd < 0 && errno == ENOENT) {
    j.fd = s.fs.open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    j.made = j.fd >= 0;
    if (j.made) s.fs.syncDir(s.path(kStoreDir).c_str());  // the journal outlives a power cut from the first write on
  }
  struct stat st;
  if (j.fd >= 0 && (s.fs.fstat(j.fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    s.fs.close(j.fd);
    j.fd = -1;
    *failure = {kJournalFile, "is not a regular file, not a store file", false, false, 0};
    return false;
  }
  if (j.fd < 0) {
    *failure = openFailure(kJournalFile, errno);
    if (failure->missing) *failure = {kJournalFile, "cannot be made", false, false, errno};
    return false;
  }
  return true;
}

void readCapacities(Store& s) {
  readRecordCapacity(s);
  readIndexCapacity(s);
  readDeletedCapacity(s);
}
}  // namespace

const char* storeName(StoreFile f) {
  int i = static_cast<int>(f);
  return i >= 0 && i < kStoreFiles ? kNames[i] : "a store file";
}

OpenFailure openFailure(const char* path, int error) {
  if (error == ENOENT) return {path, "is missing or cannot be opened", true, false, 0};
  return {path, "cannot be opened", false, false, error};
}

std::string Store::path(const char* name) const { return storePath(dir, name); }

std::unique_ptr<Store> Store::openRecordFile(StoreFs& fs, const std::string& dir, StoreAccess access,
                                             OpenFailure* failure) {
  auto s = std::make_unique<Store>(fs, dir, access);
  if (!openFile(*s, StoreFile::kRecords, failure)) return nullptr;
  // Two copies writing one store would corrupt it: the second one stops here.
  if (access == StoreAccess::kUpdate && fs.lock(s->fd[0], LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) *failure = {kRecordFile, "is in use by another copy of the program", false, true, 0};
    else *failure = {kRecordFile, "cannot be locked", false, false, errno};
    return nullptr;
  }
  s->recordCount = readHeaderCount(*s, StoreFile::kRecords);
  return s;
}

bool Store::openOtherFiles(OpenFailure* failure) {
  for (StoreFile f :
       {StoreFile::kNameIndex, StoreFile::kPostIndex, StoreFile::kPhoneIndex, StoreFile::kDeleted, StoreFile::kKeys})
    if (!openFile(*this, f, failure)) return false;
  if (!openJournalFile(*this, failure)) return false;
  indexCount = readHeaderCount(*this, StoreFile::kNameIndex);
  deletedCount = readHeaderCount(*this, StoreFile::kDeleted);
  readCapacities(*this);
  return true;
}

std::unique_ptr<Store> Store::open(StoreFs& fs, const std::string& dir, StoreAccess access, OpenFailure* failure) {
  std::unique_ptr<Store> s = openRecordFile(fs, dir, access, failure);
  if (!s || !s->openOtherFiles(failure)) return nullptr;
  return s;
}

Store::~Store() { closeStore(*this); }

bool keysFileWhole(const Store& s, OpenFailure* failure) {
  if (fileLength(s, StoreFile::kKeys) >= kKeysBytes) return true;
  static_assert(kKeysBytes == 9216, "the message names the size");
  // A new working directory would not mend it; a repair pads it with empty names.
  char* here = realpath(s.dir.c_str(), nullptr);
  *failure = {kKeysFile,
              std::string("is shorter than 9216 bytes; quorbanel-check --repair ") + (here ? here : ".") +
                  " pads it with empty names",
              false, false, 0};
  std::free(here);
  return false;
}

void readStoreCounts(Store& s) {
  s.recordCount = readHeaderCount(s, StoreFile::kRecords);
  s.indexCount = readHeaderCount(s, StoreFile::kNameIndex);
  s.deletedCount = readHeaderCount(s, StoreFile::kDeleted);
  readCapacities(s);
}

void closeStore(Store& s) {
  closeJournal(s);
  for (int& fd : s.fd) {
    if (fd >= 0) s.fs.close(fd);
    fd = -1;
  }
}
