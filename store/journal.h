// The journal "db/contacts.jnl" beside the store: the mark that a program or tool holds
// the store for writing, the mark of an index update in progress, and the old bytes of
// a multi-step operation, kept and synced before the operation overwrites them, so that
// a kill or a power cut at any moment leaves the store as before the operation or with
// all of it done. Its layout is in store/layout.h.
//
// The states of the journal of an open store, what the header on disk says in each, and
// the function for each transition:
//
//   CLOSED      no journal open (jfd -1); a store opened for reading stays here.
//                 -> OPEN            openJournal (makes the file when it is missing)
//   OPEN        the journal is open; the header is as the last holder left it.
//                 -> HELD            markStoreHeld: holder 1, synced
//                 -> PUTTING BACK    putBackJournal, when the header says pending 2
//   HELD        this process holds the store: holder 1 on disk, pending 0.
//                 -> INDEX UPDATE    markIndexUpdate (NEW, DELETE, an indexed line): pending 1, synced
//                 -> BEGUN           journalBegin: the files' lengths noted in memory only
//                 -> CLOSED          closeJournal: holder 0, synced, file closed
//   INDEX UPDATE  pending 1: a start that finds it rebuilds the indexes from the records.
//                 -> INDEX UPDATE    finishStoreAction: the record file, the keys file and the
//                                    deleted list synced, the index writes left unsynced under
//                                    the mark; further actions add to them
//                 -> HELD            settleIndexes (idle, a whole-store pass, a clean close), once
//                                    every written file is synced: pending 0 (not after a failed
//                                    write: the mark then stays until a rebuild, at the latest
//                                    the next start's)
//                 -> BEGUN           journalBegin (a rebuild that finishes the update; it clears
//                                    the mark with its commit)
//   BEGUN       a journalled operation is under way (active); nothing sealed yet, so the
//               header still says what it said before.
//                 -> BEGUN           journalKeep: a kept range appended to the body (not yet counted)
//                 -> SEALED          journalSeal: body synced, then the header (pending 2, lengths,
//                                    body length and checksum), synced
//                 -> HELD            journalRollback: what grew is cut back, nothing else was written
//   SEALED      pending 2 on disk: a start that finds it puts the kept bytes back.
//                 -> SEALED          journalKeep and journalSeal again, as the operation learns its ranges
//                 -> HELD            journalCommit: store files synced, then pending 0 (or 1 when
//                                    the operation began inside an index update), body dropped
//                 -> PUTTING BACK    journalRollback
//   PUTTING BACK  the kept ranges are written back (last kept first), the files cut to their
//               noted lengths and synced.
//                 -> HELD / OPEN     the header cleared to pending 0, or to 1 when the body is
//                                    not whole (the indexes are then rebuilt instead)
//                 -> SEALED          a write failed: the journal stays for the next start
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct Store;
enum class StoreFile;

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

// The journal's header as last written, and the operation under way: the ranges kept,
// how many of them the last seal covers, where the next one goes and the checksum of
// the body so far. Part of the Store; only journal.cpp changes it.
struct JournalHeader {
  int holder = 0, pending = 0, work = 0, afterUpdate = 0;
  long body = 0;
  unsigned bodyCrc = 0;
  long lengths[6] = {-1, -1, -1, -1, -1, -1};  // by StoreFile
};
struct Journal {
  struct Kept {
    int file;
    long offset, n;
  };
  int fd = -1;                   // the journal, open for update while the store is held
  bool held = false;             // this process marked the store held: only then does it clear the mark
  bool keepIndexUpdate = false;  // a write under the index-update mark failed: the mark stays for a rebuild
  bool updating = false;         // an index update has begun (markIndexUpdate) and not ended (finishStoreAction)
  JournalHeader head;
  bool active = false;
  JournalHeader begun;
  std::vector<Kept> kept;
  size_t sealedRanges = 0;
  long bodyEnd = 0;
  unsigned long bodyCrc = 0;
};

