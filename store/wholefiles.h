// The small files written and read whole: creating and closing them with a line on
// standard error naming a file that failed, reading one into a buffer, the time text of
// their headers, and text files written in large blocks.
#pragma once
#include <cstdio>
#include <string>

// Creates or replaces a file for writing ("w"); when it cannot be created, prints one
// line on standard error naming it and returns null.
FILE* createFile(const char* name);
// Closes a file made by createFile; a failed write prints one line naming it.
void closeFile(FILE* f, const char* name);

// Reads up to n bytes of a small file into b; the bytes read (0 when it is missing).
size_t readWhole(const char* name, unsigned char* b, size_t n);

// The 24-character local date and time with its line end, as ctime gives it.
const char* ctimeText();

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
