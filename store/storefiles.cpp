#include "store/storefiles.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <initializer_list>
#include <string>

#include "store/deleted.h"
#include "store/index.h"
#include "store/journal.h"
#include "store/keys.h"
#include "store/record.h"

OpenFailure openFailure(const char* path, int error) {
  if (error == ENOENT) return {path, "is missing or cannot be opened", true, false, 0};
  return {path, "cannot be opened", false, false, error};
}

namespace {
// Opens a store file. The descriptor is closed on exec so that started programs neither
// hold the store nor its lock. A file that is not there is missing; one that is there but
// cannot be opened (no permission, a read-only file system) comes with the system's
// reason. A folder (or a pipe or a device) in a store file's place is named for what it
// is: read as a file it would give nonsense counts, or never answer.
FILE* openFile(const char* path, StoreAccess access, OpenFailure* failure) {
  struct stat st;
  if (stat(path, &st) == 0 && !S_ISREG(st.st_mode)) {
    bool folder = S_ISDIR(st.st_mode);
    *failure = {path, folder ? "is a directory, not a store file" : "is not a regular file, not a store file", false,
                false, 0};
    return nullptr;
  }
  FILE* f = std::fopen(path, access == StoreAccess::kUpdate ? "rb+e" : "rbe");
  if (!f) *failure = openFailure(path, errno);
  return f;
}
}  // namespace

bool openRecordFile(OpenFailure* failure, StoreAccess access) {
  if (!(recordFile = openFile(kRecordFile, access, failure))) return false;
  // Two copies writing one store would corrupt it: the second one stops here.
  if (access == StoreAccess::kUpdate && flock(fileno(recordFile), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) *failure = {kRecordFile, "is in use by another copy of the program", false, true, 0};
    else *failure = {kRecordFile, "cannot be locked", false, false, errno};
    return false;
  }
  std::fseek(recordFile, 0, SEEK_SET);
  recordCount = getInt(recordFile);
  return true;
}

bool openOtherStoreFiles(OpenFailure* failure, StoreAccess access) {
  if (!(nameIndexFile = openFile(kNameIndexFile, access, failure))) return false;
  std::fseek(nameIndexFile, 0, SEEK_SET);
  indexCount = getInt(nameIndexFile);
  currentIndex = nameIndexFile;
  if (!(postIndexFile = openFile(kPostIndexFile, access, failure))) return false;
  if (!(phoneIndexFile = openFile(kPhoneIndexFile, access, failure))) return false;
  if (!(deletedFile = openFile(kDeletedFile, access, failure))) return false;
  std::fseek(deletedFile, 0, SEEK_SET);
  deletedCount = getInt(deletedFile);
  indexFiles[kNameIndex] = nameIndexFile;
  indexFiles[kPostIndex] = postIndexFile;
  indexFiles[kPhoneIndex] = phoneIndexFile;
  if (!(keysFile = openFile(kKeysFile, access, failure))) return false;
  readRecordCapacity();
  readIndexCapacity();
  readDeletedCapacity();
  return true;
}

bool openStoreFiles(OpenFailure* failure, StoreAccess access) {
  return openRecordFile(failure, access) && openOtherStoreFiles(failure, access);
}

bool keysFileWhole(OpenFailure* failure) {
  if (fileLength(keysFile) >= kKeysBytes) return true;
  static_assert(kKeysBytes == 9216, "the message names the size");
  // A new working directory would not mend it; a repair pads it with empty names.
  static std::string problem;
  char here[PATH_MAX];
  problem = std::string("is shorter than 9216 bytes; quorbanel-check --repair ") +
            (getcwd(here, sizeof here) ? here : ".") + " pads it with empty names";
  *failure = {kKeysFile, problem.c_str(), false, 0};
  return false;
}

void readStoreCounts() {
  recordCount = readHeaderCount(recordFile);
  indexCount = readHeaderCount(nameIndexFile);
  deletedCount = readHeaderCount(deletedFile);
  readRecordCapacity();
  readIndexCapacity();
  readDeletedCapacity();
}

void closeStoreFiles() {
  closeJournal();
  for (FILE** f : {&recordFile, &nameIndexFile, &postIndexFile, &phoneIndexFile, &deletedFile, &keysFile}) {
    if (*f) std::fclose(*f);
    *f = nullptr;
  }
  currentIndex = nullptr;
  indexFiles[kNameIndex] = indexFiles[kPostIndex] = indexFiles[kPhoneIndex] = nullptr;
}
