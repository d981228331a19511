// The six store files that stay open while the store is in use: opened together with
// their counts and capacities, and closed together.
#pragma once

// How the store is opened: in update mode under the record file's lock, as the program
// and the tools that write it open it, or in read mode without the lock, for a tool that
// only reads it.
enum class StoreAccess { kUpdate, kReadOnly };

// Why the store could not be opened: the file and what is wrong with it.
struct OpenFailure {
  const char* file = nullptr;
  const char* problem = nullptr;
  bool missing = false;  // missing or too short: a working directory would have it whole
  bool held = false;     // locked by another copy of the program
  // The system's errno, when its reason belongs to the problem; 0 with `missing` and `held`
  // false: a folder (another kind of file) in a store file's place, said by `problem`.
  int error = 0;
};

// The failure to open `path` for the errno of fopen.
OpenFailure openFailure(const char* path, int error);

// Opens the record file (taking its lock when updating), the three indexes, the deleted
// list and the keys file, and reads recordCount, indexCount and deletedCount and the capacities; currentIndex is the
// search-code index. Stops at the first file that fails and describes it in *failure.
bool openStoreFiles(OpenFailure* failure, StoreAccess access = StoreAccess::kUpdate);
// The same in two steps: the record file with its lock and recordCount, then the other five.
bool openRecordFile(OpenFailure* failure, StoreAccess access);
bool openOtherStoreFiles(OpenFailure* failure, StoreAccess access);
// Whether the open keys file holds all its bytes, as the program needs them to start; a
// tool reads a shorter one as far as it goes. The failure names the repair that pads it.
bool keysFileWhole(OpenFailure* failure);
// Reads recordCount, indexCount and deletedCount from the files' headers and their capacities again.
void readStoreCounts();
// Closes the journal cleanly (store/journal.h), then the six files.
void closeStoreFiles();
