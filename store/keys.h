// The keys file "db/contacts.keys" (16 key names, 16 x 16 key-value names, 16 DATA-tab
// labels, each a 32-byte slot of length byte and text) and the records' value words.
#pragma once
#include <cstdio>

extern FILE* FK;  // the keys file, open in update mode for the whole run

constexpr long kKeysBytes = 9216;  // 288 slots of 32 bytes
constexpr int kKeySlot = 32;

// Byte offsets of the slots in the keys file.
constexpr long keyNameAt(int k) { return 32L * k; }
constexpr long keyValueAt(int k, int v) { return 32L * (v + 16 * k + 16); }
constexpr long metaAt(int r) { return 8704 + 32L * r; }

// Largest length byte each reader accepts; a larger one ends the list being read.
constexpr int kNameLimit = 16;     // key-name list
constexpr int kValueLimit = 24;    // value list of one key
constexpr int kSummaryLimit = 30;  // summary view of all keys

constexpr int kValueWords = 456;   // record offset of the value word of key 0 (2 bytes per key)

// Reads the keys-file slot at `offset` into text (32 bytes: up to 31 characters and a
// NUL). Returns the text length, or -1 at the end of the file or when the length byte
// is above limit (text is then empty).
int readSlot(long offset, int limit, char* text);

// Reads the sixteen value words of record r into w (one read); words past the end of
// the record file read as 0. Returns false when r is no record number (1..RD).
bool getVWs(int r, unsigned w[16]);
// Writes value word k of record r (big-endian) and flushes; nothing for r outside 1..RD.
void putVW(int r, int k, unsigned w);
