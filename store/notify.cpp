#include "store/notify.h"

namespace {
StoreListener listener = nullptr;
}  // namespace

void setStoreListener(StoreListener l) { listener = l; }

void notifyStore(StoreNote note) {
  if (listener) listener(note);
}
