// The store of a working directory as the command-line companions use it: opened
// without a window (locked as the program locks it when they write), made whole again
// for a repair, and walked with a progress bar. A tool names the files of its store by
// the directory it was given and never changes into it.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "store/recovery.h"
#include "store/store.h"
#include "store/walk.h"

// Opens the six store files of the working directory dir through fs, with a listener that
// names a failed write on standard error, and puts right what a cut-short run left when it
// opens for update. Null, with *problem saying what went wrong (naming the file), when it
// cannot.
std::unique_ptr<Store> openTools(StoreFs& fs, const char* dir, StoreAccess access, std::string* problem);
// openTools for writing, for a repair: once the lock is held, an index file or the
// deleted list that is missing or too short for its header is made again as
// quorbanel-init makes it (count 0), for the rebuild to fill, and a keys file shorter than
// its layout is padded with zeros (empty names); a line for each file made or padded,
// saying what it was, is added to `remade`. A record count the file does not bear out is
// left for the rebuild, which sets it. *start gets what the recovery of a cut-short run
// found and did.
std::unique_ptr<Store> openToolsForRepair(StoreFs& fs, const char* dir, std::vector<std::string>& remade,
                                          StoreStart* start, std::string* problem);
// Whether another process (the program, or a tool that writes) holds the lock of a
// store opened for reading.
bool storeInUse(const Store& store);

// Whether the record file holds every slot its count names and the count is one a
// store can have; writing into a store that fails this could lose records.
std::string recordFileProblem(const Store& store);
// Why records must not be written into the store: recordFileProblem, or a slot after the
// count that holds a record (the count is damaged, and the slots after it that new records
// take may be records), with the repair that mends it; "" when they may.
std::string recordsWritableProblem(const Store& store, const char* dir);

// visitSlots over slots 1..recordCount, copied in blocks, with a progress bar under `what`.
void visitAllSlots(const Store& store, const char* what, const SlotVisit& visit);

// A path as it names a file from the directory the command was given in, for a name that
// is shown or handed on (a page's address, the notes files); "" when that directory has no
// name to give (it was removed).
std::string absolutePath(const char* path);
// Why an output at `out` (shown to the user as `shown`) must not be written: it is one of
// the open store's files or the journal (by device and inode, so under any name or link),
// or lies in the store's folder, which holds only store files (the lock and the journal
// among them), or is a folder. "" when it may be written.
std::string outputProblem(const Store& store, const std::string& out, const char* shown);
