// What the store has to tell the user while it works, and the listener of a Store that
// hears it: the program shows each note on its message line and names a failed write on
// standard error, the command-line tools name failed writes and hear nothing else.
#pragma once
#include <functional>

enum class StoreNote {
  kExactMatch,        // an index search found its key
  kNearestMatch,      // an index search stopped at the nearest key after its own
  kPastLastEntry,     // the key sorts after the last entry of the index
  kBeforeFirstEntry,  // the key sorts before the first entry of the index
  kIndexCorrupt,      // a record's index entry is missing, or the counts are no store's
  kStoreFull,         // the store cannot take another record
  kWriteFailed,       // a write or sync of a store file failed: the note names the file
};

// Hears a note; `file` names the file of a kWriteFailed note (relative to the working
// directory, as "db/contacts.nad"), null for the others.
using StoreListener = std::function<void(StoreNote note, const char* file)>;
