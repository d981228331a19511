// The deleted-record list "db/contacts.del": a stack of record numbers after a count.
#pragma once
#include <cstdio>

extern FILE* FD;  // the deleted list, open in update mode for the whole run
extern int DL;    // deleted records listed, as in the count word
extern int ND;    // 4-byte entries the file can hold after its count

void getND();
void extendND();  // grows the list by 16 entries until ND > DL
