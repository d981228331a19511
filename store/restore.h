// Putting a snapshot's files in place all at once. A restore first writes every file
// into the staging folder DIR/.restore (the store's folder whole as .restore/db, the
// user's files below .restore/files) and syncs it; then it writes the plan
// (.restore/plan: the store folder's identity and the user's files to put in place or
// to remove). From the plan on, the restore goes forward whatever happens: the store's
// folder is exchanged with the staged one in one rename (two, where the file system
// cannot exchange, with no store between them only until the plan is finished), then
// each user file is renamed into place, and the staging folder is removed. Whoever
// opens the store next finishes a plan that a kill or a power cut interrupted, or drops
// a staging folder that never got one: the working directory holds either the old files
// or the snapshot's, never a mix.
#pragma once
#include <string>
#include <vector>

class StoreFs;

constexpr const char* kRestoreStaging = ".restore";  // in the working directory

struct RestorePlan {
  std::string snapshot;             // the name of the snapshot restored
  std::vector<std::string> place;   // files of the snapshot below .restore/files, to put in place
  std::vector<std::string> remove;  // the user's files the snapshot does not hold
};

// A staging folder of a restore under way, locked for as long as the restore runs.
struct RestoreStaging {
  StoreFs* fs = nullptr;  // the seam every file operation of the restore goes through
  std::string dir;        // the working directory
  int lock = -1;          // the staging folder, held under flock
  std::string problem;
};
// Makes and locks dir/.restore. An interrupted restore's folder is finished first (by
// finishRestore); a leftover that cannot be cleared is a problem.
RestoreStaging beginRestore(StoreFs& fs, const std::string& dir);
// Writes and syncs the plan, then carries it out; "" or what went wrong.
std::string commitRestore(RestoreStaging& staging, const RestorePlan& plan);
// Unlocks and, when the plan was never written, removes the staging folder.
void endRestore(RestoreStaging& staging);

// At the start of anything that opens the store in `dir`: finishes the plan of a restore
// that was interrupted, or drops the staging folder of one that never reached its plan.
// Nothing while a restore runs (its folder is locked). Returns what it did, "" for
// nothing.
std::string finishRestore(StoreFs& fs, const std::string& dir);

// Removes a folder and everything below it; false when something stays.
bool removeTree(StoreFs& fs, const std::string& path);
// Makes the folders of a path's parent, like mkdir -p; false on a failure.
bool makeParents(StoreFs& fs, const std::string& path);
