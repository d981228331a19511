// Target lists, the format both list-writing tabs share: a readable text list and a
// list number file of big-endian record numbers whose first word is 1 + the entries.
// Also the creating and closing of the other small files those tabs write whole.
#pragma once
#include <cstdio>

// Creates or replaces a file for writing ("w"); when it cannot be created, prints one
// line on standard error naming it and returns null.
FILE* createFile(const char* name);
// Closes a file made by createFile; a failed write prints one line naming it.
void closeFile(FILE* f, const char* name);

// The highest record number whose slot begins inside the record file, at most RD: a
// pass over the records stops there, since slots past the end hold no record.
int lastRecord();

// The 24-character local date and time with its line end, as ctime gives it.
const char* ctimeText();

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
