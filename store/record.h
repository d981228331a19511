// The record file "db/contacts.nad" of 2048-byte slots, the big-endian primitives
// every binary file uses, and the transfer of one text field of a file.
#pragma once
#include <cstdio>

#include "store/layout.h"

extern FILE* recordFile;    // the record file, open in update mode for the whole run
extern int recordCount;     // records in the store, as in the header slot
extern int recordCapacity;  // whole record slots after the header slot the file can hold
extern int currentRecord;   // the current record: the one the pages show and the store's operations act on

int getInt(FILE* f);    // 4 bytes big-endian; -1 when fewer than 4 are left
void putInt(int v, FILE* f);
int getShort(FILE* f);  // 2 bytes big-endian as 0..65535; -1 when fewer are left
void putShort(int v, FILE* f);  // writes 2 bytes, then flushes

// Reads the text field at byte `at` of f into out (a NUL after it): with a length byte,
// as many characters as that byte says, else n; at most limit either way, fewer where the
// file ends. Returns the characters read; 0 when f cannot be positioned there.
int readField(FILE* f, long at, bool lengthByte, int n, int limit, char* out);
// Writes n characters of text at byte `at` of f, after a length byte of n when
// lengthByte, and flushes f; the bytes after them keep what they held.
void writeField(FILE* f, long at, bool lengthByte, const char* text, int n);

// currentRecord names a record of the store (1..recordCount). A slot is written only then, so a page shown
// for a record number beyond the store never writes into the file's free space.
bool haveRecord();

void readRecordCapacity();
void growRecordFile();  // grows the record file by 16 slots (and one spare byte) until recordCapacity > recordCount

long fileLength(FILE* f);  // moves the position to the end
int readHeaderCount(FILE* f);  // the big-endian count in a file's first four bytes; -1 when it is shorter
bool appendZeros(FILE* f, long n);  // n (at most kRecordGrowth) zero bytes at the end, flushed

// Flushes a store file at the end of an operation. When the flush or any block write
// since the last flush failed, prints one line on standard error naming the file. It
// also makes the stream forget what it had buffered, so that reads through it see what
// pwriteStore did on its descriptor.
void flushStore(FILE* f);
const char* storeName(FILE* f);  // the path of an open store file, for messages

// Block transfers on a store file's descriptor at a 64-bit offset, leaving the stream
// position alone; a read first flushes what the stream holds. preadStore returns the bytes read and zeroes the rest of the buffer
// (past the end of the file); pwriteStore returns false on a failure, which the next
// flushStore of the file reports.
long preadStore(FILE* f, void* buf, long n, long offset);
bool pwriteStore(FILE* f, const void* buf, long n, long offset);

// Writes v big-endian at a 64-bit offset through pwriteStore; false on a failure.
bool writeIntAt(FILE* f, int v, long offset);

// Big-endian 32-bit values in memory.
unsigned getBE32(const unsigned char* p);
void putBE32(unsigned char* p, unsigned v);
