// The fourteen name lines of a record as the pages read them.
#pragma once
#include <string>

#include "store/layout.h"

struct Store;

// The name lines of record r as the form reads them: each line's length byte, then its
// text, stopping at a length above 30 (a deleted record's first byte) or at the end of
// the file. Returns how many lines were read; the rest are left empty. A number
// outside 1..recordCount reads no lines.
int readFormLines(const Store& store, int r, std::string (&lines)[kNameLines]);

// Name line n (0..13) of record r into out (32 bytes, NUL-terminated), at most 30
// characters; returns the length, 0 when the line lies beyond the end of the file.
int readNameLine(const Store& store, int r, int n, char* out);

// Name lines of one record as the letters and mailshots use them: a line is empty (len
// -1) when its length byte is 0, above 30 or past the end of the file, or when it still
// holds NEW's placeholder (store/create.h); text ends at its first NUL.
struct NameLines {
  char text[kNameLines][kNameLineLongest + 1];
  int len[kNameLines];
};
NameLines readNameLines(const Store& store, int r);  // all lines empty unless r is 1..recordCount
