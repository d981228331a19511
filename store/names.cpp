#include "store/names.h"

#include <cstdio>
#include <cstring>

#include "store/record.h"

namespace {
constexpr int kLines = 14;
constexpr int kLineBytes = 32;
constexpr int kLongest = 30;  // no name line is longer; a larger length byte ends the reading
}  // namespace

int readNames(int r, std::string (&lines)[14]) {
  for (std::string& l : lines) l.clear();
  if (r < 1 || r > RD || !FR) return 0;
  unsigned char b[kLines * kLineBytes];
  long got = preadStore(FR, b, sizeof b, static_cast<long>(r) * kSlot);
  int n = 0;
  for (; n < kLines; ++n) {
    long at = static_cast<long>(n) * kLineBytes;
    if (at >= got || b[at] > kLongest || at + 1 + b[at] > got) break;
    lines[n].assign(reinterpret_cast<const char*>(b + at + 1), b[at]);
  }
  return n;
}

int nameLine(int n, char* out) {
  unsigned char b[kLineBytes];
  out[0] = 0;
  if (!FR || n < 0 || n > 13 || rd < 0) return 0;
  if (std::fseek(FR, rd * static_cast<long>(kSlot) + kLineBytes * n, SEEK_SET) != 0) return 0;
  int got = static_cast<int>(std::fread(b, 1, sizeof b, FR));
  if (got < 1) return 0;
  int len = b[0] > kLongest ? kLongest : b[0];
  if (len > got - 1) len = got - 1;
  std::memcpy(out, b + 1, len);
  out[len] = 0;
  return len;
}
