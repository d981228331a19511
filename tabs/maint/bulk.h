// Bulk file work shared by the passes of the LETTERS and MAINT tabs: reads through a
// stream's descriptor, a walk over record slots, and text outputs written in blocks.
#pragma once
#include <cstdio>
#include <string>

// Reads up to n bytes at offset off of an open stream, after flushing it so that nothing
// written through it is missed; returns the bytes read (fewer at the end of the file).
long readAt(FILE* f, long off, void* buf, long n);

// Record slots 1..n that the record file holds at least in part, for n records: a header
// count larger than the file (or than the store's limit) never makes a pass run on.
int slotsHeld(int n);

// Calls use(r, slot) for r = 1..n with the 2048 bytes of each slot, read many slots at a
// time; bytes beyond the end of the file read as zero.
void eachSlot(int n, void (*use)(int r, const unsigned char* slot, void* ctx), void* ctx);

// A text file created afresh ("w") and written in large blocks. A file that cannot be
// created or written gets one line on standard error naming it, and nothing else.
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
  bool failed = false;
};
