// Target lists, the format both list-writing tabs share: a readable text list and a
// list number file of big-endian record numbers whose first word is 1 + the entries.
#pragma once
#include <cstdio>

// One list being written: the text list and the list number file, in step.
struct TargetList {
  FILE* txt = nullptr;
  FILE* dat = nullptr;
  const char* datName = nullptr;
  int count = 1;  // words in the list number file, the count word included
};

// Opens the list number file and writes the placeholder count 1; false when it cannot
// be created (after the line on standard error).
bool openNumbers(TargetList& l, const char* datName);
// Lists record r: the text line of prefix and r with at least six digits, zero-padded
// ("%s%06i\n"), and r appended to the list number file.
void listEntry(TargetList& l, const char* prefix, int r);
// Writes the final count over the placeholder and closes both files.
void closeList(TargetList& l, const char* txtName);
