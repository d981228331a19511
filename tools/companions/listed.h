// The target lists a companion that reads the store is given with --list: read before
// the store is opened, checked against it, and walked record by record as the LETTERS
// tab takes them (one list as it stands, two lists' common records).
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "store/store.h"

// One --list: its file and the numbers taken from it.
struct Listed {
  const char* path;
  std::vector<int> numbers;
};

// Reads each list number file (a relative path names a file where the command was
// given, so before the store is entered), with a line on standard error, after
// "TOOL: ", for one whose count word and length disagree. Returns "" or why a list
// cannot be read.
std::string readLists(StoreFs& fs, const char* tool, const std::vector<const char*>& paths,
                      std::vector<Listed>& lists);

// Keeps the numbers of each list that name a record of the open store, with one line for
// those of a list that do not.
void keepRecords(const Store& store, const char* tool, std::vector<Listed>& lists);

// Reads the records of the lists from the open store in their order, one list's as they
// stand and two lists' common ones as the LETTERS tab writes them, and gives each live
// one to `visit` (its number and slot); deleted records are left out with one line. A
// progress bar under `what`.
void visitListed(const Store& store, const char* tool, const char* what, const std::vector<Listed>& lists,
                 const std::function<void(int, const unsigned char*)>& visit);
