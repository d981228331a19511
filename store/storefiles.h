// The six store files that stay open for the whole run of the program: opened together
// with their counts and capacities, and closed together.
#pragma once

// Why the store could not be opened: the file and what is wrong with it.
struct OpenFailure {
  const char* file = nullptr;
  const char* problem = nullptr;
  bool missing = false;  // missing or too short: a working directory would have it whole
  int error = 0;         // the system's errno, when its reason belongs to the problem
};

// The failure to open `path` for the errno of fopen.
OpenFailure openFailure(const char* path, int error);

// Opens the record file (taking its lock), the three indexes, the deleted list and the
// keys file in update mode, and reads RD, IX and DL and the capacities; FX is the
// search-code index. Stops at the first file that fails and describes it in *failure.
bool openStoreFiles(OpenFailure* failure);
void closeFiles();
