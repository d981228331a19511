// The command-line companions of the program: each takes its arguments as main does
// and returns the exit status. They work on the files of a working directory and never
// open a window; the store's files go through fs, the system's own or another in a test.
#pragma once
#include "store/storefs.h"

using ToolMain = int (*)(int argc, char** argv, StoreFs& fs);

int importMain(int argc, char** argv, StoreFs& fs = systemFs());    // quorbanel-import
int exportMain(int argc, char** argv, StoreFs& fs = systemFs());    // quorbanel-export
int checkMain(int argc, char** argv, StoreFs& fs = systemFs());     // quorbanel-check
int dupesMain(int argc, char** argv, StoreFs& fs = systemFs());     // quorbanel-dupes
int undeleteMain(int argc, char** argv, StoreFs& fs = systemFs());  // quorbanel-undelete
int printMain(int argc, char** argv, StoreFs& fs = systemFs());     // quorbanel-print
int backupMain(int argc, char** argv, StoreFs& fs = systemFs());    // quorbanel-backup
int overviewMain(int argc, char** argv, StoreFs& fs = systemFs());  // quorbanel-overview
int eraseMain(int argc, char** argv, StoreFs& fs = systemFs());     // quorbanel-erase
