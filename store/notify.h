// What the store has to tell the user while it works, and the one listener that hears
// it: the program shows each note on its message line, the command-line tools hear none.
#pragma once

enum class StoreNote {
  kExactMatch,    // an index search found its key
  kNearestMatch,  // an index search stopped at the nearest key after its own
  kHitTop,        // the key sorts after the last entry of the index
  kHitBottom,     // the key sorts before the first entry of the index
  kIndexCorrupt,  // a record's index entry is missing, or the counts are no store's
  kStoreFull,     // the store cannot take another record
};

using StoreListener = void (*)(StoreNote note);

void setStoreListener(StoreListener listener);  // null: the notes go nowhere
void notifyStore(StoreNote note);
