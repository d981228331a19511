// Bulk file work shared by the passes of the LETTERS and MAINT tabs: counts, the extent
// of a pass over the record file, and text outputs written in blocks.
#pragma once
#include <cstdio>
#include <string>

#include "tabs/address/walk.h"

// The big-endian count in the first four bytes of a file; -1 when it is shorter.
int headCount(FILE* f);

// Slots 1..n of a pass over the record file for the header count n: no further than
// the file and RD reach.
int passEnd(int n);

// Visits record slots 1..n as walkSlots does, through a read-only mapping of the record
// file, so that a pass reads only the bytes it looks at; when the file cannot be mapped
// the slots are read in blocks.
void eachSlot(int n, const SlotVisit& visit);

// The slot as a pass over the record file sees it: a slot that the file ends inside
// (n < 2048 bytes read) is copied into pad with zeros after its bytes.
const unsigned char* wholeSlot(const unsigned char* slot, long n, unsigned char* pad);

// A text file created afresh ("w") and written in large blocks. A file that cannot be
// created or written gets one line on standard error naming it (createFile, closeFile).
struct TextOut {
  explicit TextOut(const char* path);
  ~TextOut() { close(); }
  TextOut(const TextOut&) = delete;
  TextOut& operator=(const TextOut&) = delete;
  bool ok() const { return f != nullptr; }
  void put(const char* s, size_t n) {
    buf.append(s, n);
    if (buf.size() >= kBlock) drain();
  }
  void put(const char* s);
  void put(char c) { put(&c, 1); }
  void num(long v, int width = 0);  // decimal, padded with zeros to width
  void close();

 private:
  static constexpr size_t kBlock = 1 << 20;
  void drain();
  FILE* f;
  std::string path;
  std::string buf;
};
