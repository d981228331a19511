// Transfer of the open field between its file and the edit buffer: the field that
// setupField described (SB, LE and, for fixed-length fields, lE).
#pragma once

void unpackDate(int d, int m, int y);  // the date text into ED, lE = 11
unsigned packDate();                   // packText of the edit buffer
void getDate();  // the packed date of the record file at SB into the date registers and ED
void putDate();  // writes packDate() at SB when the open field changed (PE == PN) and rd is a record
