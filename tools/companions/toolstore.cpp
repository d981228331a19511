#include "tools/companions/toolstore.h"

#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "store/deleted.h"
#include "store/index.h"
#include "store/keys.h"
#include "store/rebuild.h"
#include "store/record.h"
#include "tools/companions/progress.h"

namespace {
constexpr const char* kFiles[6] = {"db/contacts.nad", "db/contacts.name", "db/contacts.post",
                                   "db/contacts.fone", "db/contacts.del", "db/contacts.keys"};
FILE** const kHandles[6] = {&FR, &FN, &FP, &FC, &FD, &FK};

int countAt0(FILE* f) {
  unsigned char b[4];
  return preadStore(f, b, 4, 0) == 4 ? static_cast<int>(getBE32(b)) : -1;
}

}  // namespace

std::string openTools(const char* dir, bool write) {
  if (chdir(dir) != 0) return std::string("cannot enter ") + dir + ": " + std::strerror(errno);
  for (int i = 0; i < 6; ++i) {
    *kHandles[i] = std::fopen(kFiles[i], write ? "rb+e" : "rbe");
    if (!*kHandles[i]) {
      std::string why = std::strerror(errno);
      closeTools();
      return std::string(dir) + "/" + kFiles[i] + ": " + why + " (quorbanel-init DIR makes a working directory)";
    }
  }
  if (write && flock(fileno(FR), LOCK_EX | LOCK_NB) != 0) {
    closeTools();
    return std::string("the store in ") + dir + " is in use: the program (or another tool) has it open";
  }
  FI[0] = FN;
  FI[1] = FP;
  FI[2] = FC;
  FX = FN;
  RD = countAt0(FR);
  IX = countAt0(FN);
  DL = countAt0(FD);
  getNR();
  getNI();
  getND();
  return "";
}

void closeTools() {
  for (FILE** f : kHandles) {
    if (*f) std::fclose(*f);
    *f = nullptr;
  }
  FX = nullptr;
  FI[0] = FI[1] = FI[2] = nullptr;
}

std::string recordFileProblem() {
  if (RD < 0 || RD > kMaxRecords)
    return "db/contacts.nad: the record count " + std::to_string(RD) + " is outside 0.." + std::to_string(kMaxRecords);
  long slots = fileLength(FR) / kSlot - 1;
  if (slots < RD)
    return "db/contacts.nad: the header counts " + std::to_string(RD) + " records but the file holds " +
           std::to_string(slots < 0 ? 0 : slots) + " slots";
  return "";
}

void walkSlots(int first, int last, const char* what, void (*use)(int r, const unsigned char* slot, void* ctx),
               void* ctx) {
  constexpr int kBlock = 1024;  // slots per read: 2 MiB
  std::vector<unsigned char> buf(static_cast<size_t>(kBlock) * kSlot);
  Progress bar(what);
  for (int r = first; r <= last; r += kBlock) {
    int n = std::min(kBlock, last - r + 1);
    preadStore(FR, buf.data(), static_cast<long>(n) * kSlot, static_cast<long>(r) * kSlot);
    for (int k = 0; k < n; ++k) use(r + k, buf.data() + static_cast<size_t>(k) * kSlot, ctx);
    bar.step(r - first + kBlock, last - first + 1);
  }
}

void slotKey(const unsigned char* slot, int i, unsigned char key[16]) {
  const unsigned char* line = slot + 32 * XF[i];
  int len = std::min<int>(line[0], kKey);
  std::memset(SF, 0, sizeof SF);
  std::memcpy(SF, line + 1, len);
  lS = len;
  if (i == 2) prFone();
  std::memset(key, 0, kKey);
  std::memcpy(key, SF, std::min(lS, kKey));
}

bool rebuildStore() {
  rebuildIndexes();  // the MAINT tab's rebuild; a failure leaves the counts at -1
  return IX >= 0 && DL >= 0;
}
