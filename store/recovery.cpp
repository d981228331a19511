#include "store/recovery.h"

#include "store/crosscheck.h"
#include "store/layout.h"
#include "store/store.h"

StoreStart recoverStore(Store& s, bool checkIfUnclean) {
  StoreStart start;
  start.journal = recoverJournal(s);
  start.found = start.journal.found;
  switch (start.journal.outcome) {
    case JournalRecovery::kPutBack: start.recovery = Recovery::kPutBack; break;
    case JournalRecovery::kSetAside: start.recovery = Recovery::kSetAside; break;
    case JournalRecovery::kStuck: start.recovery = Recovery::kStuck; break;
    case JournalRecovery::kNothing: break;
  }
  if (start.recovery != Recovery::kNothing) readStoreCounts(s);
  if (indexUpdatePending(s))
    start.recovery = rebuildIndexes(s) == RebuildResult::kDone ? Recovery::kRebuilt : Recovery::kFailed;
  markStoreHeld(s);
  // A journal put back or set aside means a run was cut short, whatever its holder mark
  // says: what the store holds now is checked too.
  if (checkIfUnclean && (start.found.unclean || start.recovery != Recovery::kNothing)) {
    start.checked = true;
    start.check = checkIndexes(s);
    start.indexDifferences = indexDifferences(s);
  }
  return start;
}

std::vector<std::string> journalReport(const StoreStart& start, const std::string& dir) {
  std::vector<std::string> lines;
  const JournalRecovery& j = start.journal;
  std::string in = dir == "." ? "" : dir + "/";
  std::string journal = in + kJournalFile;
  if (j.outcome == JournalRecovery::kSetAside)
    lines.push_back(journal + " was not put back: " + j.why + ". It is set aside as " + in + j.setAsideAs +
                    ", and nothing in the store was changed; quorbanel-check " + dir +
                    " tells whether the store is sound, and once it is, the file set aside may be deleted.");
  if (j.outcome == JournalRecovery::kStuck)
    lines.push_back(journal + " could not be put back: " + workName(j.found.work) +
                    " was cut short and its old bytes cannot be written (" + j.why +
                    "). Until they are, nothing is written to the store. Make room on the disk or make it writable "
                    "and start again, or run quorbanel-check --repair " +
                    dir + ", which sets the journal aside and checks the store.");
  if (!j.identityProblem.empty())
    lines.push_back(in + kIdentityFile + ": " + j.identityProblem +
                    "; REBUILD, imports, undeletes and repairs are refused until it can be made.");
  return lines;
}
