// The record file "db/contacts.nad" of 2048-byte slots, the big-endian primitives
// every binary file uses, and the transfer of one text field of a file.
#pragma once
#include <cstdio>

#include "store/layout.h"
#include "store/storeio.h"

extern FILE* recordFile;    // the record file, open in update mode for the whole run
extern int recordCount;     // records in the store, as in the header slot
extern int recordCapacity;  // whole record slots after the header slot the file can hold
extern int currentRecord;   // the current record: the one the pages show and the store's operations act on

int getInt(FILE* f);  // 4 bytes big-endian; -1 when fewer than 4 are left
void putInt(int v, FILE* f);
int getShort(FILE* f);          // 2 bytes big-endian as 0..65535; -1 when fewer are left
void putShort(int v, FILE* f);  // writes 2 bytes, then flushes

// Reads the text field at byte `at` of f into out (a NUL after it): with a length byte,
// as many characters as that byte says, else n; at most limit either way, fewer where the
// file ends. Returns the characters read; 0 when f cannot be positioned there.
int readField(FILE* f, long at, bool lengthByte, int n, int limit, char* out);
// Writes n characters of text at byte `at` of f, after a length byte of n when
// lengthByte, and syncs f; the bytes after them keep what they held. In the record file
// it writes only through writeRecordBytes.
void writeField(FILE* f, long at, bool lengthByte, const char* text, int n);

// currentRecord names a record of the store (1..recordCount). A slot is written only then, so a page shown
// for a record number beyond the store never writes into the file's free space.
bool haveRecord();

// Whether bytes [at, at + n) of the record file lie inside one record slot 1..recordCount that
// the file holds whole: the one test before every write into a record, so that a
// damaged count or a cut record file never lets a page grow the file with phantom
// records.
bool slotWritable(long at, long n);
// Writes n bytes at byte `at` of the record file when slotWritable, then ends the
// action (store/journal.h: the written files are synced). Refused (noted as corrupt,
// nothing written) or failed: false.
bool writeRecordBytes(long at, const void* bytes, long n);

void readRecordCapacity();
void growRecordFile();  // grows the record file by 16 slots (and one spare byte) until recordCapacity > recordCount

int readHeaderCount(FILE* f);  // the big-endian count in a file's first four bytes; -1 when it is shorter

// Big-endian 32-bit values in memory.
unsigned getBE32(const unsigned char* p);
void putBE32(unsigned char* p, unsigned v);
