// The deleted-record list "db/contacts.del": a stack of record numbers after a count.
#pragma once
#include <vector>

struct Store;

void readDeletedCapacity(Store& store);
// Grows the list by 16 entries until deletedCapacity > deletedCount.
void growDeletedList(Store& store);
// Grows it until it holds `entries` entries; false when it could not.
bool growDeletedListTo(Store& store, long entries);
// The record numbers the list holds, as its count says (no more than its capacity).
std::vector<int> readDeletedList(const Store& store);
// Lists the records after those listed, and the new count (the list has room for them);
// false when a write failed.
bool listDeleted(Store& store, const std::vector<int>& records);
