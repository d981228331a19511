#include "store/recovery.h"

#include "store/store.h"

StoreStart recoverStore(Store& s, bool checkIfUnclean, const RebuildProgress& progress) {
  StoreStart start;
  if (!openJournal(s, &start.found)) return start;  // no journal can be kept: nothing to read either
  if (start.found.rollback) {
    start.recovery = putBackJournal(s) ? Recovery::kPutBack : Recovery::kFailed;
    readStoreCounts(s);
  }
  if (indexUpdatePending(s))  // also after a journal that could not be put back
    start.recovery = rebuildIndexes(s, nullptr, progress) == RebuildResult::kDone ? Recovery::kRebuilt
                                                                                  : Recovery::kFailed;
  markStoreHeld(s);
  if (checkIfUnclean && start.found.unclean) {
    start.checked = true;
    start.check = checkIndexes(s);
  }
  return start;
}
