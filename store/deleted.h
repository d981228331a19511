// The deleted-record list "db/contacts.del": a stack of record numbers after a count.
#pragma once

struct Store;

void readDeletedCapacity(Store& store);
// Grows the list by 16 entries until deletedCapacity > deletedCount.
void growDeletedList(Store& store);
// Grows it until it holds `entries` entries; false when it could not.
bool growDeletedListTo(Store& store, long entries);
