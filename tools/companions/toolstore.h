// The store of a working directory as the command-line companions use it: opened
// without a window, locked as the program locks it when they write, read in large
// blocks of slots, and its indexes and deleted list built afresh in one pass.
#pragma once
#include <string>
#include <vector>

#include "store/index.h"  // slotKey

// Changes into dir and opens the six store files ("rb" to read, "rb+" to write) into
// FR, FN, FP, FC, FD, FK with RD, IX, DL and the capacities read. Writing takes the
// program's lock on the record file. Returns "" or what went wrong.
std::string openTools(const char* dir, bool write);
// openTools for writing, for a repair: once the lock is held, and when the record file
// is sound, an index file or the deleted list that is missing or too short for its
// header is made again as quorbanel-init makes it (count 0), for the rebuild to fill.
// Each file made is added to `remade` with what it was ("missing", "empty").
std::string openToolsForRepair(const char* dir, std::vector<std::string>& remade);
void closeTools();

// Whether the record file holds every slot its count names and the count is one a
// store can have; writing into a store that fails this could lose records.
std::string recordFileProblem();

// Reads slots first..last (a block at a time) and calls use(r, slot) for each; bytes
// past the end of the file read as zero. Progress is shown under `what`.
void walkSlots(int first, int last, const char* what, void (*use)(int r, const unsigned char* slot, void* ctx),
              void* ctx);

// Builds the three indexes and the deleted list again from the record file: one entry
// per live record in each index, sorted by key (equal keys by record number), and every
// deleted slot 1..RD listed in ascending order. The files grow in their usual blocks;
// entries are written before the counts. Returns false when a write failed.
bool rebuildStore();
