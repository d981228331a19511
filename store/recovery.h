// Putting the store right when a program or a tool that writes it starts: what the
// journal says of the last holder's end, the undoing of a cut-short operation, the
// rebuild of indexes left mid-update, and the integrity check after an unclean end.
#pragma once
#include "store/journal.h"
#include "store/rebuild.h"

enum class Recovery {
  kNothing,  // nothing was cut short
  kPutBack,  // a journalled operation was cut short and has been undone
  kRebuilt,  // an index update was cut short: the indexes were rebuilt from the records
  kFailed,   // what was cut short could not be put right (see the check)
};

struct StoreStart {
  JournalState found;
  Recovery recovery = Recovery::kNothing;
  bool checked = false;   // the integrity check ran: the last holder did not end cleanly
  IntegrityResult check;  // what it found
};

// For a store opened for update and locked (Store::open): opens the journal, puts
// right what it says was cut short, runs the integrity check when the last holder did
// not close the store cleanly and checkIfUnclean is set (it writes reports/idxerr.txt),
// and marks the store held. The counts in the store are re-read when anything changed.
// `progress`, when given, hears how far such a rebuild has come.
StoreStart recoverStore(Store& store, bool checkIfUnclean, const RebuildProgress& progress = {});
