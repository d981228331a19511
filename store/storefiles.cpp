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
  if (!(FR = openFile(kRecordFile, access, failure))) return false;
  // Two copies writing one store would corrupt it: the second one stops here.
  if (access == StoreAccess::kUpdate && flock(fileno(FR), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) *failure = {kRecordFile, "is in use by another copy of the program", false, true, 0};
    else *failure = {kRecordFile, "cannot be locked", false, false, errno};
    return false;
  }
  std::fseek(FR, 0, SEEK_SET);
  RD = getInt(FR);
  return true;
}

bool openOtherStoreFiles(OpenFailure* failure, StoreAccess access) {
  if (!(FN = openFile(kNameIndexFile, access, failure))) return false;
  std::fseek(FN, 0, SEEK_SET);
  IX = getInt(FN);
  FX = FN;
  if (!(FP = openFile(kPostIndexFile, access, failure))) return false;
  if (!(FC = openFile(kPhoneIndexFile, access, failure))) return false;
  if (!(FD = openFile(kDeletedFile, access, failure))) return false;
  std::fseek(FD, 0, SEEK_SET);
  DL = getInt(FD);
  FI[0] = FN;
  FI[1] = FP;
  FI[2] = FC;
  if (!(FK = openFile(kKeysFile, access, failure))) return false;
  getNR();
  getNI();
  getND();
  return true;
}

bool openStoreFiles(OpenFailure* failure, StoreAccess access) {
  return openRecordFile(failure, access) && openOtherStoreFiles(failure, access);
}

bool keysFileWhole(OpenFailure* failure) {
  if (fileLength(FK) >= kKeysBytes) return true;
  static_assert(kKeysBytes == 9216, "the message names the size");
  // A new working directory would not mend it; a repair pads it with empty names.
  static std::string problem;
  char here[PATH_MAX];
  problem = std::string("is shorter than 9216 bytes; quorbanel-check --repair ") + (getcwd(here, sizeof here) ? here : ".") +
            " pads it with empty names";
  *failure = {kKeysFile, problem.c_str(), false, 0};
  return false;
}

void closeFiles() {
  for (FILE** f : {&FR, &FN, &FP, &FC, &FD, &FK}) {
    if (*f) std::fclose(*f);
    *f = nullptr;
  }
  FX = nullptr;
  FI[0] = FI[1] = FI[2] = nullptr;
}
