// The three sorted index files of 32-byte entries (search code, post code, phone):
// search by prefix, lookup of a record's entry, and moving entries.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "store/layout.h"
#include "store/storeio.h"

enum class SearchOutcome {
  kExact = 0,             // the key was found
  kNearest = 1,           // the search stopped at the nearest key after it
  kPastLastEntry = 2,     // the key sorts after the last entry
  kBeforeFirstEntry = 3,  // the key sorts before the first entry
};

enum class SearchKind {
  kFirstMatch,      // the first entry with the key
  kInsertionPoint,  // the place after every entry whose key is not greater
};

// Where a search ended: the entry position (1..indexCount, or indexCount + 1 past the
// last) and how.
struct SearchHit {
  int position = 0;
  SearchOutcome outcome = SearchOutcome::kExact;
};

// An index and an entry in it: where an operation left the index it worked on last. The
// ADDRESS form steps from there with PREV and NEXT.
struct IndexPlace {
  IndexId index = kNameIndex;
  int entry = 0;
};

// Only this many characters of a key take part in a search; a typed search text keeps
// twice as many before a phone key is made of it.
constexpr int kSearchTextMax = 2 * kKey;

// The search key of a typed text: its first kSearchTextMax characters.
std::string searchText(std::string_view text);
// The phone key of a text: the digits and '+' of its first kSearchTextMax characters, in
// reverse order, so that numbers sort by their last digits.
std::string makePhoneKey(std::string_view text);
// The key that index i gives a name line's text: the phone key for the phone index.
std::string indexKey(int i, std::string_view line);

// Compares the first `length` characters (at most 16) of two keys as signed bytes,
// stopping where both end: -1, 0, 1.
int compareKeys(const char* a, const char* b, int length = kKey);

// Searches index i for the first entry whose key begins with `key` (its first 16
// characters), or the place after the last of them (kInsertionPoint), and tells the
// outcome to the store's listener. The nearest entry after the key when none has it.
SearchHit indexSearch(const Store& store, int i, std::string_view key, SearchKind kind = SearchKind::kFirstMatch);
// The insertion point of the whole key, zero-padded: after every entry whose key is not
// greater. Placing by the whole key rather than by prefix keeps "NEW" ahead of
// "NEWCASTLE", so the index stays in order. Tells the outcome as indexSearch does.
SearchHit insertionSearch(const Store& store, int i, std::string_view key);

// The key of entry `position` of index i (up to 16 characters); "" outside the file.
std::string readEntryKey(const Store& store, int i, int position);
// Record number of entry `position` of index i; 0 when the position is not an entry
// (1..indexCount) or the number stored there is not a record (1..recordCount): such an
// entry is never used as an offset.
int readEntryRecord(const Store& store, int i, int position);

// The moves return false when a write failed (told at the next flushStore).
bool shiftEntriesUp(Store& store, int i, int a,
                    int b);  // a > b: entries b..a-1 move one place up, opening a gap at b
bool shiftEntriesDown(Store& store, int i, int a,
                      int b);  // a < b: entries a+1..b move one place down, closing the gap at a
// Entry `position` of index i = the key (its first 16 characters, zero-padded) and the
// record number; bytes 16..27 stay. False when a write failed.
bool writeIndexEntry(Store& store, int i, int position, std::string_view key, int record);

// Position of record r's entry in index i, found by its key; 0 (noted as corrupt) when it
// has none. *left, when given, gets the position the lookup stopped at.
int findRecordEntry(const Store& store, int i, std::string_view key, int r, int* left = nullptr);
// The key of index i from record r's name line, as the record file holds it.
std::string readRecordKey(const Store& store, int i, int r);
// The key of index i that a record slot gives, as the rebuild and an insertion form it:
// 16 bytes, zero-padded.
void slotKey(const unsigned char* slot, int i, unsigned char* key);

// What moving a record's entry did: the write, and where it left the index.
struct EntryMove {
  WriteResult result;
  std::optional<IndexPlace> left;  // none when the index was not looked at
};
// Moves record r's entry in index i for the new text of the name line that index keys,
// before the line itself is written: the old entry is found through the old text still in
// the record. Sets the index-update mark, which the save of the line clears.
EntryMove moveRecordEntry(Store& store, int i, int r, std::string_view newText);

long entriesHeld(const Store& store, StoreFile f);  // entries an index file holds after its header entry
void readIndexCapacity(Store& store);
void growIndexFiles(Store& store);  // grows all three index files by 16 entries until indexCapacity > indexCount
