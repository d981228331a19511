// quorbanel-check: the store checked offline: file sizes against counts, record numbers
// in range, length bytes within limits, the indexes in order and one entry per live
// record with the right key, the deleted list against the deleted flags.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "store/deleted.h"
#include "store/index.h"
#include "store/keys.h"
#include "store/layout.h"
#include "store/rebuild.h"
#include "store/record.h"
#include "tools/companions/report.h"
#include "tools/companions/source.h"
#include "tools/companions/toolstore.h"
#include "tools/companions/tools.h"

namespace {
constexpr const char* kUsage = "usage: quorbanel-check [--repair] DIR\n";
constexpr const char* kHelp =
    "Checks the store of the working directory DIR without the program: the sizes of its files\n"
    "against their counts, every record number, the length bytes of the records and the keys\n"
    "file, the order of the three indexes and their entries against the records, and the\n"
    "deleted list against the deleted flags. Prints a summary and each problem.\n"
    "  --repair  rebuilds the indexes and the deleted list from the records, as REBUILD does,\n"
    "            then checks again (the program must not be running on DIR). An index file\n"
    "            or the deleted list that is missing or empty is first made again, empty as\n"
    "            quorbanel-init makes it, for the rebuild to fill. A missing record file or\n"
    "            keys file, or a record count the record file cannot hold, is refused and\n"
    "            nothing is changed.\n"
    "Exit status: 0 no problems, 1 problems found, 2 the store could not be read.\n";

constexpr const char* kIndexFile[3] = {kNameIndexFile, kPostIndexFile, kPhoneIndexFile};
constexpr long kShown = 50;  // problems listed per kind; the rest are counted

struct Problems {
  long total = 0;
  std::vector<std::pair<std::string, long>> kinds;  // kind, how many
  void add(const char* kind, const std::string& where, const std::string& what) {
    ++total;
    for (auto& k : kinds)
      if (k.first == kind) {
        if (++k.second <= kShown) reportLine(stdout, "%s: %s\n", where.c_str(), what.c_str());
        return;
      }
    kinds.emplace_back(kind, 1);
    reportLine(stdout, "%s: %s\n", where.c_str(), what.c_str());
  }
  void tail() const {
    for (const auto& k : kinds)
      if (k.second > kShown) reportLine(stdout, "... and %ld more problems of the kind \"%s\"\n", k.second - kShown, k.first.c_str());
  }
};

std::string quoted(const unsigned char* key) {
  std::string s = "\"";
  for (int k = 0; k < kKey && key[k]; ++k) s += static_cast<char>(key[k]);
  return s + "\"";
}

std::string recName(int r) { return "record " + std::to_string(r); }

// A length byte above its limit: "Town has length byte 40, above 30".
void lengthAbove(Problems& p, int r, const std::string& what, int length, int limit) {
  p.add("length byte", recName(r),
        what + " has length byte " + std::to_string(length) + ", above " + std::to_string(limit));
}

// What the record pass gathers: each slot's state and the keys its lines give.
struct Scan {
  Problems* p;
  std::vector<unsigned char> state;  // 0 not held, 1 live, 2 deleted
  std::vector<unsigned char> keys;   // 3 x 16 bytes per record
  long live = 0, deleted = 0;
};

void scanSlot(Scan& s, int r, const unsigned char* slot) {
  if (s.state[r] == 0) return;  // past the end of the file: reported already
  if (slot[0] & kDeletedFlag) {
    s.state[r] = 2;
    ++s.deleted;
    return;
  }
  ++s.live;
  for (int i = 0; i < 3; ++i) slotKey(slot, i, &s.keys[(static_cast<size_t>(r) * 3 + i) * kKey]);
  for (int n = 0; n < kNameLines; ++n)
    if (slot[nameLineAt(n)] > NL[n]) lengthAbove(*s.p, r, kLineLabel[n], slot[nameLineAt(n)], NL[n]);
  for (int d = 0; d < kDiaryEntries; ++d) {
    int length = slot[kDiaryAt + kDiaryEntryBytes * d + kDiaryTextAt];
    if (length == 0) break;  // the diary ends at its first empty entry
    if (length > kDiaryTextMax) lengthAbove(*s.p, r, "diary entry " + std::to_string(d + 1), length, kDiaryTextMax);
  }
  for (int d = 0; d < kDataValues; ++d) {
    int length = slot[kDataAt + kDataValueBytes * d];
    if (length > kDataValueMax) lengthAbove(*s.p, r, "data value " + std::to_string(d + 1), length, kDataValueMax);
  }
}

// Count of a file's header and the places the file holds after it.
void countAgainstFile(Problems& p, const char* file, int count, long held, const char* what) {
  if (count < 0 || count > held)
    p.add("file size", file, "counts " + std::to_string(count) + " " + what + " but holds " +
                                 std::to_string(held < 0 ? 0 : held));
}

void checkIndex(Problems& p, Scan& s, int i) {
  const char* file = kIndexFile[i];
  unsigned char head[4];
  preadStore(FI[i], head, 4, 0);  // what a file too short for its count lacks reads as zeros
  int count = static_cast<int>(getBE32(head));
  long held = entriesHeld(FI[i]);
  countAgainstFile(p, file, count, held, "entries");
  if (count != s.live && count >= 0)
    p.add("count", file, "counts " + std::to_string(count) + " entries for " + std::to_string(s.live) + " live records");
  std::vector<bool> seen(s.state.size(), false);
  unsigned char prev[kKey + 1] = {};
  visitIndexEntries(FI[i], std::max(0L, std::min<long>(count, held)),
                    [&](long j, const unsigned char* entry, bool outOfOrder) {
    std::string where = std::string(file) + " entry " + std::to_string(j);
    if (outOfOrder) p.add("order", where, "key " + quoted(entry) + " out of order after " + quoted(prev));
    std::memcpy(prev, entry, kKey);
    int r = static_cast<int>(getBE32(entry + kEntryRec));
    if (r < 1 || r > RD) {
      p.add("record number", where, "record number " + std::to_string(r) + " outside 1.." + std::to_string(RD));
      return;
    }
    if (s.state[r] != 1) {
      p.add("entry", where, s.state[r] == 2 ? recName(r) + " is deleted" : recName(r) + " is not in the record file");
      return;
    }
    if (seen[r]) {
      p.add("entry", where, "a second entry for " + recName(r));
      return;
    }
    seen[r] = true;
    const unsigned char* want = &s.keys[(static_cast<size_t>(r) * 3 + i) * kKey];
    lS = kKey;  // whole keys, to their end
    if (StrCmp(reinterpret_cast<const char*>(entry), reinterpret_cast<const char*>(want)) != 0)
      p.add("key", where, "key " + quoted(entry) + " but " + recName(r) + " gives " + quoted(want));
  });
  for (int r = 1; r <= RD; ++r)
    if (s.state[r] == 1 && !seen[r]) p.add("missing entry", file, recName(r) + " has no entry");
}

void checkDeleted(Problems& p, Scan& s) {
  const char* file = kDeletedFile;
  countAgainstFile(p, file, DL, ND, "entries");
  long n = std::max(0L, std::min<long>(DL, ND));
  std::vector<unsigned char> e(static_cast<size_t>(n) * kDeletedEntry);
  preadStore(FD, e.data(), n * kDeletedEntry, kDeletedEntry);
  std::vector<bool> listed(s.state.size(), false);
  for (long j = 1; j <= n; ++j) {
    int r = static_cast<int>(getBE32(e.data() + (j - 1) * kDeletedEntry));
    std::string where = std::string(file) + " entry " + std::to_string(j);
    if (r < 1 || r > RD) p.add("record number", where, "record number " + std::to_string(r) + " outside 1.." + std::to_string(RD));
    else if (s.state[r] == 1) p.add("deleted list", where, recName(r) + " is live: a new record would overwrite it");
    else if (listed[r]) p.add("deleted list", where, recName(r) + " is listed twice: two new records would share its slot");
    else listed[r] = true;
  }
  for (int r = 1; r <= RD; ++r)
    if (s.state[r] == 2 && !listed[r]) p.add("deleted list", recName(r), "deleted but not in the deleted list");
}

void checkKeys(Problems& p) {
  long len = fileLength(FK);
  if (len < kKeysBytes)
    p.add("file size", kKeysFile, "holds " + std::to_string(len) + " bytes, not " + std::to_string(kKeysBytes));
  std::vector<unsigned char> k(kKeysBytes, 0);
  preadStore(FK, k.data(), kKeysBytes, 0);
  for (int i = 0; i < kKeys; ++i) {
    std::string key = "key " + std::to_string(i + 1);
    if (int length = k[keyNameAt(i)]; length > kNameLimit)
      p.add("length byte", kKeysFile, key + " name has length byte " + std::to_string(length) + ", above " +
                                          std::to_string(kNameLimit) + ": it and the keys after it are hidden");
    for (int v = 0; v < kKeyValues; ++v)
      if (int length = k[keyValueAt(i, v)]; length > kValueLimit)
        p.add("length byte", kKeysFile, key + " value " + std::to_string(v + 1) + " has length byte " +
                                            std::to_string(length) + ", above " + std::to_string(kValueLimit));
  }
}

// Runs every check and prints the summary; returns the number of problems.
long checkStore() {
  Problems p;
  long slots = fileLength(FR) / kSlot - 1;
  if (RD < 0 || RD > kMaxRecords) {
    p.add("file size", kRecordFile, "record count " + std::to_string(RD) + " outside 0.." + std::to_string(kMaxRecords));
    RD = static_cast<int>(std::max(0L, std::min<long>(slots, kMaxRecords)));
  } else {
    countAgainstFile(p, kRecordFile, RD, slots, "records");
  }
  Scan s{&p, std::vector<unsigned char>(static_cast<size_t>(RD) + 1, 0),
         std::vector<unsigned char>((static_cast<size_t>(RD) + 1) * 3 * kKey, 0)};
  for (int r = 1; r <= RD && r <= slots; ++r) s.state[r] = 1;
  visitAllSlots("checking records", [&](int r, const unsigned char* slot, long) {
    scanSlot(s, r, slot);  // only whole slots are held
    return false;
  });
  for (int i = 0; i < 3; ++i) checkIndex(p, s, i);
  checkDeleted(p, s);
  checkKeys(p);
  p.tail();
  reportLine(stdout, "%d records (%ld live, %ld deleted), index counts %d, deleted list %d: ", RD, s.live, s.deleted, IX, DL);
  if (p.total == 0) reportLine(stdout, "no problems\n");
  else reportLine(stdout, "%ld problem%s\n", p.total, p.total == 1 ? "" : "s");
  return p.total;
}
}  // namespace

