// The three sorted index files of 32-byte entries: search code, post code, phone.
#pragma once
#include <cstdio>

extern FILE* FN;     // search-code index "db/contacts.name"
extern FILE* FP;     // post-code index "db/contacts.post"
extern FILE* FC;     // phone index "db/contacts.fone"
extern FILE* FX;     // the current index: what search, lookup and moves work on
extern FILE* FI[3];  // FN, FP, FC by index number
extern int IX;       // entries in each index, as in their header entries
extern int NI;       // whole entries after the header that "db/contacts.name" can hold

void getNI();
void extendNI();  // grows all three index files by 16 entries until NI > IX
