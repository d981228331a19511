// The three sorted index files of 32-byte entries (search code, post code, phone):
// search by prefix, lookup of the current record's entry, and moving entries.
#pragma once
#include <cstdio>

#include "store/layout.h"

extern FILE* FN;     // search-code index "db/contacts.name"
extern FILE* FP;     // post-code index "db/contacts.post"
extern FILE* FC;     // phone index "db/contacts.fone"
extern FILE* FX;     // the current index: what search, lookup and moves work on
extern FILE* FI[3];  // FN, FP, FC by index number
extern int IX;       // entries in each index, as in their header entries
extern int NI;       // whole entries after the header that "db/contacts.name" can hold

extern char SF[33];  // the search key; only its first 16 characters take part
extern int lS;       // characters of SF that a comparison looks at
extern char XE[17];  // key of the entry just read, zero after its 16 characters
extern int ix;       // entry position the last search or lookup left
extern int SR;       // result of the last search: 0 exact, 1 nearest, 2 top, 3 bottom
extern int HL;       // search mode: 0 first match, 1 insertion point

void setSearchKey(const char* text, int n);  // the first n characters (at most 32) become SF
void prFone();   // reduces SF to its digits and '+' in reverse order (the phone key)
int StrCmp(const char* a, const char* b);  // first lS characters, signed: -1, 0, 1
void getIndexEntry();  // key of entry ix of FX into XE
// Record number of entry ix of FX; 0 when ix is not an entry (1..IX) or the number
// stored there is not a record (1..RD): such an entry is never used as an offset.
int getRecNum();
void shiftUp(int a, int b);  // a > b: entries b..a-1 move one place up, opening a gap at b
void shiftDn(int a, int b);  // a < b: entries a+1..b move one place down, closing the gap at a
// FX for SF in mode HL: sets ix and SR and tells the result as a StoreNote (store/notify.h).
void search();
int idxRec();    // position of the current record's entry with key SF, 0 (noted as corrupt) if none
// Moves rd's entry in FX for the new text of name line 1, 6 or 7 (at offset), before
// the line itself is written: the old entry is found through the old text.
void shiftIX(int offset, const char* text, int n);
void readKey(int i);       // SF, lS = the key of index i from the current record's name line
// The key of index i that a record slot gives, as the rebuild and an insertion form it:
// 16 bytes, zero-padded; the phone key goes through SF.
void slotKey(const unsigned char* slot, int i, unsigned char* key);
// Entry i of FX = the key SF and the record number rd; bytes 16..27 stay. False when a
// write failed.
bool putEntry(int i);
// The insertion point of the whole key SF, zero-padded: after every entry whose key is
// not greater. Placing by the whole key rather than by prefix keeps "NEW" ahead of
// "NEWCASTLE", so the index stays in order.
void insertionSearch();

long entriesHeld(FILE* f);  // entries an index file holds after its header entry
void getNI();
void extendNI();  // grows all three index files by 16 entries until NI > IX
