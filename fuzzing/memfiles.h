// The fuzz build's files in memory (fuzzing/memfiles.cpp): a copy of them all is taken
// once and put back before each input, in place of writing a fresh working directory.
#pragma once
#include <string>

void memoryFilesSave();
bool memoryFilesRestore();  // false until a copy was taken
// How many times a file was written, truncated, made, removed or renamed so far: while
// it stays the same, every file holds the bytes it held.
unsigned long memoryFilesChanges();
// A file of the table copied into `into` (empty when there is none): the harness's
// readFileInto without the calls it makes through the table. False for a path the
// table does not keep.
bool memoryFileInto(const char* path, std::string& into);
