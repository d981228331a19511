// The keys file "db/contacts.keys" (16 key names, 16 x 16 key-value names, 16 DATA-tab
// labels, each a 32-byte slot of length byte and text) and the records' value words.
#pragma once
#include "store/layout.h"
#include "store/storeio.h"

// Reads the keys-file slot at `offset` into text (32 bytes: up to 31 characters and a
// NUL). Returns the text length, or -1 at the end of the file or when the length byte
// is above limit (text is then empty).
int readKeySlot(const Store& store, long offset, int limit, char* text);

// Sixteen slots in a row (the key names, or the values of one key) read at once: each
// length and text is what readKeySlot gives for that slot.
struct KeySlots {
  int length[16];
  char text[16][kKeySlot];
};
void readKeySlots(const Store& store, long offset, int limit, KeySlots& out);

// Reads the sixteen value words of record r into w (one read); words past the end of
// the record file read as 0. Returns false when r is no record number (1..recordCount).
bool readValueWords(const Store& store, int r, unsigned w[16]);
// Writes value word k of record r (big-endian) and syncs; nothing for r outside 1..recordCount.
WriteResult writeValueWord(Store& store, int r, int k, unsigned w);
