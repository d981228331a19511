#include "store/recovery.h"

#include "store/storefiles.h"

StoreStart recoverStore(bool checkIfUnclean) {
  StoreStart start;
  if (!openJournal(&start.found)) return start;  // no journal can be kept: nothing to read either
  if (start.found.rollback) {
    start.recovery = putBackJournal() ? Recovery::kPutBack : Recovery::kFailed;
    readStoreCounts();
  }
  if (indexUpdatePending())  // also after a journal that could not be put back
    start.recovery = rebuildIndexes() == RebuildResult::kDone ? Recovery::kRebuilt : Recovery::kFailed;
  markStoreHeld();
  if (checkIfUnclean && start.found.unclean) {
    start.checked = true;
    start.check = checkIndexes();
  }
  return start;
}
