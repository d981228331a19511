#include "store/targetlist.h"

#include <cstring>

#include "store/record.h"
#include "store/wholefiles.h"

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
