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
//                 -> OPEN            Store::open for update (makes the file when it is missing)
//   OPEN        the journal is open; the header is as the last holder left it.
//                 -> HELD            recoverJournal finds nothing to put back, then markStoreHeld:
//                                    holder 1, synced
//                 -> PUTTING BACK    recoverJournal, when the header says pending 2 and every
//                                    check of the journal holds (checkJournal)
//                 -> SET ASIDE       recoverJournal, when it is damaged, not this store's, not
//                                    from the store's present state or not whole
//   SET ASIDE   the file is renamed db/contacts.jnl.set-aside-DATE, unchanged, and a new
//               empty journal made; no byte of the store was changed.
//                 -> OPEN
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
//                 -> BEGUN           journalKeep: the parts of a range not kept yet appended to
//                                    the body (not yet counted)
//                 -> SEALED          journalSeal: a new state number in the identity file, body
//                                    synced, then the header (pending 2, identity and state
//                                    number, lengths, body length and checksums), synced
//                 -> HELD            journalRollback: what grew is cut back, nothing else was written
//   SEALED      pending 2 on disk: a start that finds it puts the kept bytes back.
//                 -> SEALED          journalKeep and journalSeal again, as the operation learns its ranges
//                 -> HELD            journalCommit: store files synced, then pending 0 (or 1 when
//                                    the operation began inside an index update), body dropped
//                 -> PUTTING BACK    journalRollback
//   PUTTING BACK  the kept ranges are written back, the files cut to their noted lengths
//               and synced.
//                 -> HELD / OPEN     the header cleared to pending 0 (1 after a rebuild that
//                                    finished an index update)
//                 -> STUCK           a write failed: the journal stays for the next start
//   STUCK       pending 2 stays on disk and every write of the store is refused until a
//               start puts it back or quorbanel-check --repair sets it aside.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "store/identity.h"

struct Store;
enum class StoreFile;

// What is being done to the store, as the journal names it. A new kind needs its row in
// kWork (store/journal.cpp), which names it and says which files its journal may keep:
// a sealed journal of a kind without one is set aside, never put back.
enum class StoreWork : int32_t {
  kNone = 0,
  kNew = 1,       // record creation
  kDelete = 2,    // record deletion
  kEdit = 3,      // an indexed name line saved: its entry moves
  kRebuild = 4,   // the indexes and the deleted list built again
  kImport = 5,    // quorbanel-import
  kRepair = 6,    // quorbanel-check --repair
  kUndelete = 7,  // quorbanel-undelete
  kMerge = 8,     // quorbanel-dupes --merge, --merge-groups
  kUnmerge = 9,   // quorbanel-dupes --unmerge
  kErase = 10,    // quorbanel-erase
};
// The work as the messages name it: "quorbanel-import", "REBUILD" ...
const char* workName(StoreWork work);

// What the journal says of the last program or tool that held the store for writing.
struct JournalState {
  bool exists = false;                // the journal file is there (a store never held has none)
  bool unclean = false;               // it held the store and did not close it cleanly, or the journal is unreadable
  bool indexUpdate = false;           // an index update (NEW, DELETE, an indexed line) was cut short
  bool rollback = false;              // a journalled operation was cut short: its old bytes wait to be put back
  StoreWork work = StoreWork::kNone;  // the operation cut short
};

// The journal's header as last written, and the operation under way: the ranges kept
// (none overlapping another), how many of them the last seal covers, where the next one
// goes and the checksum of the body so far. Part of the Store; only journal.cpp changes it.
struct JournalHeader {
  int holder = 0, pending = 0, work = 0, afterUpdate = 0;
  long body = 0;
  unsigned bodyCrc = 0;
  long lengths[6] = {-1, -1, -1, -1, -1, -1};  // by StoreFile
  StoreIdentity written;                       // the store and state a sealed journal was written for
  unsigned stateCrc = 0;                       // the first bytes of the files when the work began
};
struct Journal {
  struct Kept {
    int file;
    long offset, n, at;  // at: where its bytes begin in the journal
  };
  int fd = -1;                   // the journal, open for update while the store is held
  bool made = false;             // Store::open made it: there was none
  bool held = false;             // this process marked the store held: only then does it clear the mark
  bool keepIndexUpdate = false;  // a write under the index-update mark failed: the mark stays for a rebuild
  bool updating = false;         // an index update has begun (markIndexUpdate) and not ended (finishStoreAction)
  bool stuck = false;            // a sealed journal could not be put back: the store's writes are refused
  StoreIdentity identity;        // the store's, from db/contacts.id (unknown until recoverJournal)
  JournalHeader head;
  bool active = false;
  bool stateDrawn = false;  // the operation under way has a state number of its own
  JournalHeader begun;
  std::vector<Kept> kept;
  std::map<long, long> keptSet[6], sealedSet[6];  // by StoreFile: start -> end of each kept range
  size_t sealedRanges = 0;
  long bodyEnd = 0;
  unsigned long bodyCrc = 0;
  bool scrub = false;  // the kept bytes are overwritten before the journal lets them go
};

// Reads the journal of the store's working directory without changing it, for a tool
// that only reads the store.
JournalState readJournalState(const Store& store);

// What recovery would do with the journal, found without changing anything: put it
// back, rebuild the indexes of a cut-off index update, set it aside (why says why, in
// plain words), or nothing.
struct JournalCheck {
  enum Verdict { kNothing, kIndexUpdate, kPutBack, kSetAside } verdict = kNothing;
  JournalState state;
  std::string why;
};
JournalCheck inspectJournal(const Store& store);

// What the start of a writing program or tool did with the journal (recoverJournal).
struct JournalRecovery {
  enum Outcome {
    kNothing,   // nothing to put back (an index update cut short is left to the caller)
    kPutBack,   // a cut-short operation was undone
    kSetAside,  // the journal was not put back and is kept under setAsideAs; no byte changed
    kStuck,     // it is to be put back and could not be: it stays, and writes are refused
  } outcome = kNothing;
  JournalState found;
  std::string why;         // kSetAside: why it was not put back; kStuck: what failed
  std::string setAsideAs;  // kSetAside: its name now, relative to the working directory
  bool identityMade = false;
  std::string identityProblem;  // the identity file could not be made: why
};
// For a store opened for update and locked: checks the journal whole against the store
// and puts it back, or sets it aside, then makes the identity file of a store that has
// none (or a damaged one).
JournalRecovery recoverJournal(Store& store);
// Sets the journal aside, unchanged, and starts a new one: its new name, or "" with *why.
std::string setJournalAside(Store& store, std::string* why);
bool journalStuck(const Store& store);  // a pending journal could not be put back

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
//   journalBegin   syncs what earlier actions wrote and notes the length and the first
//                  bytes of every store file (nothing is written yet);
//   journalKeep    for each range the operation will overwrite inside those lengths
//                  (what an earlier journalKeep kept already is not kept again);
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
// Has the journal overwrite the bytes the operation under way keeps with zeros (synced)
// when it commits or rolls back, before it cuts them off: for an erasure, whose kept
// bytes are what must not remain.
void journalScrubKept(Store& store);
