// The fuzz build's files in memory (fuzzing/memfiles.cpp): a copy of them all is taken
// once and put back before each input, in place of writing a fresh working directory.
#pragma once

void memoryFilesSave();
bool memoryFilesRestore();  // false until a copy was taken
