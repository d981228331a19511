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
