#include "tools/companions/listed.h"

#include <algorithm>
#include <cstring>

#include "store/layout.h"
#include "store/record.h"
#include "store/storeio.h"
#include "store/targetlist.h"
#include "tools/companions/progress.h"
#include "tools/companions/report.h"

namespace {
// "1 number", "2 numbers".
std::string counted(long n, const char* what) { return std::to_string(n) + " " + what + (n == 1 ? "" : "s"); }

// Where a list number file's count word and its length disagree, what was taken; ""
// when they agree. The taking is the LETTERS tab's: no more than the count word says and
// the file holds, nothing for a count of 1 or less.
std::string listDamage(const char* path, const ListNumbers& l) {
  std::string p = path;
  if (!l.counted)
    return p + " is too short for its count word (" + std::to_string(l.stray) + " bytes): no records taken";
  if (l.count < 1)
    return p + ": its count word " + std::to_string(l.count) + " is not 1 + the numbers that follow (" +
           std::to_string(l.held) + "): no records taken";
  if (l.count - 1L == l.held && l.stray == 0) return "";
  std::string more = l.stray ? " and " + std::to_string(l.stray) + " bytes more" : "";
  return p + ": its count word says " + counted(l.count - 1L, "number") + (l.count == 2 ? " follows" : " follow") +
         ", the file holds " + std::to_string(l.held) + more + ": " + std::to_string(l.numbers.size()) + " taken";
}
}  // namespace

std::string readLists(StoreFs& fs, const char* tool, const std::vector<const char*>& paths,
                      std::vector<Listed>& lists) {
  for (const char* path : paths) {
    ListNumbers l = readListNumbers(fs, path);
    if (l.error) return std::string("cannot read the list ") + path + ": " + std::strerror(l.error);
    std::string damage = listDamage(path, l);
    if (!damage.empty()) reportLine(stderr, "%s: %s\n", tool, damage.c_str());
    lists.push_back({path, std::move(l.numbers)});
  }
  return "";
}

void keepRecords(const Store& store, const char* tool, std::vector<Listed>& lists) {
  const int recordCount = store.recordCount;
  for (Listed& l : lists) {
    std::vector<int> kept;
    long skipped = 0;
    int first = 0;
    for (int r : l.numbers) {
      if (r >= 1 && r <= recordCount) kept.push_back(r);
      else if (!skipped++) first = r;
    }
    if (skipped)
      reportLine(stderr, "%s: %s: %s no record of the store (1..%d), skipped (the first: %d)\n", tool, l.path,
                 (counted(skipped, "number") + (skipped == 1 ? " names" : " name")).c_str(), recordCount, first);
    l.numbers.swap(kept);
  }
}

void visitListed(const Store& store, const char* tool, const char* what, const std::vector<Listed>& lists,
                 const std::function<void(int, const unsigned char*)>& visit) {
  std::vector<unsigned char> slot(kSlot);
  long deleted = 0, done = 0, total = static_cast<long>(lists[0].numbers.size());
  int firstDeleted = 0;
  Progress bar(what);
  auto one = [&](int r) {
    storeRead(store, StoreFile::kRecords, slot.data(), kSlot, recordAt(r));
    if (slot[0] & kDeletedFlag) {
      if (!deleted++) firstDeleted = r;
    } else {
      visit(r, slot.data());
    }
    bar.step(std::min(++done, total), total);
  };
  if (lists.size() == 1) {
    for (int r : lists[0].numbers) one(r);
  } else {
    intersectLists(lists[0].numbers, lists[1].numbers, one);
  }
  bar.done();
  if (deleted)
    reportLine(stderr, "%s: %s %s deleted, skipped (the first: record %d)\n", tool,
               counted(deleted, "listed record").c_str(), deleted == 1 ? "is" : "are", firstDeleted);
}
