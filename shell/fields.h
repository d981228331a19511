// Transfer of the open field between its file and the edit buffer: the field that
// setupField described (SB, LE and, for fixed-length fields, lE).
#pragma once
#include <cstdio>

// The field's text into ED and lE; flag 1: a length byte comes first (lE from it, at
// most LE), 0: a fixed-length field of the preset lE characters.
void getField(FILE* f, int flag);
// Writes ED back when the open field changed (PE == PN), then PE = -1.
void putField(FILE* f, int flag);

// The edit actions on the length-byte text field that setupField has just described,
// in file f: 0 load; 1 box, load, cursor (nothing pending afterwards); 2 save when
// changed, and only with `write`; 3 box and cursor with `rebox`, else nothing. The
// text is drawn in white after 0, 1 and a re-box, in `closed` after 2 or a plain 3.
void textField(FILE* f, int action, bool write, bool rebox, unsigned long closed);

void EDtoSF();  // the first lE characters of ED become the search key

void unpackDate(int d, int m, int y);  // the date text into ED, lE = 11
unsigned packDate();                   // packDateText of the edit buffer
void getDate();  // the packed date of the record file at SB into the date registers and ED
void putDate();  // writes packDate() at SB when the open field changed (PE == PN) and currentRecord is a record
