#include "tests/support/teststore.h"

#include "store/journal.h"
#include "store/storeio.h"
#include "tests/support/store_fixtures.h"
#include "tests/support/workdir.h"

namespace {
void scribble(Store& s, StoreFile f, long at, long n) {
  std::string junk(static_cast<size_t>(n), 'x');
  storeWrite(s, f, junk.data(), n, at);
}
}  // namespace

void importCutShort(Store& s) {
  constexpr StoreFile kName = StoreFile::kNameIndex, kNad = StoreFile::kRecords;
  journalBegin(s, StoreWork::kImport);
  journalKeep(s, kName, 0, 4 * 32);
  journalKeep(s, kNad, 2048, 2048);
  journalSeal(s);
  scribble(s, kName, 0, 4 * 32);
  scribble(s, kNad, 2048, 100);
  appendZeros(s, kNad, 4096);
}

void indexUpdateCutShort(Store& s) {
  markIndexUpdate(s, StoreWork::kEdit);
  writeEntry(kPostIndexPath, 2, "QQ9", 2);
}

int StoreNotes::count(StoreNote note) const {
  int n = 0;
  for (const auto& h : heard) n += h.first == note;
  return n;
}

TestStore::TestStore(StoreAccess access) { reopen(access); }

void TestStore::reopen(StoreAccess access) {
  store.reset();
  notes.clear();
  failure = {};
  start = {};
  store = Store::open(testFs(), ".", access, &failure);
  if (!store) return;
  store->listener = notes.listener();
  if (access == StoreAccess::kUpdate) start = recoverStore(*store, true);
}

void PrintTo(StoreNote note, std::ostream* os) {
  static constexpr const char* kNames[] = {
      "exact match",   "nearest match", "past the last entry", "before the first entry",
      "index corrupt", "store full",    "write failed"};
  *os << kNames[static_cast<int>(note)];
}
