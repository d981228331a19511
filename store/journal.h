// The journal "db/contacts.jnl" beside the store: the mark that a program or tool holds
// the store for writing, the mark of an index update in progress, and the old bytes of
// a multi-step operation, kept and synced before the operation overwrites them, so that
// a kill or a power cut at any moment leaves the store as before the operation or with
// all of it done. Its layout is in store/layout.h.
#pragma once
#include <cstdint>
#include <cstdio>

// What is being done to the store, as the journal names it.
enum class StoreWork : int32_t {
  kNone = 0,
  kNew = 1,       // record creation
  kDelete = 2,    // record deletion
  kEdit = 3,      // an indexed name line saved: its entry moves
  kRebuild = 4,   // the indexes and the deleted list built again
  kImport = 5,    // quorbanel-import
  kRepair = 6,    // quorbanel-check --repair
  kUndelete = 7,  // quorbanel-undelete
};

// What the journal says of the last program or tool that held the store for writing.
struct JournalState {
  bool exists = false;                // the journal file is there (a store never held has none)
  bool unclean = false;               // it held the store and did not close it cleanly, or the journal is unreadable
  bool indexUpdate = false;           // an index update (NEW, DELETE, an indexed line) was cut short
  bool rollback = false;              // a journalled operation was cut short: its old bytes wait to be put back
  StoreWork work = StoreWork::kNone;  // the operation cut short
};

// Reads the journal without changing it, for a tool that only reads the store.
JournalState readJournalState();

// Opens the journal of the open store for writing (making it, and syncing the
// directory, when it is missing) and returns what it says. The store files must be
// open for update and locked. False when it cannot be opened or made: the store then
// works without a journal and journalled operations are refused.
bool openJournal(JournalState* found);
// Marks the store held for writing (synced): a start that finds the mark knows the
// holder ended uncleanly. Called once any recovery is done.
void markStoreHeld();
// Ends the holding cleanly: syncs what was written, clears the mark and closes the
// journal. closeStoreFiles calls it.
void closeJournal();

// An index update: NEW, DELETE and the save of an indexed line write the record file
// and then move entries in several index files. The mark is synced before the first of
// those writes and cleared by finishStoreAction, so that a start after a power cut in
// between rebuilds the indexes from the records.
void markIndexUpdate(StoreWork work);
bool indexUpdatePending();  // the mark is set, as a start that must rebuild finds it
// Ends a completed action: syncs every store file it wrote, the record file before the
// indexes, then clears the index-update mark. False when a sync failed.
bool finishStoreAction();

// A journalled operation, in this order:
//   journalBegin   notes the length of every store file (nothing is written yet);
//   journalKeep    for each range the operation will overwrite inside those lengths;
//   journalSeal    writes and syncs what was kept: from here the operation may write
//                  the kept ranges and anything beyond the noted lengths;
//   (more journalKeep and journalSeal rounds as the operation learns its ranges)
//   journalCommit  syncs the store files, then clears the journal;
// or journalRollback to put everything back at once after a failure. A run cut short
// is put back by recoverStore (store/recovery.h) at the next start.
bool journalBegin(StoreWork work);
bool journalActive();  // a journalled operation is under way
bool journalKeep(FILE* f, long offset, long n);
bool journalSeal();
bool journalCommit();
bool journalRollback();
// Whether a write of n bytes at offset of f is one the sealed journal can undo: inside
// a kept range or beyond f's noted length. Always true outside a journalled operation.
bool journalCovers(FILE* f, long offset, long n);
// Puts back the bytes and lengths of a sealed journal that a cut-short run left, syncs
// the store files and clears it. False when it could not (the journal stays).
bool putBackJournal();