int checkMain(int argc, char** argv) {
  bool repair = false;
  const char* dir = nullptr;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::printf("%s%s", kUsage, kHelp);
      return 0;
    }
    if (a == "--repair") repair = true;
    else if (a.size() > 1 && a[0] == '-') dir = nullptr, i = argc;
    else if (!dir) dir = argv[i];
    else dir = nullptr, i = argc;
  }
  if (!dir) {
    std::fprintf(stderr, "%s", kUsage);
    return 2;
  }
  std::vector<std::string> remade;
  std::string problem = repair ? openToolsForRepair(dir, remade) : openTools(dir, StoreAccess::kReadOnly);
  if (!problem.empty()) {
    reportLine(stderr, "quorbanel-check: %s\n", problem.c_str());
    return 2;
  }
  for (const std::string& f : remade) reportLine(stdout, "made again in its empty layout: %s\n", f.c_str());
  int headerRD = RD;  // the check reads on with a count it can walk; the repair judges the stored one
  long found = checkStore();
  if (repair && found > 0) {
    RD = headerRD;
    std::string bad = recordFileProblem();
    if (!bad.empty()) {
      reportLine(stdout, "not repaired: %s; the rebuild needs a sound record file\n", bad.c_str());
    } else {
      bool ok = rebuildIndexes() == RebuildResult::kDone;
      reportLine(stdout, ok ? "rebuilt the indexes and the deleted list; checking again\n" : "the rebuild failed to write\n");
      found = checkStore();
    }
  }
  closeFiles();
  return found > 0 ? 1 : 0;
}
