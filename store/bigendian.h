// The big-endian integers every binary file of the store holds: in memory, and on the
// stdio streams of the files written and read whole.
#pragma once
#include <cstdio>

unsigned getBE32(const unsigned char* p);
void putBE32(unsigned char* p, unsigned v);

int getInt(FILE* f);  // 4 bytes big-endian; -1 when fewer than 4 are left
void putInt(int v, FILE* f);
int getShort(FILE* f);          // 2 bytes big-endian as 0..65535; -1 when fewer are left
void putShort(int v, FILE* f);  // writes 2 bytes, then flushes
