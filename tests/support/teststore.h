// The store of the tests' working directory opened as the program opens it, without the
// shell: through filesFs, put right at the start as loadAtStart puts it right, and with a
// listener that records every note the store tells, for the store's own tests to check.
#pragma once
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "store/recovery.h"
#include "store/store.h"

// The notes a store told, in order, each with the file it named (for kWriteFailed).
struct StoreNotes {
  std::vector<std::pair<StoreNote, std::string>> heard;
  StoreListener listener() {
    return [this](StoreNote note, const char* file) { heard.emplace_back(note, file ? file : ""); };
  }
  bool empty() const { return heard.empty(); }
  StoreNote last() const { return heard.back().first; }  // heard must not be empty
  int count(StoreNote note) const;
  void clear() { heard.clear(); }
};

struct TestStore {
  std::unique_ptr<Store> store;  // null when it could not be opened (failure says why)
  OpenFailure failure;
  StoreStart start;  // what the recovery at the opening found and did
  StoreNotes notes;

  // Opens the store of "." (for update: recovered and held, as the program opens it).
  explicit TestStore(StoreAccess access = StoreAccess::kUpdate);
  TestStore(const TestStore&) = delete;
  TestStore& operator=(const TestStore&) = delete;
  Store& operator*() const { return *store; }
  Store* operator->() const { return store.get(); }
  void close() { store.reset(); }
  // Opens it again, as a start after the last one ended.
  void reopen(StoreAccess access = StoreAccess::kUpdate);
};

// What a run that was cut short had done to its store, for the tests of the next start:
// a journalled import sealed with the record file half written (slot 1 and the index's
// first entries scribbled, the file grown), and an index update half made (a post-index
// key no record has).
void importCutShort(Store& store);
void indexUpdateCutShort(Store& store);

// Readable names in test messages.
void PrintTo(StoreNote note, std::ostream* os);
