#include "store/storefiles.h"

#include <sys/file.h>

#include <cerrno>
#include <cstdio>
#include <initializer_list>

#include "store/deleted.h"
#include "store/index.h"
#include "store/keys.h"
#include "store/record.h"

OpenFailure openFailure(const char* path, int error) {
  if (error == ENOENT) return {path, "is missing or cannot be opened", true, 0};
  return {path, "cannot be opened", false, error};
}

namespace {
// Opens a store file in update mode. The descriptor is closed on exec so that started
// programs neither hold the store nor its lock.
// A file that is not there is missing; one that is there but cannot be opened (no
// permission, a read-only file system, a directory) comes with the system's reason.
FILE* openUpdate(const char* path, OpenFailure* failure) {
  FILE* f = std::fopen(path, "rb+e");
  if (!f) *failure = openFailure(path, errno);
  return f;
}
}  // namespace

bool openStoreFiles(OpenFailure* failure) {
  if (!(FR = openUpdate(kRecordFile, failure))) return false;
  // Two copies writing one store would corrupt it: the second one stops here.
  if (flock(fileno(FR), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) *failure = {kRecordFile, "is in use by another copy of the program", false, 0};
    else *failure = {kRecordFile, "cannot be locked", false, errno};
    return false;
  }
  std::fseek(FR, 0, SEEK_SET);
  RD = getInt(FR);
  if (!(FN = openUpdate(kNameIndexFile, failure))) return false;
  std::fseek(FN, 0, SEEK_SET);
  IX = getInt(FN);
  FX = FN;
  if (!(FP = openUpdate(kPostIndexFile, failure))) return false;
  if (!(FC = openUpdate(kPhoneIndexFile, failure))) return false;
  if (!(FD = openUpdate(kDeletedFile, failure))) return false;
  std::fseek(FD, 0, SEEK_SET);
  DL = getInt(FD);
  FI[0] = FN;
  FI[1] = FP;
  FI[2] = FC;
  if (!(FK = openUpdate(kKeysFile, failure))) return false;
  if (fileLength(FK) < kKeysBytes) {
    static_assert(kKeysBytes == 9216, "the message names the size");
    *failure = {kKeysFile, "is shorter than 9216 bytes", true, 0};
    return false;
  }
  getNR();
  getNI();
  getND();
  return true;
}

void closeFiles() {
  for (FILE** f : {&FR, &FN, &FP, &FC, &FD, &FK}) {
    if (*f) std::fclose(*f);
    *f = nullptr;
  }
  FX = nullptr;
  FI[0] = FI[1] = FI[2] = nullptr;
}
