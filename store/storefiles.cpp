#include "store/storefiles.h"

#include <sys/file.h>

#include <cstdio>
#include <initializer_list>

#include "store/deleted.h"
#include "store/index.h"
#include "store/journal.h"
#include "store/keys.h"
#include "store/record.h"

namespace {
// Opens a store file in update mode. The descriptor is closed on exec so that started
// programs neither hold the store nor its lock.
FILE* openUpdate(const char* path, OpenFailure* failure) {
  FILE* f = std::fopen(path, "rb+e");
  if (!f) *failure = {path, "is missing or cannot be opened", true};
  return f;
}
}  // namespace

bool openStoreFiles(OpenFailure* failure) {
  if (!(FR = openUpdate(kRecordFile, failure))) return false;
  // Two copies writing one store would corrupt it: the second one stops here.
  if (flock(fileno(FR), LOCK_EX | LOCK_NB) != 0) {
    *failure = {kRecordFile, "is in use by another copy of the program", false};
    return false;
  }
  if (!(FN = openUpdate(kNameIndexFile, failure))) return false;
  FX = FN;
  if (!(FP = openUpdate(kPostIndexFile, failure))) return false;
  if (!(FC = openUpdate(kPhoneIndexFile, failure))) return false;
  if (!(FD = openUpdate(kDeletedFile, failure))) return false;
  FI[0] = FN;
  FI[1] = FP;
  FI[2] = FC;
  if (!(FK = openUpdate(kKeysFile, failure))) return false;
  if (fileLength(FK) < kKeysBytes) {
    static_assert(kKeysBytes == 9216, "the message names the size");
    *failure = {kKeysFile, "is shorter than 9216 bytes", true};
    return false;
  }
  readStoreCounts();
  return true;
}

void readStoreCounts() {
  RD = readHeaderCount(FR);
  IX = readHeaderCount(FN);
  DL = readHeaderCount(FD);
  getNR();
  getNI();
  getND();
}

void closeFiles() {
  closeJournal();
  for (FILE** f : {&FR, &FN, &FP, &FC, &FD, &FK}) {
    if (*f) std::fclose(*f);
    *f = nullptr;
  }
  FX = nullptr;
  FI[0] = FI[1] = FI[2] = nullptr;
}
