// The six store files that stay open for the whole run of the program: opened together
// with their counts and capacities, and closed together.
#pragma once

// Why the store could not be opened: the file and what is wrong with it.
struct OpenFailure {
  const char* file = nullptr;
  const char* problem = nullptr;
  bool missing = false;  // missing or unusable, rather than held by another copy
};

// Opens the record file (taking its lock), the three indexes, the deleted list and the
// keys file in update mode, and reads RD, IX and DL and the capacities; FX is the
// search-code index. Stops at the first file that fails and describes it in *failure.
bool openStoreFiles(OpenFailure* failure);
// Reads RD, IX and DL from the files' headers and their capacities again.
void readStoreCounts();
// Closes the journal cleanly (store/journal.h), then the six files.
void closeFiles();