// Reads the journal of the store's working directory without changing it, for a tool
// that only reads the store.
JournalState readJournalState(const Store& store);

// Opens the journal of the open store for writing (making it, and syncing the
// directory, when it is missing) and returns what it says. The store files must be
// open for update and locked. False when it cannot be opened or made: the store then
// works without a journal and journalled operations are refused.
bool openJournal(Store& store, JournalState* found);
// Marks the store held for writing (synced): a start that finds the mark knows the
// holder ended uncleanly. Called once any recovery is done.
void markStoreHeld(Store& store);
// Ends the holding cleanly: syncs what was written, clears the mark and closes the
// journal. closeStore calls it.
void closeJournal(Store& store);

// An index update: NEW, DELETE and the save of an indexed line write the record file
// and then move entries in several index files. The mark is synced before the first of
// those writes and cleared by settleIndexes once the indexes are synced, so that a start
// after a power cut in between rebuilds the indexes from the records. A mark already set
// costs nothing more: the actions that follow add their index writes to it. False, with nothing marked, when the mark
// could not be written and synced (told to the listener, naming the journal): the update
// must then write nothing.
bool markIndexUpdate(Store& store, StoreWork work);
bool indexUpdatePending(const Store& store);  // the mark is set, as a start that must rebuild finds it
// An action that updates the indexes is between its mark and its end: closing the
// store now would leave its index changes unmarked.
bool indexUpdateUnderWay(const Store& store);
// Keeps the mark of an index update whose write failed until a rebuild clears it: no
// later action's end clears it.
void keepIndexUpdate(Store& store);
// A rebuild wrote every index whole: the mark goes at the next settleIndexes.
void indexesMadeWhole(Store& store);
// Ends an action: syncs every store file it wrote but the indexes (the record file, the
// keys file, the deleted list), so that what it did is durable when it returns. Index
// writes made under the index-update mark are left to settleIndexes: a power cut before
// then costs a rebuild of the indexes from the records at the next start, never the
// action. Without the mark they are synced now too. When not `written` (a write of the
// action failed) the mark is kept until a rebuild. False when a sync failed.
bool finishStoreAction(Store& store, bool written = true);
// Whether index writes or the index-update mark wait for settleIndexes.
bool indexesUnsettled(const Store& store);
// Syncs every store file written since its last sync, the record file before the
// indexes, then clears the index-update mark (unless a failed write keeps it): what the
// program does once it has been idle a moment, before a whole-store pass and at a clean
// close (closeJournal), and what journalBegin does first. False when a sync failed; a
// mark that cannot be cleared stays, for the next settle or a rebuild at the next start,
// and is told to the listener.
bool settleIndexes(Store& store);

// A journalled operation, in this order:
//   journalBegin   notes the length of every store file (nothing is written yet);
//   journalKeep    for each range the operation will overwrite inside those lengths;
//   journalSeal    writes and syncs what was kept: from here the operation may write
//                  the kept ranges and anything beyond the noted lengths;
//   (more journalKeep and journalSeal rounds as the operation learns its ranges)
//   journalCommit  syncs the store files, then clears the journal;
// or journalRollback to put everything back at once after a failure. A run cut short
// is put back by recoverStore (store/recovery.h) at the next start.
bool journalBegin(Store& store, StoreWork work);
bool journalActive(const Store& store);  // a journalled operation is under way
bool journalKeep(Store& store, StoreFile f, long offset, long n);
bool journalSeal(Store& store);
bool journalCommit(Store& store);
bool journalRollback(Store& store);
// Whether a write of n bytes at offset of f is one the sealed journal can undo: inside
// a kept range or beyond f's noted length. Always true outside a journalled operation.
bool journalCovers(const Store& store, StoreFile f, long offset, long n);
// Puts back the bytes and lengths of a sealed journal that a cut-short run left, syncs
// the store files and clears it. False when it could not (the journal stays).
bool putBackJournal(Store& store);
