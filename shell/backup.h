// The snapshot the program leaves at its first clean close of each day: the companion
// quorbanel-backup, started in the background once the store is closed and unlocked,
// so that the window closes at once.
#pragma once
#include <string>

// The companion: QUORBANEL_BACKUP when it is set, else quorbanel-backup in the folder
// of the program's own file (where it is installed beside it), else on the PATH.
std::string backupProgram();
// Starts "quorbanel-backup --daily DIR" for the working directory in a session of its
// own (a closed terminal does not end it), with standard input and output on /dev/null,
// and does not wait for it. Nothing when QUORBANEL_SNAPSHOTS is "off". False when it
// could not be started (said on standard error).
bool startCloseSnapshot();
