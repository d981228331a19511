#include "tabs/regions/lists.h"

#include <cstring>
#include <ctime>

#include "store/record.h"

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

int lastRecord() {
  long bytes = fileLength(FR);
  long slots = bytes / kSlot + (bytes % kSlot ? 1 : 0) - 1;
  return slots < RD ? static_cast<int>(slots < 0 ? 0 : slots) : RD;
}

const char* ctimeText() {
  static char buf[32];  // ctime_r needs 26
  std::time_t now = std::time(nullptr);
  if (!ctime_r(&now, buf)) return "??? ??? ?? ??:??:?? ????\n";
  return buf;
}

bool openNumbers(TargetList& l, const char* datName) {
  l.datName = datName;
  l.count = 1;
  l.dat = createFile(datName);
  if (!l.dat) return false;
  putint(1, l.dat);
  return true;
}

void listEntry(TargetList& l, const char* prefix, int r) {
  char line[32];
  size_t n = std::strlen(prefix);
  if (n > 16) n = 16;
  std::memcpy(line, prefix, n);
  char digits[12];
  int d = 0;
  unsigned u = r < 0 ? 0u : static_cast<unsigned>(r);  // listed numbers are 1..RD
  do {
    digits[d++] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u);
  while (d < 6) digits[d++] = '0';
  while (d > 0) line[n++] = digits[--d];
  line[n++] = '\n';
  std::fwrite(line, 1, n, l.txt);
  unsigned char b[4] = {static_cast<unsigned char>(r >> 24), static_cast<unsigned char>(r >> 16),
                        static_cast<unsigned char>(r >> 8), static_cast<unsigned char>(r)};
  std::fwrite(b, 1, 4, l.dat);
  ++l.count;
}

// The list number file stays open for the final count: the file ends exactly as if it
// were closed and reopened for update, and a file removed meanwhile cannot be recreated
// holding only a count.
void closeList(TargetList& l, const char* txtName) {
  if (l.dat) {
    std::fseek(l.dat, 0, SEEK_SET);
    putint(l.count, l.dat);
    closeFile(l.dat, l.datName);
  }
  closeFile(l.txt, txtName);
  l.dat = l.txt = nullptr;
}
