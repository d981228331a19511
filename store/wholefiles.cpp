#include "store/wholefiles.h"

#include <cstring>
#include <ctime>

FILE* createFile(const char* name) {
  FILE* f = std::fopen(name, "w");
  if (!f) std::fprintf(stderr, "Cannot create %s\n", name);
  return f;
}

void closeFile(FILE* f, const char* name) {
  if (!f) return;
  bool bad = std::ferror(f) != 0;
  if (std::fclose(f) != 0 || bad) std::fprintf(stderr, "Cannot write %s\n", name);
}

size_t readWhole(const char* name, unsigned char* b, size_t n) {
  FILE* f = std::fopen(name, "rb");
  if (!f) return 0;
  size_t got = std::fread(b, 1, n, f);
  std::fclose(f);
  return got;
}

const char* ctimeText() {
  static char buf[32];  // ctime_r needs 26
  std::time_t now = std::time(nullptr);
  if (!ctime_r(&now, buf)) return "??? ??? ?? ??:??:?? ????\n";
  return buf;
}

TextOut::TextOut(const char* p) : f(createFile(p)), path(p) {}

void TextOut::put(const char* s) { put(s, std::strlen(s)); }

void TextOut::num(long v, int width) {
  char d[24];
  int n = 0;
  bool neg = v < 0;
  unsigned long u = neg ? 0UL - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
  do {
    d[n++] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u);
  if (neg) put('-');
  for (int i = n; i < width; ++i) put('0');
  while (n) put(d[--n]);
}

void TextOut::drain() {
  if (f && !buf.empty()) std::fwrite(buf.data(), 1, buf.size(), f);  // a short write sets the error flag
  buf.clear();
}

void TextOut::close() {
  drain();
  closeFile(f, path.c_str());
  f = nullptr;
}
