// The store of one working directory as a value: its six files, open through the seam
// it was handed, their counts and capacities, the journal's state, the listener that
// hears its notes and the scratch its searches and walks use. Every store function
// takes the Store it works on; nothing of it is global.
#pragma once
#include <memory>
#include <string>

#include "store/journal.h"
#include "store/layout.h"
#include "store/notify.h"
#include "store/storefs.h"

// The six store files, in the order the journal numbers them.
enum class StoreFile { kRecords = 0, kNameIndex, kPostIndex, kPhoneIndex, kDeleted, kKeys };
constexpr int kStoreFiles = 6;
constexpr StoreFile kAllStoreFiles[kStoreFiles] = {StoreFile::kRecords,   StoreFile::kNameIndex,
                                                   StoreFile::kPostIndex, StoreFile::kPhoneIndex,
                                                   StoreFile::kDeleted,   StoreFile::kKeys};
constexpr StoreFile indexFile(int index) { return static_cast<StoreFile>(1 + index); }  // IndexId -> its file
// The file's name relative to the working directory, as messages name it.
const char* storeName(StoreFile f);

// How the store is opened: in update mode under the record file's lock, as the program
// and the tools that write it open it, or in read mode without the lock, for a tool that
// only reads it.
enum class StoreAccess { kUpdate, kReadOnly };

// Why the store could not be opened: the file and what is wrong with it.
struct OpenFailure {
  const char* file = nullptr;
  std::string problem;
  bool missing = false;  // missing or too short: a working directory would have it whole
  bool held = false;     // locked by another copy of the program
  // The system's errno, when its reason belongs to the problem; 0 with `missing` and `held`
  // false: a folder (another kind of file) in a store file's place, said by `problem`.
  int error = 0;
};

// The failure to open `path` for the errno of open.
OpenFailure openFailure(const char* path, int error);

struct Store {
  StoreFs& fs;
  std::string dir;  // the working directory; "." for the program
  StoreAccess access = StoreAccess::kUpdate;
  int fd[kStoreFiles] = {-1, -1, -1, -1, -1, -1};  // by StoreFile; -1 while not open
  int recordCount = 0;                             // records in the store, as in the header slot
  int recordCapacity = 0;                          // whole record slots after the header slot the file can hold
  int indexCount = 0;                              // entries in each index, as in their header entries
  int indexCapacity = 0;    // whole entries after the header that the search-code index can hold
  int deletedCount = 0;     // deleted records listed, as in the deleted list's count word
  int deletedCapacity = 0;  // 4-byte entries the deleted list can hold after its count
  unsigned written = 0;     // a bit per StoreFile: written since its last sync
  unsigned failed = 0;      // a bit per StoreFile: a write failed since its last flushStore
  int firstError = 0;       // errno of the first write that failed since the last takeWriteError
  Journal journal;
  StoreListener listener;  // hears the store's notes; none by default
  // Hears how far the rebuild's pass over the records has got (records done of total), every
  // few thousand records and at the end; none by default.
  std::function<void(int done, int total)> progress;

  // Blocks that the searches and walks read into: they hold nothing between calls,
  // and are kept only so that a call sets up no large block of its own each time.
  struct Scratch {
    std::unique_ptr<unsigned char[]> entries;  // index entries a search walks (64 KiB)
    bool entriesTaken = false;                 // a search holds them (a second one alive gets its own)
    std::unique_ptr<unsigned char[]> slots;    // record slots read from the top down (64 KiB)
  };
  mutable Scratch scratch;

  Store(StoreFs& f, std::string d, StoreAccess a) : fs(f), dir(std::move(d)), access(a) {}
  ~Store();  // closeStore
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // Opens the record file (taking its lock when updating), the three indexes, the
  // deleted list and the keys file of the working directory `dir`, and reads the counts
  // and capacities. Null when a file fails, described in *failure.
  static std::unique_ptr<Store> open(StoreFs& fs, const std::string& dir, StoreAccess access, OpenFailure* failure);
  // The same in two steps, for a repair that makes files again under the lock: the
  // record file with its lock and recordCount, then the other five with openOtherFiles.
  static std::unique_ptr<Store> openRecordFile(StoreFs& fs, const std::string& dir, StoreAccess access,
                                               OpenFailure* failure);
  bool openOtherFiles(OpenFailure* failure);

  std::string path(const char* name) const;  // a file of the working directory by its relative name
  void tell(StoreNote note, const char* file = nullptr) const {
    if (listener) listener(note, file);
  }
};

// Whether the open keys file holds all its bytes, as the program needs them to start; a
// tool reads a shorter one as far as it goes. The failure names the repair that pads it.
bool keysFileWhole(const Store& store, OpenFailure* failure);
// Reads recordCount, indexCount and deletedCount from the files' headers and their capacities again.
void readStoreCounts(Store& store);
// Closes the journal cleanly (store/journal.h), then the six files. Closing again does nothing.
void closeStore(Store& store);
