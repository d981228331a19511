// Putting the store right when a program or a tool that writes it starts: what the
// journal says of the last holder's end, the undoing of a cut-short operation (or the
// setting aside of a journal that is not this store's, or not from its present state),
// the rebuild of indexes left mid-update, and the full check after an unclean end.
#pragma once
#include <string>
#include <vector>

#include "store/journal.h"
#include "store/rebuild.h"

enum class Recovery {
  kNothing,   // nothing was cut short
  kPutBack,   // a journalled operation was cut short and has been undone
  kRebuilt,   // an index update was cut short: the indexes were rebuilt from the records
  kSetAside,  // the journal was not put back but set aside (StoreStart::journal says why)
  kStuck,     // a journal waits to be put back and could not be: the store refuses writes
  kFailed,    // the rebuild of a cut-short index update failed (see the check)
};

struct StoreStart {
  JournalState found;
  JournalRecovery journal;  // what became of the journal, and why
  Recovery recovery = Recovery::kNothing;
  bool checked = false;       // the check ran: the last holder did not end cleanly
  IntegrityResult check;      // the order of the indexes and the record count
  long indexDifferences = 0;  // entries that differ from what the records give (store/crosscheck.h)
  bool checkOk() const { return check.ok() && indexDifferences == 0; }
};

// For a store opened for update and locked (Store::open): checks the journal and puts
// right what it says was cut short, runs the full check (the order of the indexes, which
// writes reports/idxerr.txt, and every entry against the records) when the last holder
// did not close the store cleanly and checkIfUnclean is set, and marks the store held.
// The counts in the store are re-read when anything changed.
StoreStart recoverStore(Store& store, bool checkIfUnclean);

// What the start did with the journal in plain words, for the user: why a journal was
// set aside and where it is, or why one could not be put back and what to do; an
// identity file that could not be made. One line each, none when there is nothing to
// say. Files are named from dir ("." names them as they are).
std::vector<std::string> journalReport(const StoreStart& start, const std::string& dir);
