#include "tools/companions/toolstore.h"

#include <sys/file.h>
#include <sys/stat.h>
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

// Bytes of an index file or the deleted list as quorbanel-init makes it: the count 0
// (an index's header entry is a whole entry).
long emptyLayout(int file) { return file == 4 ? 4 : kEntry; }

// Makes file i (an index or the deleted list) again in its empty layout when it is
// missing or too short to hold its header; `was` then says what it was. Returns "" or
// what went wrong.
std::string remake(int i, std::string& was) {
  struct stat st;
  if (stat(kFiles[i], &st) == 0) {
    if (!S_ISREG(st.st_mode) || st.st_size >= emptyLayout(i)) return "";
    was = st.st_size == 0 ? "empty" : "held " + std::to_string(st.st_size) + " bytes";
  } else if (errno == ENOENT) {
    was = "missing";
  } else {
    return std::string(kFiles[i]) + ": " + std::strerror(errno);
  }
  std::string bytes(static_cast<size_t>(emptyLayout(i)), '\0');
  FILE* f = std::fopen(kFiles[i], "wbe");
  bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  int why = errno;
  if (f && std::fclose(f) != 0 && ok) ok = false, why = errno;
  if (!ok) return std::string("cannot write ") + kFiles[i] + ": " + std::strerror(why);
  return "";
}

std::string openFiles(const char* dir, bool write, std::vector<std::string>* remade) {
  if (chdir(dir) != 0) return std::string("cannot enter ") + dir + ": " + std::strerror(errno);
  std::string badRecords;  // why the record file cannot feed a rebuild
  for (int i = 0; i < 6; ++i) {
    // Made again only under the lock and beside a sound record file, from which the
    // rebuild then fills it.
    if (remade && i >= 1 && i <= 4 && badRecords.empty()) {
      std::string was, problem = remake(i, was);
      if (!problem.empty()) {
        closeTools();
        return problem;
      }
      if (!was.empty()) remade->push_back(std::string(kFiles[i]) + " (" + was + ")");
    }
    *kHandles[i] = std::fopen(kFiles[i], write ? "rb+e" : "rbe");
    if (!*kHandles[i]) {
      std::string why = std::string(dir) + "/" + kFiles[i] + ": " + std::strerror(errno);
      closeTools();
      if (!badRecords.empty()) return why + "; not made again, as the rebuild needs a sound record file: " + badRecords;
      return why + " (quorbanel-init DIR makes a working directory)";
    }
    if (i == 0 && write && flock(fileno(FR), LOCK_EX | LOCK_NB) != 0) {
      closeTools();
      return std::string("the store in ") + dir + " is in use: the program (or another tool) has it open";
    }
    if (i == 0 && remade) {
      RD = countAt0(FR);
      badRecords = recordFileProblem();
    }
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
}  // namespace

std::string openTools(const char* dir, bool write) { return openFiles(dir, write, nullptr); }

std::string openToolsForRepair(const char* dir, std::vector<std::string>& remade) {
  return openFiles(dir, true, &remade);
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

bool rebuildStore() {
  rebuildIndexes();  // the MAINT tab's rebuild; a failure leaves the counts at -1
  return IX >= 0 && DL >= 0;
}
