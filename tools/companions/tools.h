// The command-line companions of the program: each takes its arguments as main does
// and returns the exit status. They work on the files of a working directory and never
// open a window.
#pragma once

int importMain(int argc, char** argv);    // quorbanel-import
int exportMain(int argc, char** argv);    // quorbanel-export
int checkMain(int argc, char** argv);     // quorbanel-check
int dupesMain(int argc, char** argv);     // quorbanel-dupes
int undeleteMain(int argc, char** argv);  // quorbanel-undelete
int printMain(int argc, char** argv);     // quorbanel-print
int backupMain(int argc, char** argv);    // quorbanel-backup
int overviewMain(int argc, char** argv);  // quorbanel-overview
