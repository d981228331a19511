// The three sorted index files of 32-byte entries (search code, post code, phone):
// search by prefix, lookup of the current record's entry, and moving entries.
#pragma once
#include <cstdio>

#include "store/layout.h"

extern FILE* nameIndexFile;         // search-code index "db/contacts.name"
extern FILE* postIndexFile;         // post-code index "db/contacts.post"
extern FILE* phoneIndexFile;        // phone index "db/contacts.fone"
extern FILE* currentIndex;          // the current index: what search, lookup and moves work on
extern FILE* indexFiles[kIndexes];  // nameIndexFile, postIndexFile, phoneIndexFile by index number
extern int indexCount;              // entries in each index, as in their header entries
extern int indexCapacity;           // whole entries after the header that "db/contacts.name" can hold

extern char searchKey[33];     // the search key; only its first 16 characters take part
extern int searchKeyLength;    // characters of searchKey that a comparison looks at
extern char lastEntryKey[17];  // key of the entry just read, zero after its 16 characters
extern int entryPos;           // entry position the last search or lookup left
extern int searchOutcome;      // result of the last search, a SearchResult
extern int searchMode;         // what the next search looks for, a SearchKind

enum SearchResult {
  kSearchExact = 0,      // the key was found
  kSearchNearest = 1,    // the search stopped at the nearest key after it
  kSearchHitTop = 2,     // the key sorts after the last entry
  kSearchHitBottom = 3,  // the key sorts before the first entry
};
enum SearchKind {
  kFirstMatch = 0,      // the first entry with the key
  kInsertionPoint = 1,  // the place after every entry whose key is not greater
};

void setSearchKey(const char* text, int n);  // the first n characters (at most 32) become searchKey
void makePhoneKey();  // reduces searchKey to its digits and '+' in reverse order (the phone key)
int compareKeys(const char* a, const char* b);  // first searchKeyLength characters, signed: -1, 0, 1
void readEntryKey();                            // key of entry entryPos of currentIndex into lastEntryKey
// Record number of entry entryPos of currentIndex; 0 when entryPos is not an entry (1..indexCount) or the number
// stored there is not a record (1..recordCount): such an entry is never used as an offset.
int readEntryRecord();
// The moves return false when a write failed (named on standard error at the next flushStore).
bool shiftEntriesUp(int a, int b);    // a > b: entries b..a-1 move one place up, opening a gap at b
bool shiftEntriesDown(int a, int b);  // a < b: entries a+1..b move one place down, closing the gap at a
// currentIndex for searchKey in mode searchMode: sets entryPos and searchOutcome and tells
// the result as a StoreNote (store/notify.h).
void indexSearch();
int findRecordEntry();  // position of the current record's entry with key searchKey, 0 (noted as corrupt) if none
// Moves currentRecord's entry in currentIndex for the new text of name line 1, 6 or 7 (at offset), before
// the line itself is written: the old entry is found through the old text.
void moveRecordEntry(int offset, const char* text, int n);
// searchKey and searchKeyLength = the key of index i from the current record's name line.
void readRecordKey(int i);
// The key of index i that a record slot gives, as the rebuild and an insertion form it:
// 16 bytes, zero-padded; the phone key goes through searchKey.
void slotKey(const unsigned char* slot, int i, unsigned char* key);
// Entry i of currentIndex = the key searchKey and the record number currentRecord; bytes 16..27 stay. False when a
// write failed.
bool writeIndexEntry(int i);
// The insertion point of the whole key searchKey, zero-padded: after every entry whose key is
// not greater. Placing by the whole key rather than by prefix keeps "NEW" ahead of
// "NEWCASTLE", so the index stays in order.
void insertionSearch();

long entriesHeld(FILE* f);  // entries an index file holds after its header entry
void readIndexCapacity();
void growIndexFiles();  // grows all three index files by 16 entries until indexCapacity > indexCount
