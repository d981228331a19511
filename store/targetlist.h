// Target lists, the format both list-writing tabs share: a readable text list and a
// list number file of big-endian record numbers whose first word is 1 + the entries.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "store/wholefiles.h"

// One list being written: the text list and the list number file, in step, each an
// output file that takes its name when the list is complete.
struct TargetList {
  OutputFile txt;
  OutputFile dat;
  int count = 1;  // words in the list number file, the count word included
};

// Creates both files and writes the placeholder count 1; false when either cannot be
// created (after the line on standard error), and then neither is written.
bool openList(StoreFs& fs, TargetList& l, const std::string& txtName, const std::string& datName);
// Lists record r: the text line of prefix and r with at least six digits, zero-padded
// ("%s%06i\n"), and r appended to the list number file.
void listRecord(TargetList& l, const char* prefix, int r);
// Writes the final count over the placeholder and puts both files in place together:
// when either could not be written, both lists that were there stay as they were.
// Returns 0, or the errno of the failure.
int closeList(TargetList& l);

// A list number file as read back: the record numbers its count word and its length
// agree on, in file order, and what the file held, for telling a damaged one.
struct ListNumbers {
  std::vector<int> numbers;  // entries 1 .. count - 1 that the file holds whole
  bool counted = false;      // whether the file is long enough for its count word
  int count = 0;             // the count word
  long held = 0;             // whole 4-byte words after the count word
  long stray = 0;            // bytes after the last whole word (all, when not counted)
  int error = 0;             // errno when the file could not be opened or read, else 0
};
// Reads a list number file. The count word says how many numbers follow, but no more
// are taken than the file holds, and a count of 1 or less takes none. The numbers are
// as stored: a reader checks them against the record file.
ListNumbers readListNumbers(StoreFs& fs, const std::string& path);

// The records two lists have in common, in the order of `order`: each of its numbers,
// in turn, is given to take once for every equal number of `other`, so the multiples
// of both lists multiply. Numbers that no store can hold (outside 1..kMaxRecords) are
// passed over.
void intersectLists(const std::vector<int>& order, const std::vector<int>& other,
                    const std::function<void(int)>& take);
