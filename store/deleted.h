// The deleted-record list "db/contacts.del": a stack of record numbers after a count.
#pragma once
#include <cstdio>

extern FILE* deletedFile;    // the deleted list, open in update mode for the whole run
extern int deletedCount;     // deleted records listed, as in the count word
extern int deletedCapacity;  // 4-byte entries the file can hold after its count

void readDeletedCapacity();
void growDeletedList();  // grows the list by 16 entries until deletedCapacity > deletedCount
