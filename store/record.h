// The record file "db/contacts.nad" of 2048-byte slots, and the transfer of one text
// field of a store file.
#pragma once
#include <vector>

#include "store/layout.h"
#include "store/storeio.h"

// Reads the text field at byte `at` of store file f into out (a NUL after it): with a
// length byte, as many characters as that byte says, else n; at most limit either way,
// fewer where the file ends. Returns the characters read; 0 when the file is not open.
int readField(const Store& store, StoreFile f, long at, bool lengthByte, int n, int limit, char* out);
// Writes n characters of text at byte `at` of store file f, after a length byte of n when
// lengthByte, and syncs it; the bytes after them keep what they held. In the record file
// it writes only through writeRecordBytes.
WriteResult writeField(Store& store, StoreFile f, long at, bool lengthByte, const char* text, int n);

// Whether r names a record of the store (1..recordCount). A slot is written only then, so
// that a page shown for a record number beyond the store never writes into the file's
// free space.
bool isRecord(const Store& store, int r);

// Whether bytes [at, at + n) of the record file lie inside one record slot 1..recordCount that
// the file holds whole: the one test before every write into a record, so that a
// damaged count or a cut record file never lets a page grow the file with phantom
// records.
bool slotWritable(const Store& store, long at, long n);
// Writes n bytes at byte `at` of the record file when slotWritable, then ends the
// action (store/journal.h: the written files are synced). Refused (noted as corrupt,
// nothing written) or failed: the result says which.
WriteResult writeRecordBytes(Store& store, long at, const void* bytes, long n);

// The 2048 bytes of slot r (zeros past the end of the file).
std::vector<unsigned char> readSlot(const Store& store, int r);

void readRecordCapacity(Store& store);
// Grows the record file by 16 slots (and one spare byte) until recordCapacity > recordCount.
void growRecordFile(Store& store);
